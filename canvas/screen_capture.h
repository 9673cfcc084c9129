// The two computations of a screen grab that need no screen: the region a
// script's corners name, and the scaling of a grab to logical pixels. The
// export itself is in om_screen.h.
#pragma once

#include <QImage>

struct CaptureArea {
    int x = 0;      // left edge, logical pixels
    int y = 0;      // top edge, logical pixels
    int width = 0;  // > 0
    int height = 0; // > 0
};

// The region from corners {x1, y1, x2, y2}: the left and top edges are the
// first corner truncated toward zero, the width and height the float
// differences x2 - x1 and y2 - y1 truncated toward zero. False, leaving
// `area` alone, when `corners` is null, a corner is not finite or beyond the
// int range, or the width or height is not positive: the grab would otherwise run to the screen's
// border or convert an out-of-range float, which is undefined.
bool captureAreaFromCorners(const float* corners, CaptureArea* area);

// A grab of r device pixels per logical pixel (its device pixel ratio) is
// scaled to trunc(w / r + 0.5) by trunc(h / r + 0.5), w by h its own pixel
// size, with nearest-pixel sampling, unless `retina` asks for device pixels
// or r is not above 1. The result's device pixel ratio is 1 then.
QImage scaleGrabToLogical(QImage grab, bool retina);
