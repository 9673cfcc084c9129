/* img_canny.cpp - integer edge detection with non-maximum suppression and
 * hysteresis.
 *
 * Working storage (all on the heap, sized in 64 bits):
 *   ring   three rows of cols + 2 magnitudes (above, current, below); the
 *          padding cell at each end stays 0, so no neighbour test needs a
 *          bounds check;
 *   map    (rows + 2) x (cols + 2) cells with a zero frame: 0 no edge,
 *          1 candidate, 2 edge;
 *   stack  room for rows x cols map offsets; a cell is pushed only when it
 *          becomes 2, which happens once.
 * The magnitude is |gx| + |gy|. The direction is quantised by fixed-point
 * tangent tests: 13573 / 32768 is tan 22.5 degrees and 79109 / 32768 is
 * tan 67.5 degrees. The products are 32-bit and wrap as two's complement
 * when derivatives are too large for them (far beyond what 8-bit images
 * with a 3 x 3 kernel give), written out in unsigned arithmetic.
 *
 * While a row is classified, a flag records that a position of the row was
 * pushed since the last suppressed or weak position; a strong position then
 * (or below an edge cell) just gets 1, since the hysteresis reaches it from
 * its neighbour anyway. This saves pushes and changes no result.
 */
#include "img_canny.h"

#include "img_convert.h"
#include "img_derivative.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

namespace {

int32_t wrap(uint32_t v) {
    int32_t out;
    memcpy(&out, &v, sizeof out);
    return out;
}

int32_t abs_wrap(int32_t v) {
    return v < 0 ? wrap(0u - (uint32_t)v) : v;
}

const int32_t* row_s32(const img_matrix* m, int32_t r) {
    return (const int32_t*)(m->data + (size_t)r * (size_t)m->step);
}

/* Magnitudes of image row r into cells 1 .. cols of a ring row. */
void magnitudes(const img_matrix* gx, const img_matrix* gy, int32_t r, int32_t* ring_row) {
    const int32_t *x = row_s32(gx, r), *y = row_s32(gy, r);
    for (int32_t c = 0; c < gx->cols; c++)
        ring_row[c + 1] = wrap((uint32_t)abs_wrap(x[c]) + (uint32_t)abs_wrap(y[c]));
}

struct Work {
    int32_t* ring = nullptr;
    int32_t* map = nullptr;
    int32_t* stack = nullptr;
    ~Work() {
        free(ring);
        free(map);
        free(stack);
    }
};

/* Classifies every position into the map and pushes the strong ones.
 * Returns the stack height. */
size_t classify(const img_matrix* gx, const img_matrix* gy, int32_t low, int32_t high, Work& w) {
    const int32_t rows = gx->rows, cols = gx->cols;
    const size_t width = (size_t)cols + 2;
    int32_t *above = w.ring, *cur = w.ring + width, *below = w.ring + 2 * width;
    size_t top = 0;
    magnitudes(gx, gy, 0, cur);

    for (int32_t r = 0; r < rows; r++) {
        if (r + 1 < rows)
            magnitudes(gx, gy, r + 1, below);
        else
            memset(below, 0, width * sizeof(int32_t));
        const int32_t *x = row_s32(gx, r), *y = row_s32(gy, r);
        int32_t* cells = w.map + (size_t)(r + 1) * width + 1; /* cell of column 0 */
        const int32_t* cells_above = cells - width;
        bool pushed = false;

        for (int32_t c = 0; c < cols; c++) {
            const int32_t m = cur[c + 1];
            if (m <= low) {
                cells[c] = 0;
                pushed = false;
                continue;
            }
            const int32_t ax = abs_wrap(x[c]), ay = abs_wrap(y[c]);
            const int32_t t = wrap((uint32_t)ax * 13573u);
            const int32_t g = wrap((uint32_t)ay << 15);
            bool suppressed;
            if (t > g) {
                suppressed = cur[c] >= m || cur[c + 2] > m;
            } else if (wrap(((uint32_t)ax << 16) + (uint32_t)t) >= g) {
                const int32_t s = ((x[c] ^ y[c]) < 0) ? -1 : 1;
                suppressed = above[c + 1 - s] >= m || below[c + 1 + s] >= m;
            } else {
                suppressed = above[c + 1] >= m || below[c + 1] > m;
            }
            if (suppressed) {
                cells[c] = 0;
                pushed = false;
            } else if (m <= high) {
                cells[c] = 1;
            } else if (pushed || cells_above[c] == 2) {
                cells[c] = 1;
            } else {
                cells[c] = 2;
                w.stack[top++] = (int32_t)(cells + c - w.map);
                pushed = true;
            }
        }
        int32_t* old_above = above;
        above = cur;
        cur = below;
        below = old_above;
    }
    return top;
}

/* Spreads edges to every candidate 8-connected to one. */
void hysteresis(Work& w, size_t top, size_t width) {
    const ptrdiff_t wd = (ptrdiff_t)width;
    const ptrdiff_t around[8] = {-1, 1, -wd - 1, -wd, -wd + 1, wd - 1, wd, wd + 1};
    while (top > 0) {
        int32_t* p = w.map + w.stack[--top];
        for (ptrdiff_t d : around) {
            if (p[d] == 1) {
                p[d] = 2;
                w.stack[top++] = (int32_t)(p + d - w.map);
            }
        }
    }
}

void write_output(const Work& w, img_matrix* dst, int32_t rows, int32_t cols) {
    const size_t width = (size_t)cols + 2;
    const img_type elem = dst->type & IMG_ELEM_MASK;
    for (int32_t r = 0; r < rows; r++) {
        const int32_t* cells = w.map + (size_t)(r + 1) * width + 1;
        uint8_t* out = dst->data + (size_t)r * (size_t)dst->step;
        for (int32_t c = 0; c < cols; c++) {
            const bool edge = cells[c] == 2;
            switch (elem) {
            case IMG_S32:
                ((int32_t*)out)[c] = edge;
                break;
            case IMG_F32:
                ((float*)out)[c] = edge ? 1.0f : 0.0f;
                break;
            case IMG_S64:
                ((int64_t*)out)[c] = edge;
                break;
            case IMG_F64:
                ((double*)out)[c] = edge ? 1.0 : 0.0;
                break;
            default:
                out[c] = edge;
                break;
            }
        }
    }
}

} // namespace

void img_edge_detect(const img_matrix* src, img_matrix** dst, img_type type, int kernel_size,
                     double low, double high) {
    const img_type out_type = (type ? (type & IMG_ELEM_MASK) : IMG_U8) | 1;
    *dst = img_matrix_reuse(*dst, src->rows, src->cols, out_type);
    if (!*dst) return;
    const int32_t rows = src->rows, cols = src->cols;
    if (rows <= 0 || cols <= 0) return;
    if (!(src->type & (IMG_U8 | IMG_S32))) {
        /* Floating and 64-bit input: an all-zero map. */
        img_matrix_clear(*dst);
        return;
    }

    const int32_t low_i = img_trunc_s32(low + 0.5);
    const int32_t high_i = img_trunc_s32(high + 0.5);

    img_matrix *gx = nullptr, *gy = nullptr;
    img_derivative(src, &gx, 0, kernel_size, 0);
    img_derivative(src, &gy, 0, 0, kernel_size);

    const size_t width = (size_t)cols + 2;
    Work w;
    if (gx && gy) {
        w.ring = (int32_t*)calloc(3 * width, sizeof(int32_t));
        w.map = (int32_t*)calloc(((size_t)rows + 2) * width, sizeof(int32_t));
        w.stack = (int32_t*)malloc((size_t)rows * (size_t)cols * sizeof(int32_t));
    }
    if (w.ring && w.map && w.stack) {
        size_t top = classify(gx, gy, low_i, high_i, w);
        hysteresis(w, top, width);
        write_output(w, *dst, rows, cols);
    } else {
        img_matrix_clear(*dst);
    }
    img_matrix_destroy(gx);
    img_matrix_destroy(gy);
}
