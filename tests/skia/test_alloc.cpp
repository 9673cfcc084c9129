// Memory Qt cannot have while a raster surface or a canvas over a bitmap
// is made: the call gives null instead of throwing into the script, leaves
// nothing behind, and the next call with memory back works. (Painting also
// catches at the boundary, but Qt's painter is not exception-safe inside:
// a failure there can leave the target unpaintable, so it is not tested
// for a clean outcome.)
//
// The program links the alloc_failure library (the replaced global
// allocation functions, Qt's allocations included), so it is a program of
// its own.
#include <gtest/gtest.h>

#include "alloc_failure.h"

#include <cstdlib>
#include <new>

#include "sk_fixtures.h"

using alloc_failure::arm;
using alloc_failure::disarm;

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
