// Where a canvas window may be and how large: what the X server keeps and
// what its drawing back end can draw.
//
// A window larger than its back end takes is not drawn at all (a raster
// surface or backing image that cannot be allocated), or, with OpenGL,
// takes the process down inside the driver. A position beyond what the X
// server keeps is moved there by the server, and Qt reports the position
// asked for until the server's answer comes. So every geometry a script
// gives is held to these before it reaches the window. GUI thread only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The X server keeps a window's width and height in 16 bits and its position
// in 16 signed bits; Qt sends at most 32767 for each, and no less than -32767
// for a position.
constexpr int kCanvasXLargest = 32767;

// The lowest and the highest top-left corner, in logical pixels, of a window
// whose device position the X server keeps, on a screen whose top-left corner
// is `origin` and whose device pixel ratio is `ratio`: Qt places a logical
// position p at origin + (p - origin) x ratio, rounded (the screen's corner is
// the same in both). Never beyond +-2^30, so that the right and bottom edges
// Qt computes never overflow an int (a ratio that is not a positive number
// counts as 1).
QRect canvasPositionRange(QPoint origin, double ratio);

// A raster canvas draws into a surface and blits it into the window's
// backing image, both of 4-byte pixels and each at most 2^31 - 1 bytes (what
// an image addresses), which 23170 x 23170 would reach. It is held to 16384
// a side, the largest framebuffer of Mesa's software renderer and of many
// GPUs, so that both kinds take the same sizes there: 1 GiB a surface, where
// 23170 would need 2 GiB twice over and more than a second of the GUI thread
// for every frame of its 16 ms pacing.
constexpr int kCanvasRasterLargest = 16384;

// The largest framebuffer the OpenGL implementation draws: its largest
// viewport, renderbuffer and texture, no larger than the X server's limit.
// Read with a context made current on an offscreen surface; an empty size
// when no context can be made or made current, or it reports no limits.
QSize canvasProbeOpenGL();

// The largest logical size of a window whose device pixel ratio is `ratio`
// and whose back end draws at most `device` pixels (at least 1 x 1; a ratio
// that is not a positive number counts as 1).
QSize canvasLargestLogical(QSize device, double ratio);
