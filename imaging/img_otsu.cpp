/* img_otsu.cpp - Otsu's threshold from a histogram of `range` bins.
 *
 * One pass builds the histogram, one pass over the bins scans every split
 * t, keeping the first t of greatest between-class value
 * w0 * w1 * (m0 - m1)^2. The histogram lives on the heap, not the stack, so
 * a range as large as an image's width is safe on any thread.
 */
#include "img_otsu.h"

#include "img_convert.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

/* Element c of a row, reduced to a signed 32-bit value. */
int32_t reduce(const uint8_t* row, int32_t c, img_type elem) {
    switch (elem) {
    case IMG_S32: {
        int32_t v;
        memcpy(&v, row + (size_t)c * 4, 4);
        return v;
    }
    case IMG_S64: {
        int64_t v;
        memcpy(&v, row + (size_t)c * 8, 8);
        return img_low32(v);
    }
    case IMG_F32: {
        float v;
        memcpy(&v, row + (size_t)c * 4, 4);
        return img_trunc_s32(v);
    }
    case IMG_F64: {
        double v;
        memcpy(&v, row + (size_t)c * 8, 8);
        return img_trunc_s32(v);
    }
    default:
        return row[c];
    }
}

} // namespace

int img_otsu_threshold(const img_matrix* src, double* variance, int range) {
    const int32_t rows = src->rows > 0 ? src->rows : 0, cols = src->cols > 0 ? src->cols : 0;
    const int64_t n = (int64_t)rows * cols;
    double best = 0.0;
    int threshold = 0;

    if (range >= 1) {
        int32_t* count = (int32_t*)calloc((size_t)range, sizeof(int32_t));
        if (!count) {
            if (variance) *variance = NAN;
            return 0;
        }
        const img_type elem = src->type & IMG_ELEM_MASK;
        for (int32_t r = 0; r < rows; r++) {
            const uint8_t* row = src->data + (size_t)r * (size_t)src->step;
            for (int32_t c = 0; c < cols; c++) {
                int32_t v = reduce(row, c, elem);
                count[v < 0 ? 0 : v >= range ? range - 1 : v]++;
            }
        }

        double total = 0.0;
        for (int t = 0; t < range; t++)
            total += (double)((int64_t)t * count[t]);

        int64_t w0 = 0;
        double sum0 = 0.0;
        for (int t = 0; t < range; t++) {
            w0 += count[t];
            if (w0 == 0) continue;
            const int64_t w1 = n - w0;
            if (w1 == 0) break;
            sum0 += (double)((int64_t)t * count[t]);
            const double m0 = sum0 / (double)w0;
            const double m1 = (total - sum0) / (double)w1;
            const double between = (((double)w0 * (double)w1) * (m0 - m1)) * (m0 - m1);
            if (between > best) {
                best = between;
                threshold = t;
            }
        }
        free(count);
    }
    if (variance) *variance = best / (double)n / (double)n;
    return threshold;
}
