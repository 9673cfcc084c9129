// Surfaces and frames of the OpenGL canvas; its operations share the C
// interface's code.
#include "OMCanvasGL.h"

#include "SkiaSurface.h"
#include "canvas_body.h"
#include "canvas_events.h"
#include "canvas_frame.h"
#include "canvas_registry.h"
#include "sk_bridge.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

// NoPartialUpdate makes each frame redraw the whole window; the two callbacks are stored for
// drawing and for event reports.
OMCanvasGL::OMCanvasGL(om_canvas_draw_cb draw, om_canvas_event_cb event)
    : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate, nullptr), drawCallback(draw),
      eventCallback(event) {}

// The context is made current only if a surface exists and the window has a context, since
// context() stays null until the window has been initialized.
OMCanvasGL::~OMCanvasGL() {
    // The surface's drawing state belongs to this window's OpenGL context.
    if (surface && context()) makeCurrent();
    delete surface;
}

// Every filtered event is reported, together with the focus flag, and false lets Qt deliver it as
// usual.
bool OMCanvasGL::eventFilter(QObject*, QEvent* event) {
    canvasReportEvent(this, eventCallback, focused, event);
    return false;
}

// Each operation passes this window as the handle to the C function of the same name and returns
// its result.
bool OMCanvasGL::pause() {
    return om_canvas_pause(this);
}
bool OMCanvasGL::resume() {
    return om_canvas_resume(this);
}
bool OMCanvasGL::hide() {
    return om_canvas_hide(this);
}
bool OMCanvasGL::show() {
    return om_canvas_show(this);
}
bool OMCanvasGL::freeze() {
    return om_canvas_freeze(this);
}
bool OMCanvasGL::setFullscreen(bool value) {
    return om_canvas_set_fullscreen(this, value);
}
bool OMCanvasGL::setDraggable(bool value) {
    return om_canvas_set_draggable(this, value);
}
bool OMCanvasGL::setPanel(bool value) {
    return om_canvas_set_panel(this, value);
}
bool OMCanvasGL::setCursorVisible(bool value) {
    return om_canvas_set_cursor_visible(this, value);
}
bool OMCanvasGL::setBlocksMouse(bool value) {
    return om_canvas_set_blocks_mouse(this, value);
}
bool OMCanvasGL::setAllowsCapture(bool value) {
    return om_canvas_set_allows_capture(this, value);
}
bool OMCanvasGL::setFocused(bool value) {
    return om_canvas_set_focused(this, value);
}
bool OMCanvasGL::getRect(double out[4]) {
    return om_canvas_rect_get(this, out);
}
bool OMCanvasGL::setRect(const double rect[4]) {
    return om_canvas_rect_set(this, rect);
}
bool OMCanvasGL::moveTo(float x, float y) {
    return om_canvas_move(this, x, y);
}
bool OMCanvasGL::resizeTo(float width, float height) {
    return om_canvas_resize(this, width, height);
}
void OMCanvasGL::dispose() {
    CanvasBody::dispose(*this);
}

// The slots hand this window to CanvasBody's shared code, one slot per operation.
void OMCanvasGL::pauseSlot() {
    CanvasBody::pause(*this);
}
void OMCanvasGL::resumeSlot() {
    CanvasBody::resume(*this);
}
void OMCanvasGL::freezeSlot() {
    CanvasBody::freeze(*this);
}
void OMCanvasGL::showSlot() {
    CanvasBody::show(*this);
}
void OMCanvasGL::hideSlot() {
    CanvasBody::hide(*this);
}
void OMCanvasGL::setFullscreenSlot(bool value) {
    CanvasBody::setFullscreen(*this, value);
}
void OMCanvasGL::setDraggableSlot(bool value) {
    CanvasBody::setDraggable(*this, value);
}
void OMCanvasGL::setPanelSlot(bool value) {
    CanvasBody::setPanel(*this, value);
}
void OMCanvasGL::setCursorVisibleSlot(bool value) {
    CanvasBody::setCursorVisible(*this, value);
}
void OMCanvasGL::setBlocksMouseSlot(bool value) {
    CanvasBody::setBlocksMouse(*this, value);
}
void OMCanvasGL::setAllowsCaptureSlot(bool value) {
    CanvasBody::setAllowsCapture(*this, value);
}
void OMCanvasGL::setFocusedSlot(bool value) {
    CanvasBody::setFocused(*this, value);
}

// Each swapped frame asks for the next one, so drawing follows the buffer swaps until paused is
// set.
void OMCanvasGL::startPacing() {
    connect(this, &QOpenGLWindow::frameSwapped, this, [this] { onFrameSwapped(); });
}

QSize OMCanvasGL::largestDeviceSize() {
    return openGLLargest;
}

// While paused no update is requested, so no further frame is drawn.
void OMCanvasGL::onFrameSwapped() {
    if (!paused) update();
}

// CanvasBody hears of the show before QOpenGLWindow handles the event.
void OMCanvasGL::showEvent(QShowEvent* event) {
    CanvasBody::shown(*this);
    QOpenGLWindow::showEvent(event);
}

// A new surface, with a GPU context of its own, over the default
// framebuffer at the new size in device pixels; the old one goes after.
void OMCanvasGL::resizeGL(int width, int height) {
    // The context must be current both to build the new surface and to delete the old one, whose
    // drawing state lives in it.
    makeCurrent();
    SkiaSurface* old = surface;
    const GLuint fbo = defaultFramebufferObject();
    const QSurfaceFormat fmt = format();
    const double ratio = devicePixelRatio();
    surface =
        makeGLSurface(fbo, canvas_device_pixels(width, ratio), canvas_device_pixels(height, ratio),
                      fmt.samples(), fmt.stencilBufferSize());
    delete old;
    // Shaped, it is exposed only where its last frame showed pixels.
    if (shape.isShaped()) update();
}

// A frame without a surface still sets the viewport, and clears the
// framebuffer: without partial updates its content would be undefined.
void OMCanvasGL::paintGL() {
    // The viewport is sized the same way as the surface in resizeGL, from geometry and the device
    // pixel ratio.
    const QRect g = geometry();
    const double ratio = devicePixelRatio();
    QOpenGLFunctions* gl = context()->functions();
    const int width = canvas_device_pixels(g.width(), ratio);
    const int height = canvas_device_pixels(g.height(), ratio);
    gl->glViewport(0, 0, width, height);
    sk_canvas_t* canvas = surface ? surface->canvas() : nullptr;
    // Without a canvas the frame is cleared to transparent and an empty shown region is reported.
    if (!canvas) {
        gl->glClearColor(0, 0, 0, 0);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        shape.afterFrame(this, false, [] { return QRegion(); });
        return;
    }
    // The flush sends the drawing to the framebuffer before the shown region is read back from it.
    canvasDrawFrame(this, canvas, panel, drawCallback, g, ratio);
    surface->flush();
    // The shown region is passed as a callable rather than a value, leaving to afterFrame whether
    // it gets computed, together with whether the canvas repeats its last frame.
    shape.afterFrame(this, sk_canvas_repeats_frame(canvas), [&] {
        return canvasFramebufferShown(defaultFramebufferObject(), width, height, ratio,
                                      shape.scratch());
    });
}
