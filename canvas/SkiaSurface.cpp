// Release order of a GL surface: the surface, then its context, then the
// render target it was made on.
#include "SkiaSurface.h"

SkiaGLSurface::~SkiaGLSurface() {
    if (skSurface) sk_surface_unref(skSurface);
    if (grContext) gr_context_unref(grContext);
    if (renderTarget) gr_backendrendertarget_delete(renderTarget);
}

void SkiaGLSurface::flush() {
    if (grContext) gr_context_flush(grContext);
}

sk_canvas_t* SkiaGLSurface::canvas() {
    return skSurface ? sk_surface_get_canvas(skSurface) : nullptr;
}

SkiaRasterSurface::~SkiaRasterSurface() {
    if (skSurface) sk_surface_unref(skSurface);
}

sk_canvas_t* SkiaRasterSurface::canvas() {
    return skSurface ? sk_surface_get_canvas(skSurface) : nullptr;
}
