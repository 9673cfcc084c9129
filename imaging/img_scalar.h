/* img_scalar.h - the element conversion rules of img_convert.h, written
 * inline so that loops converting whole rows can be vectorised with them:
 * truncation with NaN and out-of-range values giving the integer's smallest
 * value, low 32 bits of 64-bit integers, clamping into 8 bits, rounding to
 * the nearest float with overflow to an infinity of the value's sign. */
#ifndef ORMIX_IMG_SCALAR_H
#define ORMIX_IMG_SCALAR_H

#include <float.h>
#include <math.h>
#include <stdint.h>

#include "img_matrix.h"

namespace img_scalar {

/* The index of an element type in the tables indexed by it, in the order
 * 8-bit unsigned, 32-bit signed, float, 64-bit signed, double; other types
 * count as 8-bit unsigned. */
inline int elem_slot(img_type type) {
    switch (type & IMG_ELEM_MASK) {
    case IMG_S32:
        return 1;
    case IMG_F32:
        return 2;
    case IMG_S64:
        return 3;
    case IMG_F64:
        return 4;
    default:
        return 0;
    }
}

inline int32_t trunc32(double v) {
    return (v > -2147483649.0 && v < 2147483648.0) ? (int32_t)v : INT32_MIN;
}

inline int64_t trunc64(double v) {
    return (v >= -9223372036854775808.0 && v < 9223372036854775808.0) ? (int64_t)v : INT64_MIN;
}

inline int32_t low32(int64_t v) {
    return (int32_t)(uint32_t)(uint64_t)v;
}

inline uint8_t sat8(int32_t v) {
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline float nearest32(double v) {
    const double overflow = 0x1.ffffffp127; /* halfway between FLT_MAX and 2^128 */
    if (v >= overflow) return INFINITY;
    if (v <= -overflow) return -INFINITY;
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return (float)v;
}

} // namespace img_scalar

#endif
