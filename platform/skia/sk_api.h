/* sk_api.h - the 2-D drawing calls the scripts and the canvases use.
 *
 * A small, closed set of drawing calls under the names the scripts import:
 * raster and OpenGL surfaces, canvases with a scale/translate matrix that
 * clear and draw images, pixmaps that show a surface's pixels, immutable
 * images and bitmaps. There is no paint, path or text drawing. The engine
 * underneath is Qt's QPainter: on a QImage over our own buffer for raster
 * targets, on a QOpenGLPaintDevice bound to the caller's framebuffer for GL.
 *
 * Pixel formats: colour type SK_COLORTYPE_RGBA_8888 (4 bytes per pixel in the
 * order R, G, B, A) or SK_COLORTYPE_ALPHA_8 (1 byte per pixel), both with
 * alpha type SK_ALPHATYPE_PREMUL; any other pair is refused. Colours passed
 * to calls are 32-bit ARGB, not premultiplied (0x80FF0000 is half-opaque
 * red, stored as the bytes 80 00 00 80). Colour space and surface property
 * pointers are accepted and ignored (callers pass NULL).
 *
 * Failure values: every call checks its handles and records. A NULL handle
 * or record, an unsupported colour or alpha type, a negative size, row bytes
 * below width x bytes per pixel (or not a multiple of it), or a pixel buffer
 * of more than 2^31 - 1 bytes gives the call's failure value (NULL, false, 0)
 * or does nothing. Sizes are computed in 64 bits.
 *
 * Handles are checked for NULL only, never looked up: releasing an object
 * past its last reference (sk_image_unref, sk_surface_unref,
 * gr_context_unref or gr_glinterface_unref once more than it was made or
 * kept; sk_canvas_destroy, sk_bitmap_destructor, sk_pixmap_destructor or
 * gr_backendrendertarget_delete a second time), or using a handle after
 * that, is the caller's fault, as with free(): it corrupts memory or ends
 * the process. A surface's canvas lives as long as the surface; the one an
 * overlay's draw callback is handed, only during the call (om_canvas.h).
 *
 * Threads: images are immutable and reference-counted atomically; they may be
 * made, drawn and released on any thread at once. Raster surfaces, canvases,
 * bitmaps and pixmaps may be used on any thread, one thread at a time per
 * object. GL objects belong to the thread of their OpenGL context (the GUI
 * thread); a GL draw made while another context (or none) is current does
 * nothing.
 */
#ifndef SK_API_H
#define SK_API_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "ormix_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sk_canvas_t sk_canvas_t;
typedef struct sk_surface_t sk_surface_t;
typedef struct sk_image_t sk_image_t;
typedef struct sk_bitmap_t sk_bitmap_t;
typedef struct sk_pixmap_t sk_pixmap_t;
typedef struct sk_paint_t sk_paint_t;
typedef struct sk_colorspace_t sk_colorspace_t;
typedef struct sk_surfaceprops_t sk_surfaceprops_t;
typedef struct gr_glinterface_t gr_glinterface_t;
typedef struct gr_context_t gr_context_t;
typedef struct gr_backendrendertarget_t gr_backendrendertarget_t;

typedef uint32_t sk_color_t; /* ARGB, not premultiplied */

enum {
    SK_COLORTYPE_ALPHA_8 = 1,
    SK_COLORTYPE_RGBA_8888 = 4,
};
enum {
    SK_ALPHATYPE_PREMUL = 2,
};
enum {
    GR_SURFACE_ORIGIN_BOTTOM_LEFT = 1,
};

/* An image description: 24 bytes on 64-bit targets. */
typedef struct sk_imageinfo_t {
    sk_colorspace_t* colorspace; /*  0: ignored */
    int32_t width;               /*  8 */
    int32_t height;              /* 12 */
    int32_t colortype;           /* 16: SK_COLORTYPE_* */
    int32_t alphatype;           /* 20: SK_ALPHATYPE_PREMUL */
} sk_imageinfo_t;

/* A rectangle: left and top inclusive, right and bottom exclusive. */
typedef struct sk_rect_t {
    float left;   /*  0 */
    float top;    /*  4 */
    float right;  /*  8 */
    float bottom; /* 12 */
} sk_rect_t;

/* An OpenGL framebuffer to draw into. */
typedef struct gr_gl_framebufferinfo_t {
    uint32_t framebuffer; /* 0: framebuffer object name, 0 for the default one */
    uint32_t format;      /* 4: its internal format, e.g. GL_RGBA8 (0x8058); not checked */
} gr_gl_framebufferinfo_t;

#ifdef __cplusplus
#define SK_API_ASSERT static_assert
#else
#define SK_API_ASSERT _Static_assert
#endif
SK_API_ASSERT(sizeof(void*) != 8 || sizeof(sk_imageinfo_t) == 24, "image description layout");
SK_API_ASSERT(offsetof(sk_imageinfo_t, width) == sizeof(void*), "image description layout");
SK_API_ASSERT(offsetof(sk_imageinfo_t, height) == sizeof(void*) + 4, "image description layout");
SK_API_ASSERT(offsetof(sk_imageinfo_t, colortype) == sizeof(void*) + 8, "image description layout");
SK_API_ASSERT(offsetof(sk_imageinfo_t, alphatype) == sizeof(void*) + 12,
              "image description layout");
SK_API_ASSERT(sizeof(sk_rect_t) == 16, "rectangle layout");
SK_API_ASSERT(offsetof(sk_rect_t, top) == 4 && offsetof(sk_rect_t, right) == 8 &&
                  offsetof(sk_rect_t, bottom) == 12,
              "rectangle layout");
SK_API_ASSERT(sizeof(gr_gl_framebufferinfo_t) == 8 &&
                  offsetof(gr_gl_framebufferinfo_t, format) == 4,
              "framebuffer record layout");
#undef SK_API_ASSERT

/* ---- OpenGL ---------------------------------------------------------- */

/* The interface to the OpenGL context current on this thread; NULL when none
 * is. Release with gr_glinterface_unref. */
ORMIX_EXPORT const gr_glinterface_t* gr_glinterface_create_native_interface(void);
ORMIX_EXPORT void gr_glinterface_unref(const gr_glinterface_t* iface);

/* A GPU context over the interface's OpenGL context, holding one reference;
 * NULL when iface is NULL or its OpenGL context is gone. */
ORMIX_EXPORT gr_context_t* gr_context_make_gl(const gr_glinterface_t* iface);
/* Finishes the drawing of every surface of the context and flushes OpenGL
 * (when the context's OpenGL context is current). */
ORMIX_EXPORT void gr_context_flush(gr_context_t* context);
/* Drops the reference; surfaces made on the context keep it alive. */
ORMIX_EXPORT void gr_context_unref(gr_context_t* context);

/* A framebuffer of width x height pixels (both > 0) to draw into. samples of
 * 1 or less mean one sample; stencil bits are recorded only. NULL on a NULL
 * info or a size not above 0. Release with gr_backendrendertarget_delete. */
ORMIX_EXPORT gr_backendrendertarget_t*
gr_backendrendertarget_new_gl(int width, int height, int samples, int stencil_bits,
                              const gr_gl_framebufferinfo_t* info);
ORMIX_EXPORT void gr_backendrendertarget_delete(gr_backendrendertarget_t* target);

/* ---- Surfaces -------------------------------------------------------- */

/* A surface drawing into the target's framebuffer. Drawing coordinates are
 * top-left based; origin must be GR_SURFACE_ORIGIN_BOTTOM_LEFT and colortype
 * SK_COLORTYPE_RGBA_8888. The target's record is copied. NULL on failure. */
ORMIX_EXPORT sk_surface_t*
sk_surface_new_backend_render_target(gr_context_t* context, const gr_backendrendertarget_t* target,
                                     int32_t origin, int32_t colortype, sk_colorspace_t* colorspace,
                                     const sk_surfaceprops_t* props);

/* A raster surface over a zeroed buffer of its own, with exactly the given
 * row bytes. NULL on failure (bad description, no memory). */
ORMIX_EXPORT sk_surface_t* sk_surface_new_raster(const sk_imageinfo_t* info, size_t row_bytes,
                                                 const sk_surfaceprops_t* props);

/* The surface's canvas: the same pointer every time, owned by the surface
 * (sk_canvas_destroy ignores it). */
ORMIX_EXPORT sk_canvas_t* sk_surface_get_canvas(sk_surface_t* surface);

/* Raster surfaces: finishes pending drawing, points the pixmap at the pixels
 * in place (valid while the surface lives) and returns true. GL surfaces and
 * NULL arguments give false and leave the pixmap alone. */
ORMIX_EXPORT bool sk_surface_peek_pixels(sk_surface_t* surface, sk_pixmap_t* pixmap);

/* Finishes pending drawing and releases the surface and its canvas. */
ORMIX_EXPORT void sk_surface_unref(sk_surface_t* surface);

/* ---- Canvases -------------------------------------------------------- */

/* Every pixel becomes the colour (premultiplied), whatever the matrix. */
ORMIX_EXPORT void sk_canvas_clear(sk_canvas_t* canvas, sk_color_t color);

/* The matrix: reset makes it the identity; scale and translate are
 * pre-concatenated, so after reset, scale, translate a point is translated,
 * then scaled. Non-finite arguments are ignored. */
ORMIX_EXPORT void sk_canvas_reset_matrix(sk_canvas_t* canvas);
ORMIX_EXPORT void sk_canvas_scale(sk_canvas_t* canvas, float sx, float sy);
ORMIX_EXPORT void sk_canvas_translate(sk_canvas_t* canvas, float dx, float dy);

/* A canvas drawing into the bitmap's pixels (it keeps them alive, so it may
 * outlive the bitmap). NULL when the bitmap has no pixels. Release with
 * sk_canvas_destroy. */
ORMIX_EXPORT sk_canvas_t* sk_canvas_new_from_bitmap(const sk_bitmap_t* bitmap);
/* Finishes pending drawing and releases a canvas from sk_canvas_new_from_bitmap. */
ORMIX_EXPORT void sk_canvas_destroy(sk_canvas_t* canvas);

/* Draws the image with its top-left corner at (x, y) through the matrix:
 * source-over, nearest-pixel sampling. paint is ignored. */
ORMIX_EXPORT void sk_canvas_draw_image(sk_canvas_t* canvas, const sk_image_t* image, float x,
                                       float y, const sk_paint_t* paint);

/* Draws the source rectangle of the image into the destination rectangle
 * through the matrix: source-over, nearest-pixel sampling; a 1:1 mapping is
 * an exact copy. Only the part of the source inside the image is read, into
 * the matching part of the destination. Empty, reversed or non-finite
 * rectangles draw nothing. paint is ignored. */
ORMIX_EXPORT void sk_canvas_draw_image_rect(sk_canvas_t* canvas, const sk_image_t* image,
                                            const sk_rect_t* src, const sk_rect_t* dst,
                                            const sk_paint_t* paint);

/* Finishes pending drawing: afterwards the target's pixels are final. */
ORMIX_EXPORT void sk_canvas_flush(sk_canvas_t* canvas);

/* ---- Pixmaps --------------------------------------------------------- */

/* An empty pixmap (no pixels, zero description); release with
 * sk_pixmap_destructor. */
ORMIX_EXPORT sk_pixmap_t* sk_pixmap_new(void);
ORMIX_EXPORT void sk_pixmap_destructor(sk_pixmap_t* pixmap);
/* Address of the first pixel; NULL when empty. */
ORMIX_EXPORT const void* sk_pixmap_get_pixels(const sk_pixmap_t* pixmap);
/* Copies the pixmap's description into info. */
ORMIX_EXPORT void sk_pixmap_get_info(const sk_pixmap_t* pixmap, sk_imageinfo_t* info);
/* Bytes from one row to the next; 0 when empty. */
ORMIX_EXPORT size_t sk_pixmap_get_row_bytes(const sk_pixmap_t* pixmap);

/* ---- Images ---------------------------------------------------------- */

/* An image owning a copy of the pixels (row r at pixels + r * row_bytes).
 * NULL on a bad description, NULL pixels, an empty (0-pixel) size or no
 * memory. The caller owns one reference: release with sk_image_unref. */
ORMIX_EXPORT sk_image_t* sk_image_new_raster_copy(const sk_imageinfo_t* info, const void* pixels,
                                                  size_t row_bytes);

/* Copies the image's pixels from (src_x, src_y) into dst, converted to the
 * description (RGBA to alpha-only keeps the alpha; alpha-only to RGBA gives
 * black of that alpha). Only the part of the described rectangle that lies
 * inside the image is written. False when nothing could be copied. The
 * caching hint is ignored. */
ORMIX_EXPORT bool sk_image_read_pixels(const sk_image_t* image, const sk_imageinfo_t* dst_info,
                                       void* dst, size_t dst_row_bytes, int src_x, int src_y,
                                       int32_t caching_hint);

/* Size in pixels; 0 for NULL. */
ORMIX_EXPORT int sk_image_get_width(const sk_image_t* image);
ORMIX_EXPORT int sk_image_get_height(const sk_image_t* image);

/* An image holding a copy of the bitmap's pixels as they are now; it stays
 * valid after the bitmap is destroyed. NULL when the bitmap has no pixels. */
ORMIX_EXPORT sk_image_t* sk_image_new_from_bitmap(const sk_bitmap_t* bitmap);

/* Drops one reference; the last one frees the image. NULL does nothing. */
ORMIX_EXPORT void sk_image_unref(const sk_image_t* image);

/* ---- Bitmaps --------------------------------------------------------- */

/* An empty bitmap; release with sk_bitmap_destructor. */
ORMIX_EXPORT sk_bitmap_t* sk_bitmap_new(void);
ORMIX_EXPORT void sk_bitmap_destructor(sk_bitmap_t* bitmap);

/* Gives the bitmap zeroed pixels of the description with exactly row_bytes
 * per row (replacing any it had). False on a bad description or no memory;
 * the bitmap is then left without pixels. */
ORMIX_EXPORT bool sk_bitmap_try_alloc_pixels(sk_bitmap_t* bitmap, const sk_imageinfo_t* info,
                                             size_t row_bytes);

/* The pixels' address, and in *length (when not NULL) their byte length,
 * (height - 1) x row bytes + width x bytes per pixel. NULL and 0 without
 * pixels. */
ORMIX_EXPORT void* sk_bitmap_get_pixels(sk_bitmap_t* bitmap, size_t* length);

#ifdef __cplusplus
}
#endif

#endif
