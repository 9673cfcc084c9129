// Raster drawing: clears, the matrix, image draws and blends, read back
// through a pixmap of the surface.
#include <gtest/gtest.h>

#include <functional>

#include "sk_fixtures.h"

namespace {

const Rgba kNone{0, 0, 0, 0};
const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

// One expected pixel: its position and its premultiplied colour.
struct Px {
    int x, y;
    Rgba colour;
};

// One raster drawing case: a surface of the given size and stride, a drawing step, and the pixels
// it must leave. quad is red, green, blue, white in row order; halfBlue is a premultiplied
// half-transparent blue.
struct DrawCase {
    const char* name;
    int width, height;
    size_t rowBytes;
    std::function<void(sk_canvas_t*, const sk_image_t* quad, const sk_image_t* halfBlue)> draw;
    std::vector<Px> expect;
};
void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds a rectangle from left, top, right and bottom.
sk_rect_t rect(float l, float t, float r, float b) {
    return sk_rect_t{l, t, r, b};
}

// Cases from clears up to strides wider than the surface. Each lists only the pixels that prove
// its point; every other pixel is unchecked, except the padding past each row.
const DrawCase kDrawCases[] = {
    {"clear_half_red_is_premultiplied",
     4,
     3,
     16,
     [](sk_canvas_t* c, auto, auto) { sk_canvas_clear(c, 0x80FF0000); },
     {{0, 0, {128, 0, 0, 128}}, {3, 2, {128, 0, 0, 128}}}},
    {"clear_white",
     4,
     3,
     16,
     [](sk_canvas_t* c, auto, auto) { sk_canvas_clear(c, 0xFFFFFFFF); },
     {{0, 0, kWhite}, {3, 2, kWhite}}},
    {"clear_transparent_replaces_white",
     4,
     3,
     16,
     [](sk_canvas_t* c, auto, auto) {
         // The second clear replaces the white outright instead of blending over it.
         sk_canvas_clear(c, 0xFFFFFFFF);
         sk_canvas_clear(c, 0);
     },
     {{0, 0, kNone}, {3, 2, kNone}}},
    {"clear_ignores_the_matrix",
     4,
     3,
     16,
     [](sk_canvas_t* c, auto, auto) {
         // Scale and translate are set first, yet the clear still fills every pixel from (0, 0) to
         // (3, 2).
         sk_canvas_scale(c, 0.25f, 0.25f);
         sk_canvas_translate(c, 7, 7);
         sk_canvas_clear(c, 0xFF0000FF);
     },
     {{0, 0, kBlue}, {3, 2, kBlue}}},
    // After scale 2 then translate (10, 0), the point (1, 1) lands on (22, 2).
    {"matrix_translates_then_scales",
     26,
     6,
     104,
     [](sk_canvas_t* c, const sk_image_t* quad, auto) {
         // The 1 x 1 red source pixel is stretched over the 2 x 2 square from (22, 2) to (23, 3).
         // The unset pixels on each side are checked as well.
         sk_canvas_reset_matrix(c);
         sk_canvas_scale(c, 2, 2);
         sk_canvas_translate(c, 10, 0);
         const sk_rect_t src = rect(0, 0, 1, 1), dst = rect(1, 1, 2, 2);
         sk_canvas_draw_image_rect(c, quad, &src, &dst, nullptr);
     },
     {{22, 2, kRed},
      {23, 3, kRed},
      {21, 2, kNone},
      {24, 2, kNone},
      {22, 1, kNone},
      {22, 4, kNone}}},
    {"reset_matrix_forgets_earlier_steps",
     8,
     8,
     32,
     [](sk_canvas_t* c, const sk_image_t* quad, auto) {
         // Both steps are discarded, so the quad lands at the origin: red at (0, 0), white at (1,
         // 1), nothing at (2, 2).
         sk_canvas_scale(c, 3, 3);
         sk_canvas_translate(c, 5, 5);
         sk_canvas_reset_matrix(c);
         sk_canvas_draw_image(c, quad, 0, 0, nullptr);
     },
     {{0, 0, kRed}, {1, 1, kWhite}, {2, 2, kNone}}},
    {"draw_image_at_an_offset",
     8,
     8,
     32,
     [](sk_canvas_t* c, const sk_image_t* quad, auto) {
         // In row order, quad puts red at (3, 4), green at (4, 4), blue at (3, 5) and white at (4,
         // 5).
         sk_canvas_draw_image(c, quad, 3, 4, nullptr);
     },
     {{3, 4, kRed},
      {4, 4, kGreen},
      {3, 5, kBlue},
      {4, 5, kWhite},
      {2, 4, kNone},
      {5, 4, kNone},
      {3, 3, kNone},
      {3, 6, kNone}}},
    {"draw_image_rect_one_to_one_copies",
     8,
     8,
     32,
     [](sk_canvas_t* c, const sk_image_t* quad, auto) {
         // Source column 1, green over white, copied at scale 1 to x = 5, rows 5 and 6.
         const sk_rect_t src = rect(1, 0, 2, 2), dst = rect(5, 5, 6, 7);
         sk_canvas_draw_image_rect(c, quad, &src, &dst, nullptr);
     },
     {{5, 5, kGreen}, {5, 6, kWhite}, {4, 5, kNone}, {6, 5, kNone}, {5, 7, kNone}}},
    {"draw_image_rect_doubles_with_nearest_pixels",
     8,
     8,
     32,
     [](sk_canvas_t* c, const sk_image_t* quad, auto) {
         // Each source pixel is scaled by 2 and fills a 2 x 2 block with its own colour, with no
         // blending between neighbours.
         const sk_rect_t src = rect(0, 0, 2, 2), dst = rect(0, 0, 4, 4);
         sk_canvas_draw_image_rect(c, quad, &src, &dst, nullptr);
     },
     {{0, 0, kRed},
      {1, 1, kRed},
      {2, 0, kGreen},
      {3, 1, kGreen},
      {0, 2, kBlue},
      {1, 3, kBlue},
      {2, 2, kWhite},
      {3, 3, kWhite},
      {4, 0, kNone},
      {0, 4, kNone}}},
    // Half-transparent blue over opaque white: source plus half the white.
    {"source_over_blends_a_half_transparent_pixel",
     2,
     1,
     8,
     [](sk_canvas_t* c, auto, const sk_image_t* halfBlue) {
         // Premultiplied source over: the result is src + dst x (255 - 128) / 255. Red and green
         // become 0 + 127; blue becomes 128 + 127 = 255.
         sk_canvas_clear(c, 0xFFFFFFFF);
         sk_canvas_draw_image(c, halfBlue, 0, 0, nullptr);
     },
     {{0, 0, {127, 127, 255, 255}}, {1, 0, kWhite}}},
    {"transparent_pixels_leave_the_target",
     2,
     2,
     8,
     [](sk_canvas_t* c, auto, auto) {
         // Source-over with alpha 0 adds nothing and keeps all of the green.
         sk_canvas_clear(c, 0xFF00FF00);
         const auto clear = makeImage(2, 2, {kNone, kNone, kNone, kNone});
         sk_canvas_draw_image(c, clear.get(), 0, 0, nullptr);
     },
     {{0, 0, kGreen}, {1, 1, kGreen}}},
    // Source (1, 1)-(3, 3) of a 2 x 2 image: only its pixel (1, 1) exists,
    // and it lands where that pixel maps, not stretched over the target.
    {"source_partly_outside_draws_only_the_inside",
     8,
     8,
     32,
     [](sk_canvas_t* c, const sk_image_t* quad, auto) {
         // The mapping is at scale 1 with an offset of -1, so source pixel (1, 1), which is white,
         // lands on (0, 0).
         const sk_rect_t src = rect(1, 1, 3, 3), dst = rect(0, 0, 2, 2);
         sk_canvas_draw_image_rect(c, quad, &src, &dst, nullptr);
     },
     {{0, 0, kWhite}, {1, 0, kNone}, {0, 1, kNone}, {1, 1, kNone}}},
    {"source_outside_on_the_top_left",
     16,
     16,
     64,
     [](sk_canvas_t* c, const sk_image_t* quad, auto) {
         // At scale 1 with an offset of +11, source pixel (0, 0), which is red, lands on (11, 11).
         const sk_rect_t src = rect(-1, -1, 1, 1), dst = rect(10, 10, 12, 12);
         sk_canvas_draw_image_rect(c, quad, &src, &dst, nullptr);
     },
     {{11, 11, kRed}, {10, 10, kNone}, {10, 11, kNone}, {11, 10, kNone}, {12, 12, kNone}}},
    {"source_outside_and_scaled",
     16,
     16,
     64,
     [](sk_canvas_t* c, const sk_image_t* quad, auto) {
         // The 4-wide source maps onto 8 pixels and the 2-high one onto 4, so both axes double.
         // Source x 0 covers x 4 to 5 (red), x 1 covers 6 to 7 (green), and source row 1 covers y
         // 10 to 11.
         const sk_rect_t src = rect(-2, 0, 2, 2), dst = rect(0, 8, 8, 12);
         sk_canvas_draw_image_rect(c, quad, &src, &dst, nullptr);
     },
     {{3, 8, kNone}, {4, 8, kRed}, {5, 9, kRed}, {6, 8, kGreen}, {7, 11, kWhite}, {8, 8, kNone}}},
    {"source_wholly_outside_draws_nothing",
     4,
     4,
     16,
     [](sk_canvas_t* c, const sk_image_t* quad, auto) {
         // Source columns 2 and 3 do not exist in a 2-wide image, so nothing lands anywhere.
         const sk_rect_t src = rect(2, 0, 4, 2), dst = rect(0, 0, 4, 4);
         sk_canvas_draw_image_rect(c, quad, &src, &dst, nullptr);
     },
     {{0, 0, kNone}, {3, 3, kNone}}},
    // Rows of 12 pixels of which 8 are the surface: the rest is never drawn.
    {"row_bytes_beyond_the_width",
     8,
     3,
     48,
     [](sk_canvas_t* c, const sk_image_t* quad, auto) {
         // 48 bytes are 12 pixels per row. Drawn at x = 7, only the quad's left column is on the
         // surface; green and white would fall in the padding.
         sk_canvas_draw_image(c, quad, 7, 1, nullptr);
     },
     {{7, 1, kRed}, {7, 2, kBlue}, {6, 1, kNone}}},
    {"row_bytes_beyond_the_width_cleared",
     8,
     3,
     48,
     [](sk_canvas_t* c, auto, auto) { sk_canvas_clear(c, 0xFFFFFFFF); },
     {{0, 0, kWhite}, {7, 2, kWhite}}},
};

class RasterDraw : public testing::TestWithParam<DrawCase> {};

TEST_P(RasterDraw, GivesTheExpectedPixels) {
    const DrawCase& c = GetParam();
    const auto quad = makeImage(2, 2, {kRed, kGreen, kBlue, kWhite});
    const auto halfBlue = makeImage(1, 1, {{0, 0, 128, 128}});
    // The images are built before any surface, so a failure here stops the case instead of
    // producing confusing pixel mismatches.
    ASSERT_TRUE(quad && halfBlue);
    const sk_imageinfo_t info = rgbaInfo(c.width, c.height);
    SurfacePtr surface(sk_surface_new_raster(&info, c.rowBytes, nullptr));
    ASSERT_TRUE(surface);
    sk_canvas_t* canvas = sk_surface_get_canvas(surface.get());
    // A surface hands out one canvas object, the same on every call.
    ASSERT_EQ(canvas, sk_surface_get_canvas(surface.get()));
    c.draw(canvas, quad.get(), halfBlue.get());
    // Flushed before peeking, so all drawing has reached the pixels.
    sk_canvas_flush(canvas);

    const Peek p = peek(surface.get());
    ASSERT_NE(p.pixels, nullptr);
    EXPECT_EQ(p.info.width, c.width);
    EXPECT_EQ(p.info.height, c.height);
    EXPECT_EQ(p.info.colortype, SK_COLORTYPE_RGBA_8888);
    EXPECT_EQ(p.info.alphatype, SK_ALPHATYPE_PREMUL);
    // The peek reports the stride the surface was given, not width x 4.
    EXPECT_EQ(p.rowBytes, c.rowBytes);
    // Padding bytes start at zero and must still be zero after the drawing.
    for (const Px& e : c.expect)
        EXPECT_EQ(p.at(e.x, e.y), e.colour) << "at (" << e.x << ", " << e.y << ")";
    // Bytes past the width of each row belong to nobody: never written.
    for (int y = 0; y < c.height; ++y)
        for (size_t i = size_t(c.width) * 4; i < c.rowBytes; ++i)
            ASSERT_EQ(p.pixels[size_t(y) * c.rowBytes + i], 0) << "row " << y << " byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, RasterDraw, testing::ValuesIn(kDrawCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RasterSurface, StartsTransparentAndPeeksInPlace) {
    const sk_imageinfo_t info = rgbaInfo(5, 4);
    SurfacePtr surface(sk_surface_new_raster(&info, 20, nullptr));
    ASSERT_TRUE(surface);
    // A new surface is transparent in every pixel.
    const Peek first = peek(surface.get());
    ASSERT_NE(first.pixels, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(first.at(x, y), kNone);
    // 0xFFFF0000 is opaque red.
    sk_canvas_clear(sk_surface_get_canvas(surface.get()), 0xFFFF0000);
    const Peek second = peek(surface.get());
    // Both peeks give the same address, and the clear shows through first: a peek lends the
    // surface's live pixels rather than a copy.
    EXPECT_EQ(second.pixels, first.pixels);
    EXPECT_EQ(first.at(4, 3), kRed);
}

// Peeking while a painter is open finishes the drawing first.
TEST(RasterSurface, PeekFinishesPendingDrawing) {
    const auto quad = makeImage(2, 2, {kRed, kGreen, kBlue, kWhite});
    const sk_imageinfo_t info = rgbaInfo(4, 4);
    SurfacePtr surface(sk_surface_new_raster(&info, 16, nullptr));
    sk_canvas_t* canvas = sk_surface_get_canvas(surface.get());
    // The quad's white corner lands at (2, 2); the peek must see it even though drawing was still
    // open.
    sk_canvas_draw_image(canvas, quad.get(), 1, 1, nullptr);
    EXPECT_EQ(peek(surface.get()).at(2, 2), kWhite);
    // Drawing after a peek must still land, and the next peek must show it.
    sk_canvas_draw_image(canvas, quad.get(), 0, 0, nullptr); // reopens after the peek
    EXPECT_EQ(peek(surface.get()).at(0, 0), kRed);
}

TEST(RasterImage, FromBitmapOutlivesTheBitmapAndCopiesItsPixels) {
    sk_bitmap_t* bitmap = sk_bitmap_new();
    const sk_imageinfo_t info = rgbaInfo(3, 2);
    // 16-byte rows for a 3-pixel width that needs 12.
    ASSERT_TRUE(sk_bitmap_try_alloc_pixels(bitmap, &info, 16));
    sk_canvas_t* canvas = sk_canvas_new_from_bitmap(bitmap);
    sk_canvas_clear(canvas, 0xFF00FF00);
    // Flushed before the image is taken, so the green clear is what the image holds.
    sk_canvas_flush(canvas);
    ImagePtr image(sk_image_new_from_bitmap(bitmap));
    sk_canvas_clear(canvas, 0xFFFF0000); // later drawing does not reach the image
    // The canvas and the bitmap are both released before the image is checked, so the image owns
    // its own pixels.
    sk_canvas_destroy(canvas);
    sk_bitmap_destructor(bitmap);
    ASSERT_TRUE(image);
    EXPECT_EQ(sk_image_get_width(image.get()), 3);
    EXPECT_EQ(sk_image_get_height(image.get()), 2);
    EXPECT_EQ(imagePixels(image.get()), std::vector<Rgba>(6, kGreen));
}

TEST(RasterImage, CanvasMayOutliveItsBitmap) {
    sk_bitmap_t* bitmap = sk_bitmap_new();
    const sk_imageinfo_t info = rgbaInfo(2, 2);
    ASSERT_TRUE(sk_bitmap_try_alloc_pixels(bitmap, &info, 8));
    sk_canvas_t* canvas = sk_canvas_new_from_bitmap(bitmap);
    // The bitmap is released while its canvas still draws. The case passes as long as the clear,
    // flush and destroy after it do not crash.
    sk_bitmap_destructor(bitmap);
    sk_canvas_clear(canvas, 0xFFFFFFFF);
    sk_canvas_flush(canvas);
    sk_canvas_destroy(canvas);
}

// Reads convert between the two formats and write only the part of the
// destination that lies over the image.
TEST(RasterImage, ReadPixelsConvertsAndClipsToTheImage) {
    // The second pixel is premultiplied blue at alpha 64; the fourth is fully transparent.
    const auto quad = makeImage(2, 2, {kRed, {0, 0, 64, 64}, kBlue, kNone});
    uint8_t alpha[4] = {9, 9, 9, 9};
    const sk_imageinfo_t a = alphaInfo(2, 2);
    // Reading into a one-byte-per-pixel record keeps only alpha: 255, 64, 255, 0.
    ASSERT_TRUE(sk_image_read_pixels(quad.get(), &a, alpha, 2, 0, 0, 1));
    EXPECT_EQ(std::vector<uint8_t>(alpha, alpha + 4), (std::vector<uint8_t>{255, 64, 255, 0}));

    const sk_imageinfo_t single = alphaInfo(1, 1);
    const uint8_t plane[1] = {200};
    // An alpha-only image reads back as RGBA with zero colour channels and alpha 200.
    ImagePtr mask(sk_image_new_raster_copy(&single, plane, 1));
    EXPECT_EQ(imagePixels(mask.get()), (std::vector<Rgba>{{0, 0, 0, 200}}));

    // Prefilled with a marker colour, so pixels the read skips stay visible.
    std::vector<Rgba> out(4, Rgba{1, 2, 3, 4});
    const sk_imageinfo_t r = rgbaInfo(2, 2);
    // With offsets (1, -1), destination pixel (x, y) comes from image pixel (x + 1, y - 1). Only
    // destination (0, 1) maps inside the image, to (1, 0), which holds (0, 0, 64, 64).
    ASSERT_TRUE(sk_image_read_pixels(quad.get(), &r, out.data(), 8, 1, -1, 1));
    const Rgba untouched{1, 2, 3, 4};
    EXPECT_EQ(out, (std::vector<Rgba>{untouched, untouched, {0, 0, 64, 64}, untouched}));
}

} // namespace
