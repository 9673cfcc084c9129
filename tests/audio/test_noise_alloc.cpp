/* noise_new when memory runs out: every allocation the detector makes with
 * its own hands is failed in turn, and each time noise_new returns null
 * without leaking what it had already made (the sanitizer build checks the
 * leaks). The operators below replace the program's allocation functions,
 * so this test has a program of its own. */
// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "noise_api.h"
#include "noise_detector.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <new>

namespace {
int fail_at = -1; // index of the nothrow allocation to refuse; -1: none
int seen = 0;     // nothrow allocations so far
} // namespace

void* operator new(size_t n) {
    if (void* p = malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    return operator new(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    if (seen++ == fail_at) return nullptr;
    return malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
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

namespace {

TEST(NoiseNew, EachFailedAllocationGivesNull) {
    seen = 0;
    fail_at = -1;
    NoiseDetector* whole = noise_new(nullptr);
    ASSERT_NE(whole, nullptr);
    noise_free(whole);
    const int allocations = seen;
    ASSERT_GE(allocations, 7); // the record and its six arrays

    const float block[512] = {};
    for (int i = 0; i < allocations; ++i) {
        SCOPED_TRACE(i);
        seen = 0;
        fail_at = i;
        EXPECT_EQ(noise_new(nullptr), nullptr);
    }
    fail_at = -1;
    NoiseDetector* again = noise_new(nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(noise_process(again, block), 0);
    noise_free(again);
}

} // namespace
