// The replaced global allocation functions behind alloc_failure.h. They pair
// malloc with free, so any form of delete releases any form of new.
#include "alloc_failure.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

thread_local long fail_countdown = -1;    // -1: never fail; 0: fail the next
thread_local size_t fail_from = SIZE_MAX; // allocations this large fail
thread_local bool failed = false;
thread_local long allocations = 0;

void* allocate(size_t n) {
    allocations++;
    if ((fail_countdown >= 0 && fail_countdown-- == 0) || n >= fail_from) {
        failed = true;
        throw std::bad_alloc();
    }
    void* p = malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void* allocate_or_null(size_t n) noexcept {
    try {
        return allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

namespace alloc_failure {

void arm(long n) {
    failed = false;
    fail_countdown = n;
}

void arm_size(size_t bytes) {
    failed = false;
    fail_from = bytes;
}

bool disarm() {
    fail_countdown = -1;
    fail_from = SIZE_MAX;
    return failed;
}

long count() {
    return allocations;
}

} // namespace alloc_failure

void* operator new(size_t n) {
    return allocate(n);
}
void* operator new[](size_t n) {
    return allocate(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    return allocate_or_null(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return allocate_or_null(n);
}
void operator delete(void* p) noexcept {
    free(p);
}
void operator delete[](void* p) noexcept {
    free(p);
}
void operator delete(void* p, size_t) noexcept {
    free(p);
}
void operator delete[](void* p, size_t) noexcept {
    free(p);
}
