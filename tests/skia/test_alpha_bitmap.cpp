// Alpha-only bitmaps with unpadded rows: zeroed, their length, and the
// alpha an RGBA image leaves on them.
#include <gtest/gtest.h>

#include "sk_fixtures.h"

namespace {

// The parameter is the bitmap width; the height is fixed at 7.
class AlphaBitmap : public testing::TestWithParam<int> {};

TEST_P(AlphaBitmap, UnpaddedRowsTakeTheImagesAlpha) {
    const int w = GetParam(), h = 7;
    sk_bitmap_t* bitmap = sk_bitmap_new();
    const sk_imageinfo_t info = alphaInfo(w, h);
    // Row bytes equal the width, so the rows carry no padding.
    ASSERT_TRUE(sk_bitmap_try_alloc_pixels(bitmap, &info, size_t(w)));
    size_t length = 0;
    auto* plane = static_cast<const uint8_t*>(sk_bitmap_get_pixels(bitmap, &length));
    ASSERT_NE(plane, nullptr);
    ASSERT_EQ(length, size_t(w) * h);
    // A freshly allocated plane must read as all zero.
    for (size_t i = 0; i < length; ++i)
        ASSERT_EQ(plane[i], 0) << "byte " << i;

    std::vector<Rgba> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Alpha varies per pixel; e.g. x = 7, y = 0 gives 259 % 256 = 3. The red value a / 2
            // keeps every channel at or below alpha, as premultiplied pixels require.
            const uint8_t a = uint8_t((x * 37 + y * 11) % 256);
            pixels.push_back(Rgba{uint8_t(a / 2), 0, a, a});
        }
    const auto image = makeImage(w, h, pixels);
    sk_canvas_t* canvas = sk_canvas_new_from_bitmap(bitmap);
    ASSERT_NE(canvas, nullptr);
    sk_canvas_draw_image(canvas, image.get(), 0, 0, nullptr);
    // The canvas is flushed before the plane is read, so the draw has landed.
    sk_canvas_flush(canvas);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(plane[y * w + x], pixels[size_t(y * w + x)].a) << x << ", " << y;
    sk_canvas_destroy(canvas);
    sk_bitmap_destructor(bitmap);
}

// Widths 63, 5 and 1 are not multiples of 4, so no row falls on a 4-byte boundary by chance.
INSTANTIATE_TEST_SUITE_P(Widths, AlphaBitmap, testing::Values(63, 5, 1));

struct LengthCase {
    sk_imageinfo_t info;
    size_t rowBytes;
    size_t length;
};

// (height - 1) x row bytes + width x bytes per pixel: the last row stops at
// the last pixel.
TEST(BitmapLength, IsTheLastPixelsEnd) {
    // E.g. alpha 5 x 3 with row bytes 8 gives 2 * 8 + 5 = 21, not 3 * 8 = 24.
    const LengthCase cases[] = {
        {alphaInfo(5, 3), 8, 2 * 8 + 5},
        {rgbaInfo(3, 2), 16, 16 + 12},
        {rgbaInfo(3, 1), 12, 12},
        {alphaInfo(1, 1), 1, 1},
    };
    for (const LengthCase& c : cases) {
        sk_bitmap_t* bitmap = sk_bitmap_new();
        ASSERT_TRUE(sk_bitmap_try_alloc_pixels(bitmap, &c.info, c.rowBytes));
        size_t length = 0;
        EXPECT_NE(sk_bitmap_get_pixels(bitmap, &length), nullptr);
        EXPECT_EQ(length, c.length) << c.info.width << " x " << c.info.height;
        sk_bitmap_destructor(bitmap);
    }
    // A bitmap with no pixels allocated gives null and sets the length to 0, overwriting the 99.
    sk_bitmap_t* empty = sk_bitmap_new();
    size_t length = 99;
    EXPECT_EQ(sk_bitmap_get_pixels(empty, &length), nullptr);
    EXPECT_EQ(length, 0u);
    sk_bitmap_destructor(empty);
}

} // namespace
