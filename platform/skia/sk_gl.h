/* sk_gl.h - the OpenGL side of the drawing handles (internal).
 *
 * Everything here lives on the thread of its OpenGL context (the GUI
 * thread). A GPU context follows the QOpenGLContext that was current when
 * its interface was made; a surface on it draws through a QOpenGLPaintDevice
 * that binds the caller's framebuffer, and only while that context is
 * current.
 */
#ifndef SK_GL_H
#define SK_GL_H

#include <QOpenGLContext>
#include <QOpenGLPaintDevice>
#include <QPointer>

#include <atomic>
#include <memory>
#include <vector>

#include "sk_objects.h"

struct gr_glinterface_t {
    QPointer<QOpenGLContext> context; /* current at creation; cleared when destroyed */
};

struct gr_context_t {
    std::atomic<int> refs{1}; /* the caller's reference plus one per surface */
    QPointer<QOpenGLContext> context;
    std::vector<sk_surface_t*> surfaces; /* live surfaces made on this context */
};

struct gr_backendrendertarget_t {
    int width = 0;
    int height = 0;
    int samples = 1;
    int stencil_bits = 0;
    gr_gl_framebufferinfo_t info{};
};

/* A paint device that binds a given framebuffer whenever Qt's GL paint
 * engine makes it the active target. */
class SkFramebufferDevice : public QOpenGLPaintDevice {
  public:
    SkFramebufferDevice(const QSize& size, uint32_t framebuffer)
        : QOpenGLPaintDevice(size), framebuffer_(framebuffer) {}
    void ensureActiveTarget() override;

  private:
    uint32_t framebuffer_;
};

struct sk_gl_target {
    gr_context_t* context = nullptr; /* holds one reference */
    gr_backendrendertarget_t target;
    std::unique_ptr<SkFramebufferDevice> device;
};

/* The device to paint on; NULL unless the target's context is current. */
QPaintDevice* sk_gl_target_device(sk_gl_target* gl);

/* Ends an open painter of the target with its context current (made current
 * for the moment when another one is). When the context is gone the painter
 * is abandoned, never ended: ending it would reach freed GL state. */
void sk_gl_target_end(sk_gl_target* gl, std::unique_ptr<QPainter>& painter);

/* Detaches the target from its context (dropping the reference). */
void sk_gl_target_release(sk_gl_target* gl, sk_surface_t* owner);

#endif
