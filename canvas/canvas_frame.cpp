// A frame's drawing and the raster blit, shared by the windows.
#include "canvas_frame.h"

#include "canvas_shape.h"

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

void canvasDrawFrame(OMCanvas* handle, sk_canvas_t* canvas, bool panel, om_canvas_draw_cb draw,
                     const QRect& g, double ratio) {
    // A panel starts from opaque white, any other canvas from fully transparent pixels.
    sk_canvas_clear(canvas, panel ? 0xFFFFFFFFu : 0x00000000u);
    sk_canvas_reset_matrix(canvas);
    // Scale, then translate: a point p in global logical coordinates lands at ratio × (p − g).
    // Example: g.x = 100, ratio 2, x = 110 gives device pixel 20.
    sk_canvas_scale(canvas, float(ratio), float(ratio));
    sk_canvas_translate(canvas, -float(g.x()), -float(g.y()));
    if (draw) draw(handle, canvas, g.x(), g.y(), g.width(), g.height());
}

void canvasBlit(QPaintDevice* target, sk_surface_t* surface, double ratio) {
    sk_pixmap_t* pixmap = sk_pixmap_new();
    if (sk_surface_peek_pixels(surface, pixmap)) {
        sk_imageinfo_t info{};
        sk_pixmap_get_info(pixmap, &info);
        const QImage image(static_cast<const uchar*>(sk_pixmap_get_pixels(pixmap)), info.width,
                           info.height, int(sk_pixmap_get_row_bytes(pixmap)),
                           QImage::Format_RGBA8888_Premultiplied);
        QPainter painter(target);
        // Source replaces the window's pixels, alpha included, instead of blending the frame over
        // the last one.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // The image's device pixels fill the logical rectangle: 200 × 100 at ratio 2 covers 100 ×
        // 50.
        painter.drawImage(QRectF(0, 0, info.width / ratio, info.height / ratio), image,
                          QRectF(0, 0, info.width, info.height));
    }
    // The painter and image are gone by here, so the pixels they used are released last.
    sk_pixmap_destructor(pixmap);
}

QRegion canvasRasterShown(sk_surface_t* surface, double ratio) {
    QRegion shown;
    sk_pixmap_t* pixmap = sk_pixmap_new();
    if (sk_surface_peek_pixels(surface, pixmap)) {
        sk_imageinfo_t info{};
        sk_pixmap_get_info(pixmap, &info);
        shown = canvasAlphaRegion(static_cast<const unsigned char*>(sk_pixmap_get_pixels(pixmap)),
                                  4, info.width, info.height, sk_pixmap_get_row_bytes(pixmap),
                                  false, ratio);
    }
    sk_pixmap_destructor(pixmap);
    return shown;
}

QRegion canvasFramebufferShown(uint32_t fbo, int width, int height, double ratio,
                               std::vector<unsigned char>& scratch) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // No current context or no pixels gives an empty region.
    if (!context || width <= 0 || height <= 0) return QRegion();
    // The alpha channel alone: a quarter of the pixels' bytes to read back.
    scratch.resize(size_t(width) * size_t(height));
    QOpenGLFunctions* gl = context->functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // Rows of width bytes are packed: with the default alignment of 4, a width of 3 would be
    // padded to 4 bytes a row and overrun scratch.
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->glReadPixels(0, 0, width, height, GL_ALPHA, GL_UNSIGNED_BYTE, scratch.data());
    // OpenGL reads the bottom row first.
    return canvasAlphaRegion(scratch.data(), 1, width, height, size_t(width), true, ratio);
}
