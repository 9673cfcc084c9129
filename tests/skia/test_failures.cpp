// Every call given null handles, null or bad records and sizes no QImage can
// address: the call's failure value, never a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "sk_fixtures.h"

namespace {

// A 4 x 4 record whose rows are 16 bytes (4 pixels of 4 bytes). It serves as the valid
// description: it gives a bitmap real pixels before a bad record is offered, and it is the valid
// argument beside each null one.
const sk_imageinfo_t kGood = rgbaInfo(4, 4);

// One record that every call must refuse, with the row stride given alongside it. The name is
// printed for the case and becomes its test name.
struct BadDescription {
    const char* name;
    sk_imageinfo_t info;
    size_t rowBytes;
};
// gtest calls this to print a parameter, so a failing case is shown by its name rather than as raw
// struct bytes.
void PrintTo(const BadDescription& c, std::ostream* os) {
    *os << c.name;
}

// Worked strides: row_bytes_below_width needs 4 x 4 = 16 bytes and gets 15. row_bytes_zero is one
// byte per pixel, so it needs 4 and gets 0. row_bytes_not_whole_pixels gets 18, which is not a
// multiple of 4. For two_gigabytes, 131072 = 32768 x 4 bytes per row over 16384 rows.
// height_times_row_wraps asks for 2^33 bytes per row over INT32_MAX rows, close to 2^64 in all.
// The colour and alpha types are numbers outside those the calls accept. Names use only letters,
// digits and underscores because they become gtest test names.
const BadDescription kBad[] = {
    {"colour_type_3", {nullptr, 4, 4, 3, SK_ALPHATYPE_PREMUL}, 16},
    {"colour_type_0", {nullptr, 4, 4, 0, SK_ALPHATYPE_PREMUL}, 16},
    {"alpha_type_1", {nullptr, 4, 4, SK_COLORTYPE_RGBA_8888, 1}, 16},
    {"alpha_type_3", {nullptr, 4, 4, SK_COLORTYPE_RGBA_8888, 3}, 16},
    {"negative_width", {nullptr, -4, 4, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL}, 16},
    {"negative_height", {nullptr, 4, -1, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL}, 16},
    {"zero_size", {nullptr, 0, 0, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL}, 0},
    {"zero_height", {nullptr, 4, 0, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL}, 16},
    {"row_bytes_below_width", {nullptr, 4, 4, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL}, 15},
    {"row_bytes_zero", {nullptr, 4, 4, SK_COLORTYPE_ALPHA_8, SK_ALPHATYPE_PREMUL}, 0},
    {"row_bytes_not_whole_pixels",
     {nullptr, 4, 4, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL},
     18},
    // 2^31 bytes: one past what a QImage addresses.
    {"two_gigabytes", {nullptr, 32768, 16384, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL}, 131072},
    // width x 4 wraps 32 bits
    {"row_wraps_32_bits", {nullptr, INT32_MAX, 1, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL}, 4},
    {"height_times_row_wraps",
     {nullptr, 1, INT32_MAX, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL},
     size_t(1) << 33},
    {"huge_row_bytes", {nullptr, 1, 1, SK_COLORTYPE_ALPHA_8, SK_ALPHATYPE_PREMUL}, SIZE_MAX},
};

class BadRecord : public testing::TestWithParam<BadDescription> {};

// Each call that takes a record is tried in turn. Creation calls must return null, the allocation
// and the read must return false, and the read must write nothing.
TEST_P(BadRecord, IsRefusedByEveryCallThatTakesIt) {
    const BadDescription& c = GetParam();
    // The larger bad records describe far more than these 64 bytes, so a copy that read before
    // refusing would run past the end.
    static const uint8_t source[64] = {};
    EXPECT_EQ(sk_surface_new_raster(&c.info, c.rowBytes, nullptr), nullptr);
    EXPECT_EQ(sk_image_new_raster_copy(&c.info, source, c.rowBytes), nullptr);

    sk_bitmap_t* bitmap = sk_bitmap_new();
    // The bitmap first gets valid pixels so the failing allocation below can be seen to drop them
    // rather than keep the old ones.
    ASSERT_TRUE(sk_bitmap_try_alloc_pixels(bitmap, &kGood, 16));
    EXPECT_FALSE(sk_bitmap_try_alloc_pixels(bitmap, &c.info, c.rowBytes));
    // Starting at 1 rather than 0 shows that the call itself set the length to zero.
    size_t length = 1;
    EXPECT_EQ(sk_bitmap_get_pixels(bitmap, &length), nullptr); // the old pixels are gone
    EXPECT_EQ(length, 0u);
    // A bitmap left without pixels gives neither a canvas nor an image.
    EXPECT_EQ(sk_canvas_new_from_bitmap(bitmap), nullptr);
    EXPECT_EQ(sk_image_new_from_bitmap(bitmap), nullptr);
    sk_bitmap_destructor(bitmap);

    // A real 1 x 1 image, so the bad destination record is the only fault in the read.
    const auto image = makeImage(1, 1, {{1, 2, 3, 4}});
    // Zeroed beforehand, so the loop below detects any byte the refused read wrote.
    uint8_t dst[64] = {};
    EXPECT_FALSE(sk_image_read_pixels(image.get(), &c.info, dst, c.rowBytes, 0, 0, 1));
    for (uint8_t b : dst)
        ASSERT_EQ(b, 0);
}

// Names each instance after its table entry, e.g.
// Descriptions/BadRecord.IsRefusedByEveryCallThatTakesIt/two_gigabytes.
INSTANTIATE_TEST_SUITE_P(Descriptions, BadRecord, testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

// Each case makes its calls and returns true only if every call gave its failure value. Cases made
// only of releases or void calls return true, so they pass as long as nothing crashes.
struct NullCase {
    const char* name;
    std::function<bool()> fails; // true when the call gave its failure value
};
void PrintTo(const NullCase& c, std::ostream* os) {
    *os << c.name;
}

const NullCase kNullCases[] = {
    {"surface_new_raster_null_info", [] { return !sk_surface_new_raster(nullptr, 16, nullptr); }},
    {"surface_get_canvas_null", [] { return !sk_surface_get_canvas(nullptr); }},
    {"surface_peek_null_surface",
     [] {
         // A real pixmap is passed so the case can check it is left empty (no pixels, zero row
         // bytes) after the null surface is refused.
         sk_pixmap_t* pixmap = sk_pixmap_new();
         const bool refused = !sk_surface_peek_pixels(nullptr, pixmap) &&
                              !sk_pixmap_get_pixels(pixmap) && sk_pixmap_get_row_bytes(pixmap) == 0;
         sk_pixmap_destructor(pixmap);
         return refused;
     }},
    {"surface_peek_null_pixmap",
     [] {
         // A valid surface, so the null pixmap is the only fault. The case also fails if this
         // surface cannot be made.
         SurfacePtr surface(sk_surface_new_raster(&kGood, 16, nullptr));
         return surface && !sk_surface_peek_pixels(surface.get(), nullptr);
     }},
    {"image_copy_null_info",
     [] {
         // Four bytes with a 4-byte stride, so the null record is the only fault.
         const uint8_t px[4] = {};
         return !sk_image_new_raster_copy(nullptr, px, 4);
     }},
    {"image_copy_null_pixels", [] { return !sk_image_new_raster_copy(&kGood, nullptr, 16); }},
    {"image_size_null",
     [] { return sk_image_get_width(nullptr) == 0 && !sk_image_get_height(nullptr); }},
    {"image_read_null_image",
     [] {
         // Left uninitialised: only the returned failure is checked here, not the buffer.
         uint8_t dst[64];
         return !sk_image_read_pixels(nullptr, &kGood, dst, 16, 0, 0, 1);
     }},
    {"image_read_null_info",
     [] {
         // A valid image and destination, so the null record is the only fault.
         const auto image = makeImage(1, 1, {{1, 2, 3, 4}});
         uint8_t dst[64];
         return !sk_image_read_pixels(image.get(), nullptr, dst, 16, 0, 0, 1);
     }},
    {"image_read_null_destination",
     [] {
         const auto image = makeImage(1, 1, {{1, 2, 3, 4}});
         return !sk_image_read_pixels(image.get(), &kGood, nullptr, 16, 0, 0, 1);
     }},
    {"image_read_offsets_beyond_the_image",
     [] {
         // Each offset leaves the 4 x 4 read with no column or row over the 1 x 1 image. From x =
         // -4 it covers source columns -4 to -1, and column 0 is the only one. INT32_MAX and
         // INT32_MIN are also where adding the width or height to the offset would leave int
         // range.
         const auto image = makeImage(1, 1, {{1, 2, 3, 4}});
         uint8_t dst[64];
         return !sk_image_read_pixels(image.get(), &kGood, dst, 16, INT32_MAX, 0, 1) &&
                !sk_image_read_pixels(image.get(), &kGood, dst, 16, 0, INT32_MIN, 1) &&
                !sk_image_read_pixels(image.get(), &kGood, dst, 16, -4, 0, 1);
     }},
    {"image_from_null_bitmap", [] { return !sk_image_new_from_bitmap(nullptr); }},
    {"image_from_empty_bitmap",
     [] {
         // A new bitmap with no pixels allocated. Unlike a null handle, it is a real object with
         // nothing in it.
         sk_bitmap_t* bitmap = sk_bitmap_new();
         const bool refused =
             !sk_image_new_from_bitmap(bitmap) && !sk_canvas_new_from_bitmap(bitmap);
         sk_bitmap_destructor(bitmap);
         return refused;
     }},
    {"bitmap_alloc_null_bitmap", [] { return !sk_bitmap_try_alloc_pixels(nullptr, &kGood, 16); }},
    {"bitmap_alloc_null_info",
     [] {
         sk_bitmap_t* bitmap = sk_bitmap_new();
         const bool refused = !sk_bitmap_try_alloc_pixels(bitmap, nullptr, 16);
         sk_bitmap_destructor(bitmap);
         return refused;
     }},
    {"bitmap_pixels_null",
     [] {
         // Starts at 7 so the reset to 0 is visible. The second call checks that a null length
         // pointer is accepted too.
         size_t length = 7;
         return !sk_bitmap_get_pixels(nullptr, &length) && length == 0 &&
                !sk_bitmap_get_pixels(nullptr, nullptr);
     }},
    {"canvas_from_null_bitmap", [] { return !sk_canvas_new_from_bitmap(nullptr); }},
    {"pixmap_getters_null",
     [] {
         // Prefilled from kGood. A null pixmap must leave the record untouched, so the width stays
         // 4.
         sk_imageinfo_t info = kGood;
         sk_pixmap_get_info(nullptr, &info);
         return !sk_pixmap_get_pixels(nullptr) && sk_pixmap_get_row_bytes(nullptr) == 0 &&
                info.width == 4;
     }},
    {"pixmap_info_into_null",
     [] {
         // First checks that a null output record is accepted. An empty pixmap then does overwrite
         // the record, with zero width and height, unlike the null pixmap in the case before.
         sk_pixmap_t* pixmap = sk_pixmap_new();
         sk_pixmap_get_info(pixmap, nullptr);
         sk_imageinfo_t info = kGood;
         sk_pixmap_get_info(pixmap, &info); // an empty pixmap describes nothing
         sk_pixmap_destructor(pixmap);
         return info.width == 0 && info.height == 0;
     }},
    {"releases_of_null",
     [] {
         // Every release must treat null as nothing to release.
         sk_surface_unref(nullptr);
         sk_canvas_destroy(nullptr);
         sk_pixmap_destructor(nullptr);
         sk_image_unref(nullptr);
         sk_bitmap_destructor(nullptr);
         gr_glinterface_unref(nullptr);
         gr_context_unref(nullptr);
         gr_backendrendertarget_delete(nullptr);
         return true;
     }},
    {"canvas_calls_on_null",
     [] {
         // A real image, so each draw's only fault is its null canvas.
         const auto image = makeImage(1, 1, {{1, 2, 3, 4}});
         const sk_rect_t r{0, 0, 1, 1};
         sk_canvas_clear(nullptr, 0xFFFFFFFF);
         sk_canvas_reset_matrix(nullptr);
         sk_canvas_scale(nullptr, 2, 2);
         sk_canvas_translate(nullptr, 1, 1);
         sk_canvas_draw_image(nullptr, image.get(), 0, 0, nullptr);
         sk_canvas_draw_image_rect(nullptr, image.get(), &r, &r, nullptr);
         sk_canvas_flush(nullptr);
         return true;
     }},
    {"gl_without_a_current_context",
     [] {
         // No GL context is current in this test. Building the target record needs none, and the
         // case requires it to succeed. The native interface and the GL context are refused, and
         // so is a surface with a null context.
         const gr_gl_framebufferinfo_t fb{0, 0x8058};
         gr_backendrendertarget_t* target = gr_backendrendertarget_new_gl(4, 4, 1, 8, &fb);
         const bool refused =
             !gr_glinterface_create_native_interface() && !gr_context_make_gl(nullptr) && target &&
             !sk_surface_new_backend_render_target(nullptr, target, 1, 4, nullptr, nullptr);
         // Flushing a null context must simply return.
         gr_context_flush(nullptr);
         gr_backendrendertarget_delete(target);
         return refused;
     }},
    {"render_target_bad_records",
     [] {
         // A null framebuffer record, a zero width and a negative height: each must be refused.
         const gr_gl_framebufferinfo_t fb{0, 0x8058};
         return !gr_backendrendertarget_new_gl(4, 4, 1, 8, nullptr) &&
                !gr_backendrendertarget_new_gl(0, 4, 1, 8, &fb) &&
                !gr_backendrendertarget_new_gl(4, -1, 1, 8, &fb);
     }},
};

class NullArguments : public testing::TestWithParam<NullCase> {};

// Runs one case; the case's lambda holds all of its checks.
TEST_P(NullArguments, GiveTheFailureValue) {
    EXPECT_TRUE(GetParam().fails());
}

INSTANTIATE_TEST_SUITE_P(Calls, NullArguments, testing::ValuesIn(kNullCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Draw calls with a null image, a null or unusable rectangle or a
// non-finite position or matrix step leave the target as it was.
TEST(BadDrawArguments, DrawNothing) {
    // An opaque white pixel, so any draw that does land shows as alpha 255 in the transparent
    // surface.
    const auto image = makeImage(1, 1, {{255, 255, 255, 255}});
    SurfacePtr surface(sk_surface_new_raster(&kGood, 16, nullptr));
    sk_canvas_t* canvas = sk_surface_get_canvas(surface.get());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Rectangles are left, top, right, bottom. reversed has right < left, empty has zero width,
    // and the last two hold a NaN or infinite edge.
    const sk_rect_t good{0, 0, 1, 1}, reversed{1, 1, 0, 0}, empty{0, 0, 0, 1},
        notFinite{0, 0, nan, 1}, infinite{-inf, 0, inf, 4};
    sk_canvas_draw_image(canvas, nullptr, 0, 0, nullptr);
    sk_canvas_draw_image(canvas, image.get(), nan, 0, nullptr);
    sk_canvas_draw_image(canvas, image.get(), 0, inf, nullptr);
    sk_canvas_draw_image_rect(canvas, nullptr, &good, &good, nullptr);
    sk_canvas_draw_image_rect(canvas, image.get(), nullptr, &good, nullptr);
    sk_canvas_draw_image_rect(canvas, image.get(), &good, nullptr, nullptr);
    for (const sk_rect_t* bad : {&reversed, &empty, &notFinite, &infinite}) {
        sk_canvas_draw_image_rect(canvas, image.get(), bad, &good, nullptr);
        sk_canvas_draw_image_rect(canvas, image.get(), &good, bad, nullptr);
    }
    // If either non-finite step reached the matrix, the translate below would act on a poisoned
    // matrix and the final draw would land nowhere.
    sk_canvas_scale(canvas, nan, 1);
    sk_canvas_translate(canvas, inf, 0);
    // The only step that must take effect; it moves the origin to (2, 2).
    sk_canvas_translate(canvas, 2, 2);
    sk_canvas_draw_image(canvas, image.get(), 0, 0, nullptr); // lands on (2, 2) only
    const Peek p = peek(surface.get());
    // Only the single pixel of the last draw may be opaque.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(p.at(x, y).a, (x == 2 && y == 2) ? 255 : 0) << x << ", " << y;
}

// Positions, rectangles and matrices far beyond any surface: the far draws
// miss it and nothing is written outside the target's memory.
TEST(BadDrawArguments, FarAwayDrawsMissTheSurface) {
    // A 2 x 2 opaque white image.
    const auto image = makeImage(2, 2, std::vector<Rgba>(4, Rgba{255, 255, 255, 255}));
    SurfacePtr surface(sk_surface_new_raster(&kGood, 16, nullptr));
    sk_canvas_t* canvas = sk_surface_get_canvas(surface.get());
    // 1e30 and 3e9 lie beyond int range. 2147483520 is the largest float below 2^31: it fits an
    // int, but dst's right edge of far + 1e3 passes INT32_MAX.
    for (float far : {1e30f, -1e30f, 3e9f, -3e9f, 2147483520.f}) {
        sk_canvas_draw_image(canvas, image.get(), far, 0, nullptr);
        sk_canvas_draw_image(canvas, image.get(), 0, far, nullptr);
        // wide spans from -|far| to |far| across rows 1 to 2, so it legitimately covers the
        // surface's row 1.
        const sk_rect_t src{0, 0, 2, 2}, dst{far, far, far + 1e3f, far + 1e3f},
            wide{-std::fabs(far), 1, std::fabs(far), 2};
        sk_canvas_draw_image_rect(canvas, image.get(), &src, &dst, nullptr);
        sk_canvas_draw_image_rect(canvas, image.get(), &src, &wide, nullptr);
        // The matrix is reset around each matrix step, so steps never compound from one iteration
        // or draw to the next.
        sk_canvas_reset_matrix(canvas);
        // Scaling by |far| sends the draw at (1, 1) to (|far|, |far|), far off the surface.
        sk_canvas_scale(canvas, std::fabs(far), std::fabs(far));
        sk_canvas_draw_image(canvas, image.get(), 1, 1, nullptr);
        sk_canvas_reset_matrix(canvas);
        sk_canvas_translate(canvas, far, far);
        sk_canvas_draw_image(canvas, image.get(), 0, 0, nullptr);
        sk_canvas_reset_matrix(canvas);
    }
    // Row 1 lies under the stretched rectangles; whatever reached it, nothing
    // else did.
    const Peek p = peek(surface.get());
    // Row 1 is skipped because the wide rectangles may legitimately cover it.
    for (int y : {0, 2, 3})
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(p.at(x, y).a, 0) << x << ", " << y;
}

// A surface's own canvas is released with the surface, never on its own.
TEST(BadDrawArguments, DestroyingASurfacesCanvasIsIgnored) {
    SurfacePtr surface(sk_surface_new_raster(&kGood, 16, nullptr));
    sk_canvas_t* canvas = sk_surface_get_canvas(surface.get());
    // The surface's own canvas must survive this call: it is fetched again below and must still
    // draw.
    sk_canvas_destroy(canvas);
    sk_canvas_clear(sk_surface_get_canvas(surface.get()), 0xFFFFFFFF);
    // The clear reaching the far corner shows the canvas still draws on the whole surface.
    EXPECT_EQ(peek(surface.get()).at(3, 3).a, 255);
}

} // namespace
