// GL surfaces: a framebuffer object of an offscreen surface as the render
// target. The scene drawn through the calls gives the raster surface's
// pixels; with another context or none current, nothing is drawn.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <cstdlib>
#include <memory>

#include "gl_driver.h"
#include "sk_fixtures.h"

namespace {

// The same size is used for the framebuffer object, the GL render target and the raster reference.
constexpr int kW = 40, kH = 24;

// The scene both engines draw: clears, copies, a scaled copy and blends.
void drawScene(sk_canvas_t* canvas) {
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255},
        white{255, 255, 255, 255};
    const auto quad = makeImage(2, 2, {red, green, blue, white});
    // Premultiplied half-transparent blue: alpha 128 with blue 128.
    const auto halfBlue = makeImage(1, 1, {{0, 0, 128, 128}});
    // Half-transparent red: alpha 0x80, premultiplied to (128, 0, 0, 128).
    sk_canvas_clear(canvas, 0x80FF0000);
    sk_canvas_reset_matrix(canvas);
    sk_canvas_draw_image(canvas, quad.get(), 3, 4, nullptr);
    // Scaling by 2 and then translating by 10 sends dst's (1, 1) to ((1 + 10) x 2, 1 x 2) = (22,
    // 2). The 2 x 2 source is doubled over x 22 to 25 and y 2 to 5.
    sk_canvas_scale(canvas, 2, 2);
    sk_canvas_translate(canvas, 10, 0);
    const sk_rect_t src{0, 0, 2, 2}, dst{1, 1, 3, 3};
    sk_canvas_draw_image_rect(canvas, quad.get(), &src, &dst, nullptr);
    sk_canvas_reset_matrix(canvas);
    sk_canvas_draw_image(canvas, halfBlue.get(), 30, 20, nullptr);
    // Only the source pixel (0, 0), which is red, lies inside the image. The 2-pixel mapping from
    // -1..1 onto 34..36 puts it at (35, 11).
    const sk_rect_t part{-1, -1, 1, 1}, into{34, 10, 36, 12};
    sk_canvas_draw_image_rect(canvas, quad.get(), &part, &into, nullptr);
}

// Draws the same scene on a raster surface of the same size as the reference for the GL result.
QImage rasterScene() {
    const sk_imageinfo_t info = rgbaInfo(kW, kH);
    SurfacePtr surface(sk_surface_new_raster(&info, size_t(kW) * 4, nullptr));
    drawScene(sk_surface_get_canvas(surface.get()));
    const Peek p = peek(surface.get());
    // copy() is needed because this QImage wraps the surface's buffer without owning it, and the
    // surface is released when the function returns.
    return QImage(p.pixels, kW, kH, int(p.rowBytes), QImage::Format_RGBA8888_Premultiplied).copy();
}

class GlSurface : public testing::Test {
  protected:
    // QGuiApplication keeps references to argc and argv, so both are static and outlive the
    // application object.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_skia_gl";
        static char* argv[] = {name, nullptr};
        app_ = new QGuiApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }

    // Each test gets a context current on an offscreen surface and a cleared framebuffer object.
    // It also gets a GL context, a render target and a surface built over that object, so a
    // failure in any step stops the test.
    void SetUp() override {
        QSurfaceFormat format;
        // Eight alpha bits, so transparent and half-transparent pixels survive in the framebuffer.
        format.setAlphaBufferSize(8);
        offscreen_.setFormat(format);
        offscreen_.create();
        context_.setFormat(format);
        ASSERT_TRUE(context_.create()) << "no OpenGL context";
        other_.setFormat(format);
        // A second context of the same format; AnotherContextOrNoneDrawsNothing makes it current
        // in place of context_.
        ASSERT_TRUE(other_.create());
        ASSERT_TRUE(context_.makeCurrent(&offscreen_));
        keepGlDriverLoaded();
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(
            kW, kH, QOpenGLFramebufferObject::CombinedDepthStencil, GL_TEXTURE_2D, GL_RGBA8);
        ASSERT_TRUE(fbo_->isValid());
        // The object starts transparent black, so a pixel reads 0 if nothing reached it.
        fbo_->bind();
        QOpenGLFunctions* gl = context_.functions();
        gl->glClearColor(0, 0, 0, 0);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        fbo_->release();

        iface_ = gr_glinterface_create_native_interface();
        ASSERT_NE(iface_, nullptr);
        gpu_ = gr_context_make_gl(iface_);
        ASSERT_NE(gpu_, nullptr);
        // Points the render target at this framebuffer object's GL handle.
        const gr_gl_framebufferinfo_t info{fbo_->handle(), GL_RGBA8};
        target_ = gr_backendrendertarget_new_gl(kW, kH, -1, 8, &info);
        surface_ = sk_surface_new_backend_render_target(gpu_, target_, 1, SK_COLORTYPE_RGBA_8888,
                                                        nullptr, nullptr);
        ASSERT_NE(surface_, nullptr);
    }

    // context_ is made current first, because a test may leave another context or none current.
    // The surface is released before the context it was made from.
    void TearDown() override {
        context_.makeCurrent(&offscreen_);
        sk_surface_unref(surface_);
        gr_context_unref(gpu_);
        gr_backendrendertarget_delete(target_);
        gr_glinterface_unref(iface_);
        fbo_.reset();
        context_.doneCurrent();
    }

    // Reading the object goes through GL, so context_ must be current. Conversion gives the same
    // byte order as rasterScene, so scanlines compare byte for byte.
    QImage framebuffer() {
        context_.makeCurrent(&offscreen_);
        return fbo_->toImage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    }

    static QGuiApplication* app_;
    QOffscreenSurface offscreen_;
    QOpenGLContext context_, other_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    const gr_glinterface_t* iface_ = nullptr;
    gr_context_t* gpu_ = nullptr;
    gr_backendrendertarget_t* target_ = nullptr;
    sk_surface_t* surface_ = nullptr;
};

QGuiApplication* GlSurface::app_ = nullptr;

TEST_F(GlSurface, DrawsWhatTheRasterSurfaceDraws) {
    drawScene(sk_surface_get_canvas(surface_));
    // Flushed before reading, so the drawing has reached the framebuffer.
    gr_context_flush(gpu_);
    const QImage gl = framebuffer(), raster = rasterScene();
    ASSERT_EQ(gl.size(), raster.size());
    // The largest difference in any channel byte between the two engines. Blends may round
    // differently by at most 1.
    int worst = 0;
    for (int y = 0; y < kH; ++y) {
        const uint8_t* a = gl.constScanLine(y);
        const uint8_t* b = raster.constScanLine(y);
        for (int i = 0; i < kW * 4; ++i)
            worst = std::max(worst, std::abs(a[i] - b[i]));
    }
    EXPECT_LE(worst, 1) << "largest difference per channel";
    // Copies of opaque pixels are exact, in top-left coordinates.
    auto at = [&](int x, int y) { return gl.pixel(x, y); };
    // (3, 4) and (4, 5) are the first and last pixels of the plain quad copy. (22, 2) and (25, 3)
    // are red and green in the doubled copy. (35, 11) is the lone pixel of the partial source.
    EXPECT_EQ(at(3, 4), qRgba(255, 0, 0, 255));
    EXPECT_EQ(at(4, 5), qRgba(255, 255, 255, 255));
    EXPECT_EQ(at(22, 2), qRgba(255, 0, 0, 255));
    EXPECT_EQ(at(25, 3), qRgba(0, 255, 0, 255));
    EXPECT_EQ(at(35, 11), qRgba(255, 0, 0, 255));
}

// A GL surface has no pixels in memory to lend, so peeking fails and leaves the pixmap empty.
TEST_F(GlSurface, PeekingPixelsIsRefused) {
    sk_pixmap_t* pixmap = sk_pixmap_new();
    EXPECT_FALSE(sk_surface_peek_pixels(surface_, pixmap));
    EXPECT_EQ(sk_pixmap_get_pixels(pixmap), nullptr);
    sk_pixmap_destructor(pixmap);
}

TEST_F(GlSurface, AnotherContextOrNoneDrawsNothing) {
    sk_canvas_t* canvas = sk_surface_get_canvas(surface_);
    // With other_ current, the draws and the flush must not reach the framebuffer that context_
    // owns.
    ASSERT_TRUE(other_.makeCurrent(&offscreen_));
    sk_canvas_clear(canvas, 0xFFFFFFFF);
    drawScene(canvas);
    gr_context_flush(gpu_);
    // Now no context is current at all, and the same draws must again write nothing.
    context_.doneCurrent();
    other_.doneCurrent();
    sk_canvas_clear(canvas, 0xFFFFFFFF);
    drawScene(canvas);
    gr_context_flush(gpu_);
    // framebuffer() makes context_ current once more; that is why the green clear after it does
    // reach the object.
    const QImage gl = framebuffer();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(gl.pixel(x, y), 0u) << x << ", " << y;
    // Drawing resumes once the context is current again.
    sk_canvas_clear(canvas, 0xFF00FF00);
    gr_context_flush(gpu_);
    EXPECT_EQ(framebuffer().pixel(0, 0), qRgba(0, 255, 0, 255));
}

// Unreffing the surface before the context releases both; a context keeps no
// dangling pointer to a released surface.
TEST_F(GlSurface, ReleasedSurfaceLeavesTheContextUsable) {
    // The clear is still pending when the surface is released. The flush after the release must
    // still write it and must not touch the freed surface.
    sk_canvas_clear(sk_surface_get_canvas(surface_), 0xFFFFFFFF);
    sk_surface_unref(surface_);
    surface_ = nullptr;
    gr_context_flush(gpu_);
    EXPECT_EQ(framebuffer().pixel(kW - 1, kH - 1), qRgba(255, 255, 255, 255));
}

} // namespace
