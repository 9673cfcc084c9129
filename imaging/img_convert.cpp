/* img_convert.cpp - element conversion, every case written out.
 *
 * C++ leaves float-to-integer conversion of NaN and out-of-range values
 * undefined; here they give the integer's smallest value, the same answer
 * the x86 conversion instructions give. Narrowing goes through unsigned
 * arithmetic, which wraps by definition.
 */
#include "img_convert.h"

#include <float.h>
#include <math.h>
#include <string.h>

int32_t img_trunc_s32(double v) {
    /* Truncation lands in [-2^31, 2^31 - 1] exactly for v in (-2^31 - 1, 2^31). */
    if (v > -2147483649.0 && v < 2147483648.0) return (int32_t)v;
    return INT32_MIN;
}

int64_t img_trunc_s64(double v) {
    if (v >= -9223372036854775808.0 && v < 9223372036854775808.0) return (int64_t)v;
    return INT64_MIN;
}

int32_t img_low32(int64_t v) {
    uint32_t low = (uint32_t)(uint64_t)v;
    int32_t out;
    memcpy(&out, &low, sizeof out);
    return out;
}

uint8_t img_sat_u8(int32_t v) {
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

float img_nearest_f32(double v) {
    /* Halfway between FLT_MAX and 2^128 ties to even, which is 2^128: infinity. */
    const double overflow = 0x1.ffffffp127;
    if (v >= overflow) return INFINITY;
    if (v <= -overflow) return -INFINITY;
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return (float)v; /* NaN stays NaN */
}

namespace {

/* What a source element offers to every destination. */
struct Value {
    img_type elem; /* source element type, unknown codes read as IMG_U8 */
    int64_t i;     /* integer sources */
    double d;      /* floating sources (and IMG_F32 widened exactly) */
    float f;       /* IMG_F32 source as it is */
};

img_type known_elem(img_type type) {
    img_type e = type & IMG_ELEM_MASK;
    return (e == IMG_S32 || e == IMG_F32 || e == IMG_S64 || e == IMG_F64) ? e : IMG_U8;
}

Value read(const void* src, img_type type) {
    Value v{known_elem(type), 0, 0.0, 0.0f};
    switch (v.elem) {
    case IMG_S32: {
        int32_t x;
        memcpy(&x, src, sizeof x);
        v.i = x;
        break;
    }
    case IMG_F32:
        memcpy(&v.f, src, sizeof v.f);
        v.d = v.f;
        break;
    case IMG_S64:
        memcpy(&v.i, src, sizeof v.i);
        break;
    case IMG_F64:
        memcpy(&v.d, src, sizeof v.d);
        break;
    default:
        v.i = *(const uint8_t*)src;
        break;
    }
    return v;
}

bool floating(img_type elem) {
    return elem == IMG_F32 || elem == IMG_F64;
}

/* The signed 32-bit value an integer destination of 32 bits or less sees. */
int32_t as_s32(const Value& v) {
    if (floating(v.elem)) return img_trunc_s32(v.d);
    return img_low32(v.i); /* exact for IMG_U8 and IMG_S32 */
}

} // namespace

void img_convert_elem(const void* src, img_type src_type, void* dst, img_type dst_type) {
    Value v = read(src, src_type);
    img_type to = known_elem(dst_type);
    if (to == v.elem) {
        memmove(dst, src, (size_t)img_elem_size(to)); /* bits unchanged */
        return;
    }
    switch (to) {
    case IMG_S32: {
        int32_t x = as_s32(v);
        memcpy(dst, &x, sizeof x);
        break;
    }
    case IMG_F32: {
        float x = v.elem == IMG_F64 ? img_nearest_f32(v.d) : (float)v.i; /* nearest for S32, S64 */
        memcpy(dst, &x, sizeof x);
        break;
    }
    case IMG_S64: {
        int64_t x = floating(v.elem) ? img_trunc_s64(v.d) : v.i;
        memcpy(dst, &x, sizeof x);
        break;
    }
    case IMG_F64: {
        double x = floating(v.elem) ? v.d : (double)v.i;
        memcpy(dst, &x, sizeof x);
        break;
    }
    default:
        *(uint8_t*)dst = img_sat_u8(as_s32(v));
        break;
    }
}
