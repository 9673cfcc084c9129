/* Surfaces: raster ones over a zeroed buffer of their own, and the release
 * and pixel access shared with GL ones (made in sk_gl.cpp). */
#include "sk_gl.h"

#include <new>

extern "C" {

sk_surface_t* sk_surface_new_raster(const sk_imageinfo_t* info, size_t row_bytes,
                                    const sk_surfaceprops_t*) {
    sk_layout l;
    if (!sk_layout_check(info, row_bytes, &l)) return nullptr;
    // Each early return below lets the unique_ptr delete the partly built surface, with its buffer
    // freed through the shared pointer.
    std::unique_ptr<sk_surface_t> surface(new (std::nothrow) sk_surface_t);
    if (!surface) return nullptr;
    surface->layout = l;
    surface->canvas.pixels = sk_pixel_buffer_new(l.buffer_bytes);
    if (!surface->canvas.pixels) return nullptr;
    try {
        surface->canvas.raster =
            QImage(surface->canvas.pixels.get(), l.width, l.height, int(l.row_bytes), l.format);
    } catch (...) {
        return nullptr;
    }
    // A null QImage means Qt would not make an image of these dimensions, so no surface is
    // returned.
    if (surface->canvas.raster.isNull()) return nullptr;
    surface->canvas.surface = surface.get();
    return surface.release();
}

sk_canvas_t* sk_surface_get_canvas(sk_surface_t* surface) {
    return surface ? &surface->canvas : nullptr;
}

bool sk_surface_peek_pixels(sk_surface_t* surface, sk_pixmap_t* pixmap) {
    if (!surface || !pixmap || surface->gl) return false;
    // Only raster surfaces have readable pixels; ending the painter first puts every draw so far
    // into the buffer. The pixmap points into the surface's buffer, so it is usable only while the
    // surface lives.
    sk_canvas_finish(&surface->canvas);
    const QImage& raster = surface->canvas.raster;
    pixmap->pixels = raster.constBits();
    pixmap->info = sk_layout_info(raster);
    pixmap->row_bytes = surface->layout.row_bytes;
    return true;
}

void sk_surface_unref(sk_surface_t* surface) {
    if (!surface) return;
    // The painter is ended while its device still exists, and the GL target leaves its context's
    // list before the surface that list points to is freed.
    sk_canvas_finish(&surface->canvas);
    if (surface->gl) sk_gl_target_release(surface->gl.get(), surface);
    delete surface;
}

} // extern "C"
