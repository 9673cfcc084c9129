// An OpenGL canvas on an X server without a compositing manager reads each
// new frame back to find the shape of its drawn pixels, into memory as large
// as the frame. When that memory cannot be had, the canvas keeps the shape
// it has and goes on drawing, and takes the new shape once memory is back.
// The allocation functions are replaced (alloc_failure), so this test has a
// program of its own.
#include "canvas_fixture.h"

#include "alloc_failure.h"

namespace {

// Paints the top-left quarter of the window red, whatever its size.
struct RedQuarter {
    sk_image_t* red = nullptr;
    RedQuarter() {
        const uint8_t pixel[4] = {255, 0, 0, 255};
        const sk_imageinfo_t info{nullptr, 1, 1, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL};
        red = sk_image_new_raster_copy(&info, pixel, 4);
        onDraw = [image = red](OMCanvas* h, sk_canvas_t* canvas) {
            const std::vector<int> g = Recorder::get().of(h).drawArgs;
            const sk_rect_t src{0, 0, 1, 1};
            const sk_rect_t dst{float(g[0]), float(g[1]), float(g[0] + g[2] / 2),
                                float(g[1] + g[3] / 2)};
            sk_canvas_draw_image_rect(canvas, image, &src, &dst, nullptr);
        };
    }
    ~RedQuarter() {
        onDraw = nullptr;
        sk_image_unref(red);
    }
};

QRegion maskOf(OMCanvas* h) {
    return onGui([h] { return CanvasTestAccess::window(h)->mask(); });
}

TEST_F(CanvasTest, AFrameWhoseShapeFindsNoMemoryKeepsTheShapeItHad) {
    RedQuarter quarter;
    runOnWorker([] {
        OMCanvas* h = om_canvas_new(0, 0, 200, 100, false, recordDraw, recordEvent);
        ASSERT_STREQ(CanvasTestAccess::window(h)->metaObject()->className(), "OMCanvasGL");
        om_canvas_show(h);
        ASSERT_TRUE(waitFor([&] { return maskOf(h) == QRegion(0, 0, 100, 50); }));

        // The read-back of a 800 x 600 frame needs 480000 bytes.
        onGui([] {
            alloc_failure::arm_size(100000);
            return true;
        });
        om_canvas_resize(h, 800, 600);
        const std::vector<int> grown{0, 0, 800, 600};
        EXPECT_TRUE(waitFor([&] {
            om_canvas_freeze(h);
            return Recorder::get().of(h).drawArgs == grown;
        }));
        const int frames = Recorder::get().frames(h);
        om_canvas_freeze(h);
        EXPECT_TRUE(waitFor([&] { return Recorder::get().frames(h) > frames; }));
        EXPECT_EQ(maskOf(h), QRegion(0, 0, 100, 50));
        EXPECT_TRUE(onGui([] { return alloc_failure::disarm(); })) << "the read-back failed";

        EXPECT_TRUE(waitFor([&] {
            om_canvas_freeze(h);
            return maskOf(h) == QRegion(0, 0, 400, 300);
        }));
    });
}

} // namespace
