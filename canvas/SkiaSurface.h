// The drawing surface a canvas window owns: one Skia surface as large as the
// window in device pixels, made anew at every resize (canvas windows).
//
// canvas() belongs to the surface: nobody releases it, and it is valid while
// the surface lives; null when the surface could not be made. Every member
// may be null (nothing is checked when a surface is made); the destructor
// releases what is set. GUI thread only.
#pragma once

#include "sk_api.h"

class SkiaSurface {
  public:
    virtual ~SkiaSurface() = default;
    // Finishes the frame's drawing.
    virtual void flush() = 0;
    virtual sk_canvas_t* canvas() = 0;
};

// Draws through the OpenGL backend straight into a window's framebuffer;
// owns its GPU context, made for it alone.
class SkiaGLSurface : public SkiaSurface {
  public:
    ~SkiaGLSurface() override;
    void flush() override;
    sk_canvas_t* canvas() override;

    sk_surface_t* skSurface = nullptr;
    gr_backendrendertarget_t* renderTarget = nullptr;
    gr_context_t* grContext = nullptr;
};

// A surface drawing into the framebuffer `fbo` of the OpenGL context current
// on this thread, `width` x `height` device pixels, with the framebuffer's
// sample count and stencil size; its members are null where they could not
// be made.
SkiaGLSurface* makeGLSurface(uint32_t fbo, int width, int height, int samples, int stencil);

// Draws into CPU memory, which the window blits.
class SkiaRasterSurface : public SkiaSurface {
  public:
    explicit SkiaRasterSurface(sk_surface_t* surface) : skSurface(surface) {}
    ~SkiaRasterSurface() override;
    void flush() override {}
    sk_canvas_t* canvas() override;

    sk_surface_t* skSurface;
};
