// Allocation failure: the Nth allocation of a detection fails, for every N
// the detection makes, and likewise the Nth mapping of the large working
// blocks. Each run must end in the full result or an empty one (NULL only
// when the empty result itself cannot be had), with no exception and
// nothing leaked or left mapped. Allocations are counted by replacing malloc
// and its kin, and mmap and munmap, in this test program, so the sanitizer
// build, whose runtime owns malloc (and which maps no blocks), skips it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "direct_map.h"
#include "grey_image.h"
#include "swt.h"

#if !defined(__SANITIZE_ADDRESS__)

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {

long g_allocations = 0; // successful allocations so far
long g_live = 0;        // blocks not yet freed
long g_fail_at = 0;     // allocation number that fails; 0: none

bool fail_this_one() {
    return g_fail_at != 0 && g_allocations + 1 == g_fail_at && (g_fail_at = 0, true);
}

} // namespace

extern "C" void* malloc(size_t n) {
    if (fail_this_one()) return nullptr;
    void* p = __libc_malloc(n);
    g_allocations += p != nullptr;
    g_live += p != nullptr;
    return p;
}

extern "C" void* calloc(size_t n, size_t size) {
    if (fail_this_one()) return nullptr;
    void* p = __libc_calloc(n, size);
    g_allocations += p != nullptr;
    g_live += p != nullptr;
    return p;
}

extern "C" void* realloc(void* old, size_t n) {
    if (fail_this_one()) return nullptr;
    void* p = __libc_realloc(old, n);
    g_allocations += p != nullptr;
    g_live += old == nullptr && p != nullptr;
    g_live -= old != nullptr && n == 0;
    return p;
}

extern "C" void free(void* p) {
    g_live -= p != nullptr;
    __libc_free(p);
}

namespace {

long g_mappings = 0;    // successful anonymous mappings so far
long g_mapped = 0;      // bytes of them still mapped
long g_fail_map_at = 0; // mapping number that fails; 0: none

} // namespace

// The C library's own entry points are the ones replaced here.
extern "C" void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    const bool anonymous = (flags & MAP_ANONYMOUS) != 0;
    if (anonymous && g_fail_map_at != 0 && g_mappings + 1 == g_fail_map_at) {
        g_fail_map_at = 0;
        errno = ENOMEM;
        return MAP_FAILED;
    }
    void* p = direct_mmap(addr, length, prot, flags, fd, offset);
    if (p != MAP_FAILED && anonymous) {
        g_mappings++;
        g_mapped += long(length);
    }
    return p;
}

extern "C" int munmap(void* addr, size_t length) {
    const int r = direct_munmap(addr, length);
    if (r == 0) g_mapped -= long(length);
    return r;
}

namespace {

std::vector<img_rect> rects_of(img_array* res) {
    std::vector<img_rect> out;
    for (int i = 0; i < swt_len(res); ++i)
        out.push_back(*swt_get(res, i));
    return out;
}

bool same(const std::vector<img_rect>& a, const std::vector<img_rect>& b) {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(img_rect)) == 0;
}

TEST(AllocationFailure, EveryFailureGivesFullOrEmptyResultAndLeaksNothing) {
    GreyImage img = bar_row({10, 21, 32, 57, 68, 79}, 8, 24);
    const long before = g_allocations;
    img_array* res = swt_detect(img.px.data(), img.width, img.height, nullptr);
    const long per_call = g_allocations - before;
    const std::vector<img_rect> full = rects_of(res);
    swt_free(res);
    ASSERT_EQ(full.size(), 2u);
    ASSERT_GT(per_call, 10);

    int empty = 0;
    for (long n = 1; n <= per_call; ++n) {
        std::vector<img_rect> got;
        got.reserve(full.size() + 1); // so that reading the result allocates nothing
        const long live = g_live;
        g_fail_at = g_allocations + n;
        res = swt_detect(img.px.data(), img.width, img.height, nullptr);
        g_fail_at = 0;
        for (int i = 0; i < swt_len(res) && got.size() < got.capacity(); ++i)
            got.push_back(*swt_get(res, i));
        const bool over = swt_len(res) > int(got.capacity());
        swt_free(res);
        const long leaked = g_live - live; // before any failure message allocates
        if (!res) {
            EXPECT_LE(n, 2) << "only the empty result's own allocations may give NULL";
        }
        EXPECT_TRUE(!over && (got.empty() || same(got, full)))
            << "allocation " << n << " of " << per_call;
        empty += got.empty();
        EXPECT_EQ(leaked, 0) << "allocation " << n << " of " << per_call;
    }
    std::printf("%ld allocations per detection; %d failures gave an empty result\n", per_call,
                empty);
}

// A screen large enough that the working blocks are mapped rather than
// taken from malloc.
TEST(AllocationFailure, EveryFailedMappingGivesFullOrEmptyResultAndUnmapsAll) {
    GreyImage img(1200, 1000, 255);
    for (int x : {10, 21, 32, 57, 68, 79})
        img.fill_rect(500 + x, 480, 8, 24, 0);
    const long before = g_mappings;
    img_array* res = swt_detect(img.px.data(), img.width, img.height, nullptr);
    const long per_call = g_mappings - before;
    const std::vector<img_rect> full = rects_of(res);
    swt_free(res);
    ASSERT_FALSE(full.empty());
    ASSERT_GT(per_call, 3);

    for (long n = 1; n <= per_call; ++n) {
        const long mapped = g_mapped, live = g_live;
        g_fail_map_at = g_mappings + n;
        res = swt_detect(img.px.data(), img.width, img.height, nullptr);
        g_fail_map_at = 0;
        ASSERT_NE(res, nullptr);
        const std::vector<img_rect> got = rects_of(res);
        swt_free(res);
        EXPECT_TRUE(got.empty() || same(got, full)) << "mapping " << n << " of " << per_call;
        EXPECT_EQ(g_mapped, mapped) << "mapping " << n << " of " << per_call;
        EXPECT_EQ(g_live, live) << "mapping " << n << " of " << per_call;
    }
}

} // namespace

#else

TEST(AllocationFailure, EveryFailureGivesFullOrEmptyResultAndLeaksNothing) {
    GTEST_SKIP() << "the sanitizer runtime owns malloc";
}

#endif
