// Corner arithmetic and logical scaling of screen grabs. Floats are checked
// before any conversion: converting a float outside the int range (or NaN)
// to int is undefined, and the grab treats a negative size as "to the
// border", so both are refused here rather than passed on.
#include "screen_capture.h"

#include <cmath>

namespace {
// Whether trunc(v) is an int: finite and inside (INT_MIN - 1, INT_MAX + 1).
bool truncatesToInt(float v) {
    return std::isfinite(v) && v > -2147483649.0 && v < 2147483648.0;
}
} // namespace

bool captureAreaFromCorners(const float* corners, CaptureArea* area) {
    if (!corners) return false;
    for (int i = 0; i < 4; ++i)
        if (!truncatesToInt(corners[i])) return false;
    const float width = corners[2] - corners[0];
    const float height = corners[3] - corners[1];
    if (!truncatesToInt(width) || !truncatesToInt(height)) return false;
    const int x = static_cast<int>(corners[0]);
    const int y = static_cast<int>(corners[1]);
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    if (w <= 0 || h <= 0) return false;
    *area = CaptureArea{x, y, w, h};
    return true;
}

QImage scaleGrabToLogical(QImage grab, bool retina) {
    const qreal ratio = grab.devicePixelRatio();
    if (retina || !(ratio > 1.0)) return grab;
    const int w = static_cast<int>(grab.width() / ratio + 0.5);
    const int h = static_cast<int>(grab.height() / ratio + 0.5);
    QImage scaled = grab.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    scaled.setDevicePixelRatio(1.0);
    return scaled;
}
