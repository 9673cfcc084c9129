// The live canvases and the once-per-process OpenGL probe. GUI thread only.
#pragma once

#include "om_canvas.h"

#include <QSet>
#include <QSize>

// Handles from creation until their free request has run. Never destroyed:
// canvases the scripts never freed stay reachable (and open) to the end.
extern QSet<OMCanvas*>& liveCanvases;
// The probe runs at the first creation, whatever it asks for, and never again.
// OpenGL counts as available when a context can be made and made current and
// it tells its drawing limits: `openGLLargest`, in device pixels.
extern bool openGLProbed;
extern bool openGLAvailable;
extern QSize openGLLargest;

// Makes a hidden, paused canvas window and records it as live: an OpenGL
// window when the probe found OpenGL and `forceRaster` is false.
OMCanvas* createCanvas(int x, int y, int width, int height, bool forceRaster,
                       om_canvas_draw_cb draw, om_canvas_event_cb event);

// Disposes of a live canvas; unknown and already freed handles do nothing.
void freeCanvas(OMCanvas* handle);
// withLiveCanvas, which needs both window classes, is in canvas_registry_impl.h.
