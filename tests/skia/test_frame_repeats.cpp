// Whether a surface's canvas repeats its frame before: the same clear and
// the same drawing calls on the same images (not merely images of the same
// pixels), in the same order.
#include <gtest/gtest.h>

#include <functional>

#include "sk_bridge.h"
#include "sk_fixtures.h"

namespace {

// a and b hold identical pixels but are separate objects. The "another image" case expects a
// repeat to require the very same image object.
struct Images {
    ImagePtr a = makeImage(1, 1, {Rgba{255, 0, 0, 255}});
    ImagePtr b = makeImage(1, 1, {Rgba{255, 0, 0, 255}}); // a's pixels, another image
};

using Frame = std::function<void(sk_canvas_t*, const Images&)>;

// Stretches a's single pixel over the 2 x 2 square whose left edge is x.
void drawA(sk_canvas_t* c, const Images& i, float x) {
    const sk_rect_t src{0, 0, 1, 1}, dst{x, 0, x + 2, 2};
    sk_canvas_draw_image_rect(c, i.a.get(), &src, &dst, nullptr);
}

// Two frames drawn in turn on one fresh canvas, and whether the second must count as repeating the
// first.
struct Case {
    const char* name;
    Frame first, second;
    bool repeats;
};

TEST(FrameRepeats, TheSameCallsOnTheSameImagesRepeatAFrame) {
    // The reference frame: a clear, a plain draw of a, and a stretched draw of a at x = 3.
    const Frame standard = [](sk_canvas_t* c, const Images& i) {
        sk_canvas_clear(c, 0);
        sk_canvas_draw_image(c, i.a.get(), 1, 1, nullptr);
        drawA(c, i, 3);
    };
    // Every false case changes exactly one thing from the reference frame: the clear colour, the
    // image object, a position, the matrix, the order, or the call count.
    const Case cases[] = {
        {"the same frame", standard, standard, true},
        {"nothing drawn twice", [](sk_canvas_t* c, auto&) { sk_canvas_clear(c, 0); },
         [](sk_canvas_t* c, auto&) { sk_canvas_clear(c, 0); }, true},
        {"another clear colour", standard,
         [](sk_canvas_t* c, const Images& i) {
             sk_canvas_clear(c, 0xFFFFFFFF);
             sk_canvas_draw_image(c, i.a.get(), 1, 1, nullptr);
             drawA(c, i, 3);
         },
         false},
        {"another image of the same pixels", standard,
         [](sk_canvas_t* c, const Images& i) {
             sk_canvas_clear(c, 0);
             sk_canvas_draw_image(c, i.b.get(), 1, 1, nullptr);
             drawA(c, i, 3);
         },
         false},
        {"another place", standard,
         [](sk_canvas_t* c, const Images& i) {
             sk_canvas_clear(c, 0);
             sk_canvas_draw_image(c, i.a.get(), 1, 1, nullptr);
             drawA(c, i, 4);
         },
         false},
        {"another matrix", standard,
         [](sk_canvas_t* c, const Images& i) {
             sk_canvas_clear(c, 0);
             sk_canvas_translate(c, 1, 0);
             sk_canvas_draw_image(c, i.a.get(), 0, 1, nullptr);
             sk_canvas_reset_matrix(c);
             drawA(c, i, 3);
         },
         false},
        {"the calls in another order", standard,
         [](sk_canvas_t* c, const Images& i) {
             sk_canvas_clear(c, 0);
             drawA(c, i, 3);
             sk_canvas_draw_image(c, i.a.get(), 1, 1, nullptr);
         },
         false},
        {"one call more", standard,
         [&](sk_canvas_t* c, const Images& i) {
             // Captures standard by reference; it stays alive for the whole test, so the call is
             // always valid.
             standard(c, i);
             drawA(c, i, 5);
         },
         false},
        {"more calls than are kept",
         [](sk_canvas_t* c, const Images& i) {
             // The two frames are identical, yet the expected answer is false: a frame of 5000
             // calls must never count as a repeat.
             sk_canvas_clear(c, 0);
             for (int n = 0; n < 5000; ++n)
                 drawA(c, i, 0);
         },
         [](sk_canvas_t* c, const Images& i) {
             sk_canvas_clear(c, 0);
             for (int n = 0; n < 5000; ++n)
                 drawA(c, i, 0);
         },
         false},
    };
    // Shared by every case, so a and b are the same objects in both frames of a case.
    const Images images;
    const sk_imageinfo_t info = rgbaInfo(8, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new surface for each case, so no frame from an earlier case can be matched.
        SurfacePtr surface(sk_surface_new_raster(&info, 32, nullptr));
        sk_canvas_t* canvas = sk_surface_get_canvas(surface.get());
        c.first(canvas, images);
        // A fresh canvas has no earlier frame, so its first frame can never repeat.
        EXPECT_FALSE(sk_canvas_repeats_frame(canvas)) << "the first frame repeats nothing";
        c.second(canvas, images);
        EXPECT_EQ(sk_canvas_repeats_frame(canvas), c.repeats);
    }
    // A null canvas answers false rather than crashing.
    EXPECT_FALSE(sk_canvas_repeats_frame(nullptr));
}

} // namespace
