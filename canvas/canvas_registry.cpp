// Creation and free of canvas windows.
#include "canvas_registry.h"

#include "OMCanvasGL.h"
#include "OMCanvasRaster.h"
#include "canvas_body.h"
#include "canvas_limits.h"

// The set is a reference to a heap set that is never deleted, so it stays usable through static
// destruction at exit.
QSet<OMCanvas*>& liveCanvases = *new QSet<OMCanvas*>;
bool openGLProbed = false;
bool openGLAvailable = false;
QSize openGLLargest;

namespace {
template <class W>
OMCanvas* makeWindow(int x, int y, int width, int height, om_canvas_draw_cb draw,
                     om_canvas_event_cb event) {
    // The window object is itself the returned handle.
    auto* window = new W(draw, event);
    CanvasBody::setUp(*window, x, y, width, height);
    window->startPacing();
    return window;
}
} // namespace

OMCanvas* createCanvas(int x, int y, int width, int height, bool forceRaster,
                       om_canvas_draw_cb draw, om_canvas_event_cb event) {
    // The probe runs at the first creation even when that call forces raster, and its answer
    // serves every later call.
    if (!openGLProbed) {
        openGLLargest = canvasProbeOpenGL();
        openGLAvailable = !openGLLargest.isEmpty();
        openGLProbed = true;
    }
    // Without a working OpenGL context every canvas is raster, whatever forceRaster says.
    OMCanvas* handle = openGLAvailable && !forceRaster
                           ? makeWindow<OMCanvasGL>(x, y, width, height, draw, event)
                           : makeWindow<OMCanvasRaster>(x, y, width, height, draw, event);
    liveCanvases.insert(handle);
    return handle;
}

void freeCanvas(OMCanvas* handle) {
    // remove returns false for unknown or already freed handles, so dispose runs at most once per
    // created handle.
    if (!liveCanvases.remove(handle)) return;
    handle->dispose();
}
