/* img_stretch.cpp - one pass for the range, one for the bytes; several
 * channels are summed into a temporary first, released on every path. */
#include "img_stretch.h"

#include "img_multiversion.h"
#include "img_sum_channels.h"

#include <float.h>
#include <string.h>

#include <type_traits>

namespace {

/* The running extremes as stated: min = v unless min < v, max = v unless
 * max > v, so a NaN takes over until the next value. */
template <class T> void range_in_order(const img_matrix* v, double* lo, double* hi) {
    double min = DBL_MAX, max = -DBL_MAX;
    for (int32_t r = 0; r < v->rows; r++) {
        const T* row = (const T*)(v->data + (int64_t)r * v->step);
        for (int32_t c = 0; c < v->cols; c++) {
            const double x = (double)row[c];
            if (!(min < x)) min = x;
            if (!(max > x)) max = x;
        }
    }
    *lo = min;
    *hi = max;
}

/* Plain extremes of one row; false when the row holds a NaN. Without NaNs
 * they are the running extremes (equal values may differ only in the sign
 * of a zero, which changes no byte of the result). */
typedef double Doubles __attribute__((vector_size(32)));
typedef int64_t Masks __attribute__((vector_size(32)));

template <class T>
IMG_MULTIVERSIONED bool row_extremes(const T* row, int32_t n, double* lo, double* hi) {
    Doubles min = {*lo, *lo, *lo, *lo}, max = {*hi, *hi, *hi, *hi};
    Masks nan = {0, 0, 0, 0};
    int32_t c = 0;
    for (; c + 4 <= n; c += 4) {
        const Doubles x = {(double)row[c], (double)row[c + 1], (double)row[c + 2],
                           (double)row[c + 3]};
        min = x < min ? x : min;
        max = x > max ? x : max;
        nan |= x != x;
    }
    double lo1 = *lo, hi1 = *hi;
    bool any_nan = false;
    for (int k = 0; k < 4; k++) {
        lo1 = min[k] < lo1 ? min[k] : lo1;
        hi1 = max[k] > hi1 ? max[k] : hi1;
        any_nan |= nan[k] != 0;
    }
    for (; c < n; c++) {
        const double x = (double)row[c];
        lo1 = x < lo1 ? x : lo1;
        hi1 = x > hi1 ? x : hi1;
        any_nan |= x != x;
    }
    *lo = lo1;
    *hi = hi1;
    return !any_nan;
}

typedef float Floats __attribute__((vector_size(32)));
typedef int32_t Masks32 __attribute__((vector_size(32)));

/* The same for floats, eight lanes at a time in their own precision (their
 * extremes widen exactly). */
IMG_MULTIVERSIONED bool row_extremes_f32(const float* row, int32_t n, double* lo, double* hi) {
    const float inf = __builtin_inff();
    Floats min = {inf, inf, inf, inf, inf, inf, inf, inf};
    Floats max = -min;
    Masks32 nan = {0, 0, 0, 0, 0, 0, 0, 0};
    int32_t c = 0;
    for (; c + 8 <= n; c += 8) {
        Floats x;
        memcpy(&x, row + c, sizeof x);
        min = x < min ? x : min;
        max = x > max ? x : max;
        nan |= x != x;
    }
    double lo1 = *lo, hi1 = *hi;
    bool any_nan = false;
    for (int k = 0; k < 8; k++) {
        lo1 = min[k] < lo1 ? min[k] : lo1;
        hi1 = max[k] > hi1 ? max[k] : hi1;
        any_nan |= nan[k] != 0;
    }
    for (; c < n; c++) {
        const double x = row[c];
        lo1 = x < lo1 ? x : lo1;
        hi1 = x > hi1 ? x : hi1;
        any_nan |= x != x;
    }
    *lo = lo1;
    *hi = hi1;
    return !any_nan;
}

template <class T> bool extremes_of(const T* row, int32_t n, double* lo, double* hi) {
    if constexpr (std::is_same<T, float>::value)
        return row_extremes_f32(row, n, lo, hi);
    else
        return row_extremes(row, n, lo, hi);
}

template <class T> void range(const img_matrix* v, double* lo, double* hi) {
    double min = DBL_MAX, max = -DBL_MAX;
    for (int32_t r = 0; r < v->rows; r++)
        if (!extremes_of((const T*)(v->data + (int64_t)r * v->step), v->cols, &min, &max)) {
            range_in_order<T>(v, lo, hi);
            return;
        }
    *lo = min;
    *hi = max;
}

/* t = ((v - min) x 255) / span, then 0 below 0 and for NaN, 255 above 255,
 * else t truncated. Each byte depends on its own value alone, so the
 * output may be the values themselves. */
template <class T>
IMG_MULTIVERSIONED void stretch_row(const T* row, uint8_t* o, int32_t n, double min, double span) {
    for (int32_t c = 0; c < n; c++) {
        const double t = (((double)row[c] - min) * 255.0) / span;
        double clamped = t > 255.0 ? 255.0 : t;
        clamped = clamped >= 0.0 ? clamped : 0.0; /* NaN fails the test too */
        o[c] = (uint8_t)(int32_t)clamped;
    }
}

template <class T> void stretch(const img_matrix* v, img_matrix* out) {
    double min, max;
    range<T>(v, &min, &max);
    const double span = max - min;
    for (int32_t r = 0; r < v->rows; r++)
        stretch_row((const T*)(v->data + (int64_t)r * v->step), out->data + (int64_t)r * out->step,
                    v->cols, min, span);
}

void stretch_values(const img_matrix* v, img_matrix* out) {
    switch (v->type & IMG_ELEM_MASK) {
    case IMG_S32:
        stretch<int32_t>(v, out);
        break;
    case IMG_F32:
        stretch<float>(v, out);
        break;
    case IMG_S64:
        stretch<int64_t>(v, out);
        break;
    case IMG_F64:
        stretch<double>(v, out);
        break;
    default:
        stretch<uint8_t>(v, out);
        break;
    }
}

} // namespace

void img_stretch_to_u8(const img_matrix* source, img_matrix** output) {
    if (!img_matrix_as_dense((void*)source) || (*output && !img_matrix_as_dense(*output))) return;
    const img_type channels = source->type & IMG_CHANNEL_MASK;
    img_matrix* sums = nullptr;
    if (channels >= 2) {
        img_sum_channels(source, &sums, 0);
        if (!sums) return;
    }
    img_matrix* out = img_matrix_reuse(*output, source->rows, source->cols, IMG_U8 | 1);
    if (out) {
        *output = out;
        if (channels == 0) {
            for (int32_t r = 0; r < source->rows; r++)
                memset(out->data + (int64_t)r * out->step, 0, (size_t)source->cols);
        } else {
            stretch_values(sums ? sums : source, out);
        }
    }
    img_matrix_destroy(sums);
}
