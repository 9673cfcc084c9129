/* img_canny.cpp - integer edge detection with non-maximum suppression and
 * hysteresis.
 *
 * The magnitude is |gx| + |gy|. The direction is quantised by fixed-point
 * tangent tests: 13573 / 32768 is tan 22.5 degrees and 79109 / 32768 is
 * tan 67.5 degrees. The products are 32-bit and wrap as two's complement
 * when derivatives are too large for them (far beyond what 8-bit images
 * with a 3 x 3 kernel give), written out in unsigned arithmetic.
 *
 * Each row is first classified as a whole (magnitudes, suppression and
 * thresholds, branch free and built for AVX2 as well); a short sequential
 * pass then turns the classes into map cells and pushes the strong ones,
 * and the hysteresis spreads edges over a byte map with an explicit stack.
 */
#include "img_canny.h"

#include "img_convert.h"
#include "img_derivative.h"
#include "img_multiversion.h"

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

/* Four lanes at a time in the compiler's generic 16-byte vectors (lowered
 * to whatever the target offers, AVX2 in the clone built for it; wider
 * vectors would change the calling convention of the helpers between the
 * two builds); comparisons give lanes of -1 or 0. Unsigned lanes wrap as
 * the scalar forms do. */
typedef int32_t lanes_s __attribute__((vector_size(16)));
typedef uint32_t ulanes_s __attribute__((vector_size(16)));
typedef uint8_t lanes_b __attribute__((vector_size(4)));
constexpr int32_t kLanes = 4;

[[gnu::always_inline]] inline lanes_s load_lanes(const int32_t* p) {
    lanes_s v;
    memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline lanes_s abs_lanes(lanes_s v) {
    const lanes_s negative = v < 0;
    return (lanes_s)(((ulanes_s)negative & (0u - (ulanes_s)v)) |
                     (~(ulanes_s)negative & (ulanes_s)v));
}

[[gnu::always_inline]] inline lanes_s select_lanes(lanes_s mask, lanes_s a, lanes_s b) {
    return (mask & a) | (~mask & b);
}

/* Magnitudes of one image row into cells 1 .. cols of a ring row. */
IMG_MULTIVERSIONED void magnitudes(const int32_t* x, const int32_t* y, int32_t cols,
                                   int32_t* ring_row) {
    int32_t c = 0;
    for (; c + kLanes <= cols; c += kLanes) {
        const lanes_s m = (lanes_s)((ulanes_s)abs_lanes(load_lanes(x + c)) +
                                    (ulanes_s)abs_lanes(load_lanes(y + c)));
        memcpy(ring_row + c + 1, &m, sizeof m);
    }
    for (; c < cols; c++)
        ring_row[c + 1] = wrap((uint32_t)abs_wrap(x[c]) + (uint32_t)abs_wrap(y[c]));
}

/* The class of one position; see classify_row. */
inline uint8_t classify_one(int32_t x, int32_t y, const int32_t* above, const int32_t* cur,
                            const int32_t* below, int32_t c, int32_t low, int32_t high) {
    const int32_t m = cur[c + 1];
    const int32_t ax = abs_wrap(x), ay = abs_wrap(y);
    const int32_t t = wrap((uint32_t)ax * 13573u);
    const int32_t g = wrap((uint32_t)ay << 15);
    const bool horizontal = t > g;
    const bool diagonal = !horizontal && wrap(((uint32_t)ax << 16) + (uint32_t)t) >= g;
    const bool same_sign = (x ^ y) >= 0;
    /* s = +1 (same sign): above[c], below[c + 2]; s = -1: above[c + 2], below[c]. */
    const int32_t diag_above = same_sign ? above[c] : above[c + 2];
    const int32_t diag_below = same_sign ? below[c + 2] : below[c];
    const bool sup_h = cur[c] >= m || cur[c + 2] > m;
    const bool sup_d = diag_above >= m || diag_below >= m;
    const bool sup_v = above[c + 1] >= m || below[c + 1] > m;
    const bool suppressed = horizontal ? sup_h : diagonal ? sup_d : sup_v;
    const bool kept = !(m <= low) && !suppressed;
    return (uint8_t)(kept ? (m > high ? 3 : 1) : 0);
}

/* What suppression and the thresholds make of each position of one row:
 * 0 below the low threshold or suppressed, 1 weak, 3 strong. above, cur and
 * below are ring rows (cell c + 1 holds column c). */
IMG_MULTIVERSIONED void classify_row(const int32_t* x, const int32_t* y, const int32_t* above,
                                     const int32_t* cur, const int32_t* below, int32_t cols,
                                     int32_t low, int32_t high, uint8_t* kind) {
    int32_t c = 0;
    for (; c + kLanes <= cols; c += kLanes) {
        const lanes_s vx = load_lanes(x + c), vy = load_lanes(y + c);
        const lanes_s m = load_lanes(cur + c + 1);
        const lanes_s ax = abs_lanes(vx), ay = abs_lanes(vy);
        const lanes_s t = (lanes_s)((ulanes_s)ax * 13573u);
        const lanes_s g = (lanes_s)((ulanes_s)ay << 15);
        const lanes_s horizontal = t > g;
        const lanes_s diagonal = ~horizontal & ((lanes_s)(((ulanes_s)ax << 16) + (ulanes_s)t) >= g);
        const lanes_s same_sign = (vx ^ vy) >= 0;
        const lanes_s diag_above =
            select_lanes(same_sign, load_lanes(above + c), load_lanes(above + c + 2));
        const lanes_s diag_below =
            select_lanes(same_sign, load_lanes(below + c + 2), load_lanes(below + c));
        const lanes_s sup_h = (load_lanes(cur + c) >= m) | (load_lanes(cur + c + 2) > m);
        const lanes_s sup_d = (diag_above >= m) | (diag_below >= m);
        const lanes_s sup_v = (load_lanes(above + c + 1) >= m) | (load_lanes(below + c + 1) > m);
        const lanes_s suppressed =
            select_lanes(horizontal, sup_h, select_lanes(diagonal, sup_d, sup_v));
        const lanes_s kept = ~(m <= low) & ~suppressed;
        const lanes_s k = kept & (1 | ((m > high) & 2));
        const lanes_b b = __builtin_convertvector(k, lanes_b);
        memcpy(kind + c, &b, sizeof b);
    }
    for (; c < cols; c++)
        kind[c] = classify_one(x[c], y[c], above, cur, below, c, low, high);
}

/* Working storage, all on the heap and sized in 64 bits:
 *   ring   three rows of cols + 2 magnitudes (above, current, below); the
 *          padding cell at each end stays 0;
 *   kind   one row of classes from classify_row;
 *   map    (rows + 2) x (cols + 2) bytes with a zero frame: 0 no edge,
 *          1 candidate, 2 edge;
 *   stack  map offsets of cells that became 2 and still have neighbours to
 *          look at; grows as needed (a cell is pushed once at most). */
struct Work {
    int32_t* ring = nullptr;
    uint8_t* kind = nullptr;
    uint8_t* map = nullptr;
    int32_t* stack = nullptr;
    size_t top = 0, room = 0;
    ~Work() {
        free(ring);
        free(kind);
        free(map);
        free(stack);
    }
    bool push(int32_t offset) {
        if (top == room) {
            const size_t grown = room ? room * 2 : 4096;
            int32_t* more = (int32_t*)realloc(stack, grown * sizeof(int32_t));
            if (!more) return false;
            stack = more;
            room = grown;
        }
        stack[top++] = offset;
        return true;
    }
};

/* Classifies every position into the map and pushes the strong ones. */
bool classify(const img_matrix* gx, const img_matrix* gy, int32_t low, int32_t high, Work& w) {
    const int32_t rows = gx->rows, cols = gx->cols;
    const size_t width = (size_t)cols + 2;
    int32_t *above = w.ring, *cur = w.ring + width, *below = w.ring + 2 * width;
    magnitudes(row_s32(gx, 0), row_s32(gy, 0), cols, cur);

    for (int32_t r = 0; r < rows; r++) {
        if (r + 1 < rows)
            magnitudes(row_s32(gx, r + 1), row_s32(gy, r + 1), cols, below);
        else
            memset(below, 0, width * sizeof(int32_t));
        classify_row(row_s32(gx, r), row_s32(gy, r), above, cur, below, cols, low, high, w.kind);
        uint8_t* cells = w.map + (size_t)(r + 1) * width + 1; /* cell of column 0 */
        const uint8_t* cells_above = cells - width;
        /* Set once a position of this row was pushed since the last one that
         * got 0: a strong position then (or below an edge cell) just gets 1,
         * since the hysteresis reaches it from its neighbour anyway. */
        bool pushed = false;
        for (int32_t c = 0; c < cols; c++) {
            const uint8_t k = w.kind[c];
            if (k == 0) {
                cells[c] = 0;
                pushed = false;
            } else if (k == 1 || pushed || cells_above[c] == 2) {
                cells[c] = 1;
            } else {
                cells[c] = 2;
                if (!w.push((int32_t)(cells + c - w.map))) return false;
                pushed = true;
            }
        }
        int32_t* old_above = above;
        above = cur;
        cur = below;
        below = old_above;
    }
    return true;
}

/* Spreads edges to every candidate 8-connected to one. */
bool hysteresis(Work& w, size_t width) {
    const ptrdiff_t wd = (ptrdiff_t)width;
    const ptrdiff_t around[8] = {-1, 1, -wd - 1, -wd, -wd + 1, wd - 1, wd, wd + 1};
    while (w.top > 0) {
        uint8_t* p = w.map + w.stack[--w.top];
        for (ptrdiff_t d : around) {
            if (p[d] == 1) {
                p[d] = 2;
                if (!w.push((int32_t)(p + d - w.map))) return false;
            }
        }
    }
    return true;
}

template <class T>
void write_rows(const Work& w, img_matrix* dst, int32_t rows, int32_t cols, T edge) {
    const size_t width = (size_t)cols + 2;
    for (int32_t r = 0; r < rows; r++) {
        const uint8_t* cells = w.map + (size_t)(r + 1) * width + 1;
        T* out = (T*)(dst->data + (size_t)r * (size_t)dst->step);
        for (int32_t c = 0; c < cols; c++)
            out[c] = cells[c] == 2 ? edge : T(0);
    }
}

void write_output(const Work& w, img_matrix* dst, int32_t rows, int32_t cols) {
    switch (dst->type & IMG_ELEM_MASK) {
    case IMG_S32:
        write_rows<int32_t>(w, dst, rows, cols, 1);
        break;
    case IMG_F32:
        write_rows<float>(w, dst, rows, cols, 1.0f);
        break;
    case IMG_S64:
        write_rows<int64_t>(w, dst, rows, cols, 1);
        break;
    case IMG_F64:
        write_rows<double>(w, dst, rows, cols, 1.0);
        break;
    default:
        write_rows<uint8_t>(w, dst, rows, cols, 1);
        break;
    }
}

} // namespace

void img_edge_detect_gradients(const img_matrix* gx, const img_matrix* gy, img_matrix* dst,
                               double low, double high) {
    const int32_t rows = gx->rows, cols = gx->cols;
    if (rows <= 0 || cols <= 0) return;
    const int32_t low_i = img_trunc_s32(low + 0.5);
    const int32_t high_i = img_trunc_s32(high + 0.5);
    const size_t width = (size_t)cols + 2;
    Work w;
    w.ring = (int32_t*)calloc(3 * width, sizeof(int32_t));
    w.kind = (uint8_t*)malloc((size_t)cols);
    w.map = (uint8_t*)malloc(((size_t)rows + 2) * width);
    if (w.ring && w.kind && w.map) {
        /* The frame: top and bottom rows here, the side cells as rows are
         * classified below. */
        memset(w.map, 0, width);
        memset(w.map + ((size_t)rows + 1) * width, 0, width);
        for (int32_t r = 0; r < rows; r++) {
            w.map[(size_t)(r + 1) * width] = 0;
            w.map[(size_t)(r + 1) * width + width - 1] = 0;
        }
        if (classify(gx, gy, low_i, high_i, w) && hysteresis(w, width)) {
            write_output(w, dst, rows, cols);
            return;
        }
    }
    img_matrix_clear(dst);
}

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

    img_matrix *gx = nullptr, *gy = nullptr;
    img_derivative(src, &gx, 0, kernel_size, 0);
    img_derivative(src, &gy, 0, 0, kernel_size);
    if (gx && gy)
        img_edge_detect_gradients(gx, gy, *dst, low, high);
    else
        img_matrix_clear(*dst);
    img_matrix_destroy(gx);
    img_matrix_destroy(gy);
}
