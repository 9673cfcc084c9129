// Frames of both window kinds: the clear colour, the transform that lets the
// scripts draw in global coordinates, the surface's size in device pixels,
// a new surface after a resize, and the pacing of paused and running canvases.
// Run twice: at device pixel ratio 1 and under QT_SCALE_FACTOR=1.5.
#include "canvas_fixture.h"

#include "sk_gl.h"

#include <QOpenGLFunctions>
#include <QOpenGLWindow>

#include <chrono>
#include <cstring>

namespace {

bool scaled() {
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR");
}

// Draws an opaque red 10 x 10 image at global (100, 50).
void drawSquare(OMCanvas*, sk_canvas_t* canvas) {
    static const std::vector<uint8_t> red = [] {
        std::vector<uint8_t> px(10 * 10 * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = 255;
            px[i + 3] = 255;
        }
        return px;
    }();
    const sk_imageinfo_t info{nullptr, 10, 10, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL};
    sk_image_t* image = sk_image_new_raster_copy(&info, red.data(), 40);
    sk_canvas_draw_image(canvas, image, 100, 50, nullptr);
    sk_image_unref(image);
}

// The last frame's pixels as ARGB, whatever the kind.
QImage lastFrame(OMCanvas* h) {
    if (auto* gl = dynamic_cast<QOpenGLWindow*>(CanvasTestAccess::window(h)))
        return gl->grabFramebuffer().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    SkiaRasterSurface* surface = CanvasTestAccess::rasterSurface(h);
    if (!surface || !surface->skSurface) return {};
    sk_pixmap_t* pixmap = sk_pixmap_new();
    QImage copy;
    if (sk_surface_peek_pixels(surface->skSurface, pixmap)) {
        sk_imageinfo_t info{};
        sk_pixmap_get_info(pixmap, &info);
        copy =
            QImage(static_cast<const uchar*>(sk_pixmap_get_pixels(pixmap)), info.width, info.height,
                   int(sk_pixmap_get_row_bytes(pixmap)), QImage::Format_RGBA8888_Premultiplied)
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    sk_pixmap_destructor(pixmap);
    return copy;
}

size_t rasterRowBytes(OMCanvas* h) {
    sk_pixmap_t* pixmap = sk_pixmap_new();
    size_t row = 0;
    if (sk_surface_peek_pixels(CanvasTestAccess::rasterSurface(h)->skSurface, pixmap))
        row = sk_pixmap_get_row_bytes(pixmap);
    sk_pixmap_destructor(pixmap);
    return row;
}

struct FrameCase {
    bool raster;
    bool panel;
};

class CanvasFrames : public CanvasTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(CanvasFrames, AnImageAtTheWindowsCornerFillsItsFirstPixels) {
    if (scaled()) GTEST_SKIP() << "ratio 1 only";
    onDraw = drawSquare;
    OMCanvas* h = om_canvas_new(100, 50, 300, 200, GetParam().raster, recordDraw, recordEvent);
    om_canvas_set_panel(h, GetParam().panel);
    om_canvas_show(h);
    ASSERT_TRUE(waitFor([&] { return Recorder::get().frames(h) > 0; }));
    settle(50);
    EXPECT_EQ(Recorder::get().of(h).drawArgs, (std::vector<int>{100, 50, 300, 200}));
    if (GetParam().raster) {
        EXPECT_EQ(rasterRowBytes(h), 1200u);
    }

    const QImage frame = lastFrame(h);
    ASSERT_EQ(frame.size(), QSize(300, 200));
    const QRgb background = GetParam().panel ? 0xFFFFFFFFu : 0x00000000u;
    for (int y = 0; y < 200; y += 1)
        for (int x = 0; x < 300; x += 1) {
            const QRgb want = x < 10 && y < 10 ? 0xFFFF0000u : background;
            ASSERT_EQ(frame.pixel(x, y), want) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(KindAndPanel, CanvasFrames,
                         ::testing::Values(FrameCase{true, false}, FrameCase{true, true},
                                           FrameCase{false, false}, FrameCase{false, true}),
                         [](const auto& info) {
                             return std::string(info.param.raster ? "Raster" : "GL") +
                                    (info.param.panel ? "Panel" : "Clear");
                         });

// The GL frame is checked through its viewport and render target: Qt's own
// grab rounds the scaled size (152 x 5) where the frame truncates.
TEST_F(CanvasTest, SurfacesAreInDevicePixels) {
    if (!scaled()) GTEST_SKIP() << "under QT_SCALE_FACTOR=1.5 only";
    GLint viewport[4] = {};
    onDraw = [&](OMCanvas*, sk_canvas_t*) {
        if (QOpenGLContext* gl = QOpenGLContext::currentContext())
            gl->functions()->glGetIntegerv(GL_VIEWPORT, viewport);
    };
    for (bool raster : {true, false}) {
        OMCanvas* h = om_canvas_new(20, 20, 101, 3, raster, recordDraw, recordEvent);
        om_canvas_show(h);
        ASSERT_TRUE(waitFor([&] { return Recorder::get().frames(h) > 0; }));
        EXPECT_EQ(CanvasTestAccess::window(h)->devicePixelRatio(), 1.5);
        EXPECT_EQ(Recorder::get().of(h).drawArgs, (std::vector<int>{20, 20, 101, 3}));
        if (raster) {
            EXPECT_EQ(rasterRowBytes(h), 604u);
            EXPECT_EQ(lastFrame(h).size(), QSize(151, 4));
        } else {
            EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4),
                      (std::vector<GLint>{0, 0, 151, 4}));
            const gr_backendrendertarget_t* target = CanvasTestAccess::glSurface(h)->renderTarget;
            ASSERT_NE(target, nullptr);
            EXPECT_EQ(QSize(target->width, target->height), QSize(151, 4));
        }
    }
}

TEST_F(CanvasTest, AfterAResizeTheNextFrameHasTheNewSize) {
    for (bool raster : {true, false}) {
        OMCanvas* h = om_canvas_new(10, 10, 40, 30, raster, recordDraw, recordEvent);
        om_canvas_show(h);
        ASSERT_TRUE(waitFor([&] { return Recorder::get().frames(h) > 0; }));
        om_canvas_resize(h, 64, 20);
        ASSERT_TRUE(waitFor([&] { return Recorder::get().of(h).drawArgs[2] == 64; }))
            << (raster ? "raster" : "GL");
        EXPECT_EQ(Recorder::get().of(h).drawArgs, (std::vector<int>{10, 10, 64, 20}));
        const double ratio = CanvasTestAccess::window(h)->devicePixelRatio();
        const QSize pixels(int(64 * ratio), int(20 * ratio));
        EXPECT_TRUE(waitFor([&] { return lastFrame(h).size() == pixels; }))
            << lastFrame(h).size().width() << "x" << lastFrame(h).size().height();
    }
}

// Waits until `h` has drawn no frame for 200 ms, so that frames already on
// their way (an expose, the last one of a resumed run) have landed however
// loaded the machine is; false if it keeps drawing.
bool quiet(OMCanvas* h) {
    using Clock = std::chrono::steady_clock;
    int last = Recorder::get().frames(h);
    Clock::time_point since = Clock::now();
    return waitFor([&] {
        const int now = Recorder::get().frames(h);
        if (now != last) {
            last = now;
            since = Clock::now();
        }
        return Clock::now() - since >= std::chrono::milliseconds(200);
    });
}

// A GL canvas draws only when asked while paused, frame after frame once
// resumed; freeze asks for one more and stops. A raster canvas repaints on
// its timer whatever its state.
TEST_F(CanvasTest, PauseFreezeAndResumePaceTheFrames) {
    OMCanvas* gl = om_canvas_new(0, 0, 16, 16, false, recordDraw, recordEvent);
    om_canvas_show(gl);
    ASSERT_TRUE(waitFor([&] { return Recorder::get().frames(gl) > 0; }));
    ASSERT_TRUE(quiet(gl)) << "paused: no frames of its own";
    const int shown = Recorder::get().frames(gl);
    settle(150);
    EXPECT_EQ(Recorder::get().frames(gl), shown) << "paused: no frames of its own";

    om_canvas_resume(gl);
    EXPECT_TRUE(waitFor([&] { return Recorder::get().frames(gl) > shown + 10; }));
    om_canvas_pause(gl);
    ASSERT_TRUE(quiet(gl)) << "paused again";
    const int paused = Recorder::get().frames(gl);
    settle(150);
    EXPECT_EQ(Recorder::get().frames(gl), paused);

    om_canvas_freeze(gl);
    ASSERT_TRUE(waitFor([&] { return Recorder::get().frames(gl) > paused; }));
    settle(150);
    EXPECT_EQ(Recorder::get().frames(gl), paused + 1);

    OMCanvas* raster = om_canvas_new(0, 0, 16, 16, true, recordDraw, recordEvent);
    om_canvas_show(raster);
    ASSERT_TRUE(waitFor([&] { return Recorder::get().frames(raster) > 0; }));
    om_canvas_pause(raster);
    const int before = Recorder::get().frames(raster);
    EXPECT_TRUE(waitFor([&] { return Recorder::get().frames(raster) > before + 3; }));
}

// A null draw callback is kept and skipped: the frame is still cleared.
TEST_F(CanvasTest, ANullDrawCallbackStillClears) {
    for (bool raster : {true, false}) {
        OMCanvas* h = om_canvas_new(0, 0, 20, 20, raster, nullptr, nullptr);
        ASSERT_NE(h, nullptr);
        om_canvas_set_panel(h, true);
        om_canvas_show(h);
        ASSERT_TRUE(waitFor([&] {
            const QImage f = lastFrame(h);
            return !f.isNull() && f.pixel(5, 5) == 0xFFFFFFFFu;
        })) << (raster ? "raster" : "GL");
    }
}

// Without a surface a GL frame calls nothing but leaves no stale pixels:
// without partial updates the buffer's content would be undefined.
TEST_F(CanvasTest, AGLFrameWithoutASurfaceIsClearedToTransparent) {
    onDraw = drawSquare;
    OMCanvas* h = om_canvas_new(100, 50, 20, 20, false, recordDraw, recordEvent);
    om_canvas_show(h);
    ASSERT_TRUE(waitFor([&] { return Recorder::get().frames(h) > 0; }));
    ASSERT_EQ(lastFrame(h).pixel(5, 5), 0xFFFF0000u);
    CanvasTestAccess::dropGLSurface(h);
    const int frames = Recorder::get().frames(h);
    om_canvas_freeze(h);
    ASSERT_TRUE(waitFor([&] { return lastFrame(h).pixel(5, 5) == 0x00000000u; }));
    EXPECT_EQ(Recorder::get().frames(h), frames) << "no callback without a surface";
}

} // namespace
