/* img_stretch.cpp - one pass for the range, one for the bytes; several
 * channels are summed into a temporary first, released on every path. */
#include "img_stretch.h"

#include "img_sum_channels.h"

#include <float.h>
#include <string.h>

namespace {

template <class T> void range(const img_matrix* v, double* lo, double* hi) {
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

inline uint8_t byte_of(double t) {
    if (t < 0) return 0;
    if (t > 255) return 255;
    return t == t ? (uint8_t)(int32_t)t : 0;
}

template <class T> void stretch(const img_matrix* v, img_matrix* out) {
    double min, max;
    range<T>(v, &min, &max);
    const double span = max - min;
    for (int32_t r = 0; r < v->rows; r++) {
        const T* row = (const T*)(v->data + (int64_t)r * v->step);
        uint8_t* o = out->data + (int64_t)r * out->step;
        for (int32_t c = 0; c < v->cols; c++)
            o[c] = byte_of((((double)row[c] - min) * 255.0) / span);
    }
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
