// Numbers the scripts give, turned into the ints Qt's geometry takes.
#pragma once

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
