/* Canvases: a QPainter opened at the first draw, the canvas's own matrix,
 * clears that ignore it and image draws with nearest-pixel sampling. */
#include "sk_gl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

QPainter* sk_canvas_painter(sk_canvas_t* canvas) {
    QPaintDevice* device = canvas->gl ? sk_gl_target_device(canvas->gl) : &canvas->raster;
    if (!device) return nullptr;
    if (!canvas->painter) {
        std::unique_ptr<QPainter> painter(new (std::nothrow) QPainter);
        if (!painter || !painter->begin(device)) return nullptr;
        canvas->painter = std::move(painter);
    }
    // Setting a transform makes the engine recompute its state: only on change.
    if (canvas->painter->transform() != canvas->matrix)
        canvas->painter->setTransform(canvas->matrix);
    return canvas->painter.get();
}

void sk_canvas_finish(sk_canvas_t* canvas) {
    if (!canvas->painter) return;
    if (canvas->gl) {
        sk_gl_target_end(canvas->gl, canvas->painter);
    } else {
        canvas->painter->end();
        canvas->painter.reset();
    }
}

namespace {

// round(c * a / 255) for bytes, the premultiplication every clear uses.
uint32_t premultiply(uint32_t c, uint32_t a) {
    const uint32_t p = c * a + 128;
    return (p + (p >> 8)) >> 8;
}

// Raster targets are filled in place with the stored bytes themselves:
// exact, and no blending path. QImage::fill writes width pixels per row and
// leaves the rest of each row alone.
void clear_raster(QImage& target, sk_color_t color) {
    const uint32_t a = color >> 24;
    if (target.format() == QImage::Format_Alpha8) {
        target.fill(a);
        return;
    }
    const uint8_t bytes[4] = {uint8_t(premultiply((color >> 16) & 0xFF, a)),
                              uint8_t(premultiply((color >> 8) & 0xFF, a)),
                              uint8_t(premultiply(color & 0xFF, a)), uint8_t(a)};
    uint32_t pixel;
    std::memcpy(&pixel, bytes, 4);
    target.fill(pixel);
}

bool finite(float a, float b) {
    return std::isfinite(a) && std::isfinite(b);
}

constexpr size_t kRecordedCalls = 4096;

// A new frame begins at a clear (surface canvases only: a bitmap's canvas
// keeps nothing).
void startFrame(sk_canvas_t* canvas, sk_color_t color, bool cleared) {
    if (!canvas->surface) return;
    std::swap(canvas->frame, canvas->previous_frame);
    canvas->frame.known = cleared;
    canvas->frame.color = color;
    canvas->frame.draws.clear();
}

// Notes a drawing call of a surface's canvas that has drawn.
void record(sk_canvas_t* canvas, const sk_image_t* image, const std::array<float, 4>& src,
            const std::array<float, 4>& dst) {
    sk_frame_record& frame = canvas->frame;
    if (!canvas->surface || !frame.known) return;
    if (frame.draws.size() >= kRecordedCalls) {
        frame.known = false;
        frame.draws.clear();
        return;
    }
    try {
        frame.draws.push_back(sk_draw_record{image->serial, canvas->matrix, src, dst});
    } catch (...) {
        frame.known = false;
        frame.draws.clear();
    }
}

} // namespace

bool sk_canvas_repeats_frame(const sk_canvas_t* canvas) {
    return canvas && canvas->frame == canvas->previous_frame;
}

extern "C" {

void sk_canvas_clear(sk_canvas_t* canvas, sk_color_t color) {
    if (!canvas) return;
    if (!canvas->gl) {
        clear_raster(canvas->raster, color);
        startFrame(canvas, color, true);
        return;
    }
    // Painting allocates inside Qt; without memory the call does nothing.
    try {
        QPainter* painter = sk_canvas_painter(canvas);
        startFrame(canvas, color, painter != nullptr);
        if (!painter) return;
        painter->save();
        painter->resetTransform();
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        const QPaintDevice* device = painter->device();
        painter->fillRect(QRect(0, 0, device->width(), device->height()), QColor::fromRgba(color));
        painter->restore();
    } catch (...) {
        canvas->frame.known = false;
    }
}

void sk_canvas_reset_matrix(sk_canvas_t* canvas) {
    if (canvas) canvas->matrix.reset();
}

void sk_canvas_scale(sk_canvas_t* canvas, float sx, float sy) {
    if (canvas && finite(sx, sy)) canvas->matrix.scale(sx, sy);
}

void sk_canvas_translate(sk_canvas_t* canvas, float dx, float dy) {
    if (canvas && finite(dx, dy)) canvas->matrix.translate(dx, dy);
}

sk_canvas_t* sk_canvas_new_from_bitmap(const sk_bitmap_t* bitmap) {
    if (!bitmap || !bitmap->pixels) return nullptr;
    auto* canvas = new (std::nothrow) sk_canvas_t;
    if (!canvas) return nullptr;
    const sk_layout& l = bitmap->layout;
    canvas->pixels = bitmap->pixels;
    try {
        canvas->raster =
            QImage(canvas->pixels.get(), l.width, l.height, int(l.row_bytes), l.format);
    } catch (...) {
    }
    if (canvas->raster.isNull()) {
        delete canvas;
        return nullptr;
    }
    return canvas;
}

void sk_canvas_destroy(sk_canvas_t* canvas) {
    if (!canvas || canvas->surface) return;
    sk_canvas_finish(canvas);
    delete canvas;
}

void sk_canvas_draw_image(sk_canvas_t* canvas, const sk_image_t* image, float x, float y,
                          const sk_paint_t*) {
    if (!canvas || !image || !finite(x, y)) return;
    try {
        QPainter* painter = sk_canvas_painter(canvas);
        if (!painter) {
            canvas->frame.known = false;
            return;
        }
        painter->drawImage(QPointF(x, y), image->pixels);
    } catch (...) {
        canvas->frame.known = false;
        return;
    }
    record(canvas, image, {0, 0, float(image->pixels.width()), float(image->pixels.height())},
           {x, y, 0, 0});
}

void sk_canvas_draw_image_rect(sk_canvas_t* canvas, const sk_image_t* image, const sk_rect_t* src,
                               const sk_rect_t* dst, const sk_paint_t*) {
    if (!canvas || !image || !src || !dst) return;
    if (!finite(src->left, src->top) || !finite(src->right, src->bottom) ||
        !finite(dst->left, dst->top) || !finite(dst->right, dst->bottom))
        return;
    const QRectF from(QPointF(src->left, src->top), QPointF(src->right, src->bottom));
    const QRectF to(QPointF(dst->left, dst->top), QPointF(dst->right, dst->bottom));
    if (!(from.width() > 0 && from.height() > 0 && to.width() > 0 && to.height() > 0)) return;
    // Only the part of the source inside the image is read; it lands on the
    // matching part of the destination.
    const QRectF inside = from.intersected(QRectF(image->pixels.rect()));
    if (!(inside.width() > 0 && inside.height() > 0)) return;
    const double sx = to.width() / from.width(), sy = to.height() / from.height();
    const QRectF target(to.left() + (inside.left() - from.left()) * sx,
                        to.top() + (inside.top() - from.top()) * sy, inside.width() * sx,
                        inside.height() * sy);
    try {
        QPainter* painter = sk_canvas_painter(canvas);
        if (!painter) {
            canvas->frame.known = false;
            return;
        }
        painter->drawImage(target, image->pixels, inside);
    } catch (...) {
        canvas->frame.known = false;
        return;
    }
    record(canvas, image, {src->left, src->top, src->right, src->bottom},
           {dst->left, dst->top, dst->right, dst->bottom});
}

void sk_canvas_flush(sk_canvas_t* canvas) {
    if (canvas) sk_canvas_finish(canvas);
}

} // extern "C"
