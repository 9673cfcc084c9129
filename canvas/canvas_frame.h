// One frame of a canvas, the same for both window kinds.
#pragma once

#include "om_canvas.h"

#include <QRect>

// Clears the canvas (opaque white for a panel, else transparent), sets the
// transform so that global logical coordinates land on the window's device
// pixels, and calls the draw callback when there is one with the window's
// geometry `g`. The caller flushes.
void canvasDrawFrame(OMCanvas* handle, sk_canvas_t* canvas, bool panel, om_canvas_draw_cb draw,
                     const QRect& g, double ratio);
