/* OpenGL interface, GPU contexts, render targets and GL surfaces. */
#include "sk_gl.h"

#include <QOpenGLFunctions>
#include <QSurface>

#include <algorithm>
#include <new>

// Qt's GL paint engine calls this each time it makes the device its active target, so painting
// goes into the caller's framebuffer and not whatever is bound then; with no current context
// nothing is bound.
void SkFramebufferDevice::ensureActiveTarget() {
    if (QOpenGLContext* current = QOpenGLContext::currentContext())
        current->functions()->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

QPaintDevice* sk_gl_target_device(sk_gl_target* gl) {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    // A QPointer that went null when its context was destroyed never equals a live current
    // context, so a dead context also gives NULL.
    if (!current || current != gl->context->context) return nullptr;
    return gl->device.get();
}

void sk_gl_target_end(sk_gl_target* gl, std::unique_ptr<QPainter>& painter) {
    QOpenGLContext* ours = gl->context->context;
    // Releasing rather than resetting keeps QPainter's destructor, which ends an active painter,
    // from running.
    if (!ours) {
        (void)painter.release();
        return;
    }
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    // Captured before any switch so that the caller's context and surface can be put back
    // afterwards.
    QSurface* previous_surface = previous ? previous->surface() : nullptr;
    // When another context or none is current, ours is made current on its own surface; if it has
    // no surface or that fails, the painter is abandoned in the same way.
    if (previous != ours && !(ours->surface() && ours->makeCurrent(ours->surface()))) {
        (void)painter.release();
        return;
    }
    painter->end();
    painter.reset();
    // Puts back the caller's binding; when nothing was current before, ours is released, so the
    // call leaves the current context as it found it.
    if (previous != ours) {
        if (previous && previous_surface)
            previous->makeCurrent(previous_surface);
        else
            ours->doneCurrent();
    }
}

void sk_gl_target_release(sk_gl_target* gl, sk_surface_t* owner) {
    auto& list = gl->context->surfaces;
    // Removes this surface so gr_context_flush stops finishing its canvas, then drops the
    // reference taken when the surface was made; the context may be deleted here.
    list.erase(std::remove(list.begin(), list.end(), owner), list.end());
    gr_context_unref(gl->context);
    gl->context = nullptr;
}

extern "C" {

// Records whichever QOpenGLContext is current on this thread; NULL when none is or when memory
// runs out.
const gr_glinterface_t* gr_glinterface_create_native_interface(void) {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (!current) return nullptr;
    auto* iface = new (std::nothrow) gr_glinterface_t;
    if (iface) iface->context = current;
    return iface;
}

void gr_glinterface_unref(const gr_glinterface_t* iface) {
    delete iface;
}

gr_context_t* gr_context_make_gl(const gr_glinterface_t* iface) {
    if (!iface || !iface->context) return nullptr;
    auto* context = new (std::nothrow) gr_context_t;
    if (context) context->context = iface->context;
    return context;
}

void gr_context_flush(gr_context_t* context) {
    if (!context) return;
    // Ends each live surface's painter first, so its queued drawing is submitted, before glFlush,
    // which runs only while this context is current.
    for (sk_surface_t* surface : context->surfaces)
        sk_canvas_finish(&surface->canvas);
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (current && current == context->context) current->functions()->glFlush();
}

void gr_context_unref(gr_context_t* context) {
    // fetch_sub returns the old count, so 1 means this was the last reference; acq_rel makes the
    // other holders' writes visible before the delete.
    if (context && context->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete context;
}

gr_backendrendertarget_t* gr_backendrendertarget_new_gl(int width, int height, int samples,
                                                        int stencil_bits,
                                                        const gr_gl_framebufferinfo_t* info) {
    if (!info || width <= 0 || height <= 0) return nullptr;
    auto* target = new (std::nothrow) gr_backendrendertarget_t;
    if (!target) return nullptr;
    target->width = width;
    target->height = height;
    // Sample counts below 1, 0 included, are stored as 1.
    target->samples = std::max(samples, 1);
    target->stencil_bits = stencil_bits;
    target->info = *info;
    return target;
}

void gr_backendrendertarget_delete(gr_backendrendertarget_t* target) {
    delete target;
}

sk_surface_t* sk_surface_new_backend_render_target(gr_context_t* context,
                                                   const gr_backendrendertarget_t* target,
                                                   int32_t origin, int32_t colortype,
                                                   sk_colorspace_t*, const sk_surfaceprops_t*) {
    if (!context || !context->context || !target || origin != GR_SURFACE_ORIGIN_BOTTOM_LEFT ||
        colortype != SK_COLORTYPE_RGBA_8888)
        return nullptr;
    std::unique_ptr<sk_surface_t> surface(new (std::nothrow) sk_surface_t);
    if (!surface) return nullptr;
    try {
        // Everything that can throw runs before the reference is taken, so a failure leaves the
        // context's count and surface list unchanged and the unique_ptr frees the surface.
        surface->gl = std::make_unique<sk_gl_target>();
        surface->gl->target = *target;
        surface->gl->device = std::make_unique<SkFramebufferDevice>(
            QSize(target->width, target->height), target->info.framebuffer);
        context->surfaces.push_back(surface.get());
    } catch (...) {
        return nullptr;
    }
    context->refs.fetch_add(1, std::memory_order_relaxed);
    surface->gl->context = context;
    surface->canvas.gl = surface->gl.get();
    // Setting surface makes this a surface canvas: sk_canvas_destroy then refuses it, and clears
    // start recording frames.
    surface->canvas.surface = surface.get();
    return surface.release();
}

} // extern "C"
