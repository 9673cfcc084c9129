// Release order of a GL surface: the surface, then its context, then the
// render target it was made on.
#include "SkiaSurface.h"

SkiaGLSurface::~SkiaGLSurface() {
    // Each member is released only when set, since any of them may be null.
    if (skSurface) sk_surface_unref(skSurface);
    if (grContext) gr_context_unref(grContext);
    if (renderTarget) gr_backendrendertarget_delete(renderTarget);
}

void SkiaGLSurface::flush() {
    // Submits the drawing queued on the GPU context; without a context there is nothing to submit.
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

SkiaGLSurface* makeGLSurface(uint32_t fbo, int width, int height, int samples, int stencil) {
    static const uint32_t rgba8 = 0x8058; // GL_RGBA8
    auto* surface = new SkiaGLSurface;
    const gr_glinterface_t* iface = gr_glinterface_create_native_interface();
    surface->grContext = gr_context_make_gl(iface);
    // The interface is released as soon as the context has been made from it; the surface keeps
    // only the context.
    gr_glinterface_unref(iface);
    const gr_gl_framebufferinfo_t info{fbo, rgba8};
    surface->renderTarget = gr_backendrendertarget_new_gl(width, height, samples, stencil, &info);
    // Bottom-left origin because an OpenGL framebuffer's first row is its bottom one; Skia flips
    // its drawing to match.
    surface->skSurface = sk_surface_new_backend_render_target(
        surface->grContext, surface->renderTarget, GR_SURFACE_ORIGIN_BOTTOM_LEFT,
        SK_COLORTYPE_RGBA_8888, nullptr, nullptr);
    return surface;
}
