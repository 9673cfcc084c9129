/* sk_objects.h - what the drawing handles of sk_api.h hold (internal).
 *
 * Images wrap an immutable QImage (RGBA 8888 premultiplied or Alpha8) with
 * an atomic reference count. Bitmaps own a zeroed pixel buffer that canvases
 * share, so a canvas may outlive its bitmap. Canvases own their QPainter,
 * opened at the first draw and ended by every call that must see the pixels
 * final, and keep their own matrix. Surfaces own exactly one canvas.
 */
#ifndef SK_OBJECTS_H
#define SK_OBJECTS_H

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "sk_api.h"
#include "sk_bridge.h"

/* A checked image description: what a QImage over a buffer needs. */
struct sk_layout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytes_per_pixel = 0;
    size_t row_bytes = 0;
    size_t buffer_bytes = 0; /* height x row bytes: what is allocated */
    size_t length = 0;       /* (height - 1) x row bytes + width x bytes per pixel */
    QImage::Format format = QImage::Format_Invalid;
};

/* Checks a description with its row bytes: a supported colour and alpha
 * type, width and height above 0, row bytes at least width x bytes per pixel
 * and a multiple of it, height x row bytes at most 2^31 - 1 (what a QImage
 * addresses). False when any of that fails or info is NULL. */
bool sk_layout_check(const sk_imageinfo_t* info, size_t row_bytes, sk_layout* out);

/* The description of a QImage format we draw with; colortype 0 for others. */
sk_imageinfo_t sk_layout_info(const QImage& image);

/* Pixels shared between a bitmap and the canvases drawing into it. */
using sk_pixel_buffer = std::shared_ptr<uint8_t>;

/* A zeroed buffer of n bytes; empty when memory runs out. */
sk_pixel_buffer sk_pixel_buffer_new(size_t n);

/* A number no other image of the process has had: what frames record of
 * the images they draw (a later image may reuse an address). */
uint64_t sk_image_next_serial();

struct sk_image_t {
    std::atomic<int> refs{1}; /* the caller's reference plus one per holder */
    QImage pixels;            /* never modified after construction */
    const uint64_t serial = sk_image_next_serial();
};

struct sk_bitmap_t {
    sk_layout layout;       /* valid while pixels is set */
    sk_pixel_buffer pixels; /* empty until sk_bitmap_try_alloc_pixels */
};

struct sk_pixmap_t {
    const void* pixels = nullptr;
    sk_imageinfo_t info{};
    size_t row_bytes = 0;
};

struct sk_gl_target; /* the GL side of a canvas, see sk_gl.h */

/* One drawing call of a frame, as it was made (rectangles as left, top,
 * right, bottom; compared exactly). */
struct sk_draw_record {
    uint64_t image = 0;
    QTransform matrix;
    std::array<float, 4> src{};
    std::array<float, 4> dst{};
    bool operator==(const sk_draw_record& o) const {
        return image == o.image && matrix == o.matrix && src == o.src && dst == o.dst;
    }
};

/* What a surface's canvas drew since a clear: kept for at most 4096 calls,
 * beyond which the frame is not known (`known` false). */
struct sk_frame_record {
    bool known = false; /* cleared, and every call since recorded */
    sk_color_t color = 0;
    std::vector<sk_draw_record> draws;
    bool operator==(const sk_frame_record& o) const {
        return known && o.known && color == o.color && draws == o.draws;
    }
};

struct sk_canvas_t {
    QImage raster;                     /* raster target over the pixels below, or null for GL */
    sk_pixel_buffer pixels;            /* keeps a raster target's buffer alive */
    sk_gl_target* gl = nullptr;        /* GL target, owned by the surface */
    sk_surface_t* surface = nullptr;   /* the owning surface; NULL for bitmap canvases */
    std::unique_ptr<QPainter> painter; /* open between the first draw and the next finish */
    QTransform matrix;
    sk_frame_record frame;          /* since the last clear (surface canvases) */
    sk_frame_record previous_frame; /* between the two clears before */
};

/* The open painter of the canvas with its matrix set, opening it when needed;
 * NULL when nothing can be drawn now (a GL target whose context is not
 * current, or a painter that would not start). */
QPainter* sk_canvas_painter(sk_canvas_t* canvas);

/* Ends the canvas's painter, if open: the target's pixels are then final. */
void sk_canvas_finish(sk_canvas_t* canvas);

struct sk_surface_t {
    sk_canvas_t canvas;
    sk_layout layout; /* raster surfaces */
    std::unique_ptr<sk_gl_target> gl;
};

#endif
