// One frame of a canvas, the same for both window kinds.
#pragma once

#include "om_canvas.h"

#include <QRect>
#include <QRegion>

#include <cstdint>
#include <vector>

class QPaintDevice;

// Clears the canvas (opaque white for a panel, else transparent), sets the
// transform so that global logical coordinates land on the window's device
// pixels, and calls the draw callback when there is one with the window's
// geometry `g`. The caller flushes.
void canvasDrawFrame(OMCanvas* handle, sk_canvas_t* canvas, bool panel, om_canvas_draw_cb draw,
                     const QRect& g, double ratio);

// Copies a raster surface's pixels, in place, onto `target` (the window):
// source mode, scaled back to logical units. Nothing when they cannot be
// peeked.
void canvasBlit(QPaintDevice* target, sk_surface_t* surface, double ratio);

// The region of a raster surface's visible pixels (alpha above 0) in
// logical pixels (canvasAlphaRegion); empty when they cannot be peeked.
QRegion canvasRasterShown(sk_surface_t* surface, double ratio);

// The same for the frame in framebuffer `fbo` of the current OpenGL context,
// `width` x `height` device pixels, read back into `scratch`. Throws
// std::bad_alloc when the scratch cannot grow to the frame (the frame's
// shape keeps what it had, CanvasShape::afterFrame).
QRegion canvasFramebufferShown(uint32_t fbo, int width, int height, double ratio,
                               std::vector<unsigned char>& scratch);
