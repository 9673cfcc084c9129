// Numbers the scripts give, turned into the ints Qt's geometry takes.
#pragma once

#include <QRect>
#include <QSize>

#include <algorithm>
#include <climits>
#include <cmath>

// Truncated toward zero and saturated to the int range; NaN gives 0.
inline int canvas_to_int(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(INT_MAX)) return INT_MAX;
    if (v <= double(INT_MIN)) return INT_MIN;
    return int(v);
}

// Rounded to the nearest int with an exact half going up: floor(v + 0.5).
inline int canvas_round(double v) {
    return canvas_to_int(std::floor(v + 0.5));
}

// A logical length in device pixels: times the ratio, truncated.
inline int canvas_device_pixels(int logical, double ratio) {
    return canvas_to_int(double(logical) * ratio);
}

// A window rectangle the canvas can hold: x and y within `corners` (its
// lowest and highest top-left corners, canvasPositionRange), width and height
// within 1 and `largest` (what the window's back end draws, canvas_limits.h;
// a window of no pixels cannot exist on the X server).
inline QRect canvas_geometry(int x, int y, int width, int height, QRect corners, QSize largest) {
    return QRect(std::clamp(x, corners.left(), corners.right()),
                 std::clamp(y, corners.top(), corners.bottom()),
                 std::clamp(width, 1, std::max(1, largest.width())),
                 std::clamp(height, 1, std::max(1, largest.height())));
}
