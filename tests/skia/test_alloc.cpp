// Memory Qt cannot have while a raster surface or a canvas over a bitmap
// is made: the call gives null instead of throwing into the script, leaves
// nothing behind, and the next call with memory back works. (Painting also
// catches at the boundary, but Qt's painter is not exception-safe inside:
// a failure there can leave the target unpaintable, so it is not tested
// for a clean outcome.)
//
// This program replaces the global allocation functions (Qt's included)
// with ones that can be told to fail the calling thread's Nth allocation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "sk_fixtures.h"

namespace {

thread_local long fail_countdown = -1; // -1: never fail; 0: fail the next
thread_local bool failed = false;

void* allocate(size_t n) {
    if (fail_countdown >= 0 && fail_countdown-- == 0) {
        failed = true;
        throw std::bad_alloc();
    }
    void* p = malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

// Makes the calling thread's nth allocation from now on fail.
void arm(long n) {
    failed = false;
    fail_countdown = n;
}
// Ends that; true when an allocation failed since arm.
bool disarm() {
    fail_countdown = -1;
    return failed;
}

} // namespace

void* operator new(size_t n) {
    return allocate(n);
}
void* operator new[](size_t n) {
    return allocate(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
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

TEST(SkiaAlloc, RasterSurfaceGivesNull) {
    const sk_imageinfo_t info = rgbaInfo(4, 4);
    long n = 0;
    for (;; n++) {
        ASSERT_LT(n, 100);
        arm(n);
        sk_surface_t* surface = sk_surface_new_raster(&info, 16, nullptr);
        if (!disarm()) {
            ASSERT_NE(surface, nullptr);
            sk_surface_unref(surface);
            break;
        }
        EXPECT_EQ(surface, nullptr) << "allocation " << n;
    }
    EXPECT_GE(n, 2); // the record and Qt's image
}

TEST(SkiaAlloc, CanvasOverABitmapGivesNull) {
    const sk_imageinfo_t info = rgbaInfo(4, 4);
    sk_bitmap_t* bitmap = sk_bitmap_new();
    ASSERT_TRUE(sk_bitmap_try_alloc_pixels(bitmap, &info, 16));
    long n = 0;
    for (;; n++) {
        ASSERT_LT(n, 100);
        arm(n);
        sk_canvas_t* canvas = sk_canvas_new_from_bitmap(bitmap);
        if (!disarm()) {
            ASSERT_NE(canvas, nullptr);
            sk_canvas_destroy(canvas);
            break;
        }
        EXPECT_EQ(canvas, nullptr) << "allocation " << n;
    }
    EXPECT_GE(n, 2);
    sk_bitmap_destructor(bitmap);
}

} // namespace
