// Surfaces, frames and the blit of the raster canvas; its operations share
// the C interface's code.
#include "OMCanvasRaster.h"

#include "SkiaSurface.h"
#include "canvas_body.h"
#include "canvas_events.h"
#include "canvas_frame.h"
#include "canvas_limits.h"
#include "sk_bridge.h"

#include <QTimer>

OMCanvasRaster::OMCanvasRaster(om_canvas_draw_cb draw, om_canvas_event_cb event)
    : QRasterWindow(nullptr), drawCallback(draw), eventCallback(event) {}

OMCanvasRaster::~OMCanvasRaster() {
    delete surface;
}

// Reports the event and returns false, so the window still handles it; CanvasBody::setBlocksMouse
// installs this filter on the window itself only while it blocks the mouse.
bool OMCanvasRaster::eventFilter(QObject*, QEvent* event) {
    canvasReportEvent(this, eventCallback, focused, event);
    return false;
}

bool OMCanvasRaster::pause() {
    return om_canvas_pause(this);
}
bool OMCanvasRaster::resume() {
    return om_canvas_resume(this);
}
bool OMCanvasRaster::hide() {
    return om_canvas_hide(this);
}
bool OMCanvasRaster::show() {
    return om_canvas_show(this);
}
bool OMCanvasRaster::freeze() {
    return om_canvas_freeze(this);
}
bool OMCanvasRaster::setFullscreen(bool value) {
    return om_canvas_set_fullscreen(this, value);
}
bool OMCanvasRaster::setDraggable(bool value) {
    return om_canvas_set_draggable(this, value);
}
bool OMCanvasRaster::setPanel(bool value) {
    return om_canvas_set_panel(this, value);
}
bool OMCanvasRaster::setCursorVisible(bool value) {
    return om_canvas_set_cursor_visible(this, value);
}
bool OMCanvasRaster::setBlocksMouse(bool value) {
    return om_canvas_set_blocks_mouse(this, value);
}
bool OMCanvasRaster::setAllowsCapture(bool value) {
    return om_canvas_set_allows_capture(this, value);
}
bool OMCanvasRaster::setFocused(bool value) {
    return om_canvas_set_focused(this, value);
}
bool OMCanvasRaster::getRect(double out[4]) {
    return om_canvas_rect_get(this, out);
}
bool OMCanvasRaster::setRect(const double rect[4]) {
    return om_canvas_rect_set(this, rect);
}
bool OMCanvasRaster::moveTo(float x, float y) {
    return om_canvas_move(this, x, y);
}
bool OMCanvasRaster::resizeTo(float width, float height) {
    return om_canvas_resize(this, width, height);
}
void OMCanvasRaster::dispose() {
    CanvasBody::dispose(*this);
}

// The timer is a child of the window and the context of its connection, so both go with the
// window; its 16 ms period, about 60 frames a second, never checks paused, so frames keep coming
// after pause() or freeze().
void OMCanvasRaster::startPacing() {
    repaintTimer = new QTimer(this);
    connect(repaintTimer, &QTimer::timeout, repaintTimer, [this] { onRepaintTimer(); });
    repaintTimer->start(16);
}

QSize OMCanvasRaster::largestDeviceSize() {
    return QSize(kCanvasRasterLargest, kCanvasRasterLargest);
}

void OMCanvasRaster::onRepaintTimer() {
    // update() only schedules a paint, and Qt merges the requests still pending into one, so a
    // slow frame does not queue extra paints.
    update();
}

void OMCanvasRaster::showEvent(QShowEvent* event) {
    // The on-top, input and drag state is applied before the base class handles the show.
    CanvasBody::shown(*this);
    QRasterWindow::showEvent(event);
}

// A new surface at the window's size in device pixels (the geometry, not
// the event's sizes); the old one goes after.
void OMCanvasRaster::resizeEvent(QResizeEvent*) {
    // The new surface replaces the old before the old is deleted, so surface never points at a
    // freed one. Example: 300 x 200 logical at ratio 1.5 gives 450 x 300 device pixels and 1800
    // bytes a row; a negative width gives rows of 0 bytes.
    SkiaRasterSurface* old = surface;
    const QRect g = geometry();
    const double ratio = devicePixelRatio();
    const int width = canvas_device_pixels(g.width(), ratio);
    const sk_imageinfo_t info{nullptr, width, canvas_device_pixels(g.height(), ratio),
                              SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL};
    const size_t rowBytes = 4 * size_t(width < 0 ? 0 : width);
    surface = new SkiaRasterSurface(sk_surface_new_raster(&info, rowBytes, nullptr));
    delete old;
}

void OMCanvasRaster::paintEvent(QPaintEvent*) {
    const QRect g = geometry();
    const double ratio = devicePixelRatio();
    // The frame is drawn only when there is a canvas; a surface whose Skia surface could not be
    // made has none.
    if (sk_canvas_t* canvas = surface ? surface->canvas() : nullptr) {
        canvasDrawFrame(this, canvas, panel, drawCallback, g, ratio);
        surface->flush();
    }
    if (!surface || !surface->skSurface) return;
    canvasBlit(this, surface->skSurface, ratio);
    // The shown region is passed as a function, so the pixels are read only if afterFrame calls
    // it.
    shape.afterFrame(this, sk_canvas_repeats_frame(surface->canvas()),
                     [&] { return canvasRasterShown(surface->skSurface, ratio); });
}
