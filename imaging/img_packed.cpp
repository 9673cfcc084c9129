/* img_packed.cpp - packing a sparse matrix line by line and rebuilding it.
 *
 * Packing counts first and allocates once; lines are visited by index, each
 * found by hashing, so they come out in order without sorting the lines.
 * A hashed line is appended in slot order and then sorted by position with
 * the keyed quicksort of its element type.
 */
#include "img_packed.h"

#include "img_sort.h"

#include <stdlib.h>
#include <string.h>

namespace {

const img_type kPackedKinds = IMG_PACKED_ROWS | IMG_PACKED_COLS;

// Both directions accept only a known element type with exactly one channel; anything else returns
// with *out still NULL.
bool one_value_per_position(img_type type) {
    return img_elem_size(type) > 0 && (type & IMG_CHANNEL_MASK) == 1;
}

/* Non-zero as the packed form counts it: floating values that compare
 * equal to 0.0 are zero (so -0.0 is), NaN is not. */
bool nonzero(const uint8_t* v, img_type type) {
    switch (type & IMG_ELEM_MASK) {
    case IMG_S32: {
        int32_t x;
        memcpy(&x, v, sizeof x);
        return x != 0;
    }
    case IMG_F32: {
        float x;
        memcpy(&x, v, sizeof x);
        return !(x == 0.0f);
    }
    case IMG_S64: {
        int64_t x;
        memcpy(&x, v, sizeof x);
        return x != 0;
    }
    case IMG_F64: {
        double x;
        memcpy(&x, v, sizeof x);
        return !(x == 0.0);
    }
    default:
        return *v != 0;
    }
}

// Sorts the line's keys ascending and moves each value with its key, using the keyed sort of the
// element type.
void sort_line(int32_t* keys, uint64_t n, uint8_t* values, img_type type) {
    switch (type & IMG_ELEM_MASK) {
    case IMG_S32:
        img_sort_keys_s32(keys, n, (int32_t*)values);
        break;
    case IMG_F32:
        img_sort_keys_f32(keys, n, (float*)values);
        break;
    case IMG_S64:
        break; /* kept in slot order */
    case IMG_F64:
        img_sort_keys_f64(keys, n, (double*)values);
        break;
    default:
        img_sort_keys_u8(keys, n, values);
        break;
    }
}

// Counts exactly what the fill pass below copies: a hashed line's stored count, or a dense line's
// non-zero values. If the two disagreed, the fill would write past the block sized from this
// count.
int64_t stored_elements(const img_sparse_line* line, img_type type, int64_t e) {
    if (line->keys) return line->count;
    int64_t n = 0;
    for (int32_t q = 0; q < line->size; q++)
        n += nonzero(line->values + q * e, type);
    return n;
}

} // namespace

void img_sparse_compress(const img_sparse* m, img_packed** out) {
    *out = nullptr;
    if (!one_value_per_position(m->type)) return;
    const img_type type = m->type;
    const int64_t e = img_elem_size(type);
    // Line o is column o when by_columns is 1, otherwise row o; each index names a position within
    // its line.
    const int32_t lines = m->by_columns == 1 ? m->cols : m->rows;

    int64_t count = 0;
    const int32_t buckets = img_sparse_table_size(m->size_index);
    // A bucket whose index is -1 is an empty chain head, so its chain is skipped.
    for (int32_t b = 0; b < buckets; b++)
        if (m->buckets[b].index != -1)
            for (const img_sparse_line* l = &m->buckets[b]; l; l = l->next)
                count += stored_elements(l, type, e);
    // Counts and offsets are stored as int32_t, so a larger total is refused.
    if (count > INT32_MAX) return;

    // One block holds the header, count indices, lines + 1 offsets, then the values rounded up to
    // an 8-byte boundary for 8-byte elements. For example, with a 40-byte header, count 3 and 2
    // lines, the offsets start at 52 and the values at (52 + 12 + 7) & ~7 = 64.
    const int64_t indices_at = (int64_t)sizeof(img_packed);
    const int64_t offsets_at = indices_at + 4 * count;
    const int64_t values_at = (offsets_at + 4 * ((int64_t)lines + 1) + 7) & ~(int64_t)7;
    img_packed* p = (img_packed*)malloc((size_t)(values_at + e * count));
    if (!p) return;
    uint8_t* block = (uint8_t*)p;
    // The sparse kind and line-storage flags are cleared; every other bit of the sparse type is
    // kept.
    p->type = (type & ~(IMG_SPARSE | IMG_SPARSE_HASHED_LINES | IMG_SPARSE_DENSE_LINES)) |
              (m->by_columns == 1 ? IMG_PACKED_COLS : IMG_PACKED_ROWS);
    p->rows = m->rows;
    p->cols = m->cols;
    p->count = (int32_t)count;
    p->indices = (int32_t*)(block + indices_at);
    p->offsets = (int32_t*)(block + offsets_at);
    p->values = block + values_at;

    int32_t n = 0;
    p->offsets[0] = 0;
    // Line o's entries are indices[offsets[o] .. offsets[o+1]). A line missing from the hash gets
    // an empty range.
    for (int32_t o = 0; o < lines; o++) {
        const img_sparse_line* line = img_sparse_find_line(m, o);
        const int32_t first = n;
        if (line && !line->keys) {
            for (int32_t q = 0; q < line->size; q++)
                if (nonzero(line->values + q * e, type)) {
                    p->indices[n] = q;
                    memcpy(p->values + n * e, line->values + q * e, (size_t)e);
                    n++;
                }
        } else if (line) {
            for (int32_t s = 0; s < line->size; s++)
                if (line->keys[s] != -1) {
                    p->indices[n] = line->keys[s];
                    memcpy(p->values + n * e, line->values + s * e, (size_t)e);
                    n++;
                }
            sort_line(p->indices + first, (uint64_t)(n - first), p->values + first * e, type);
        }
        p->offsets[o + 1] = n;
    }
    *out = p;
}

void img_sparse_decompress(const img_packed* p, img_sparse** out) {
    *out = nullptr;
    if (!one_value_per_position(p->type)) return;
    // Column-packed unless IMG_PACKED_ROWS is set.
    const int by_columns = (p->type & IMG_PACKED_ROWS) ? 0 : 1;
    img_sparse* m = img_sparse_create(p->rows, p->cols, p->type & ~kPackedKinds, by_columns);
    if (!m) return;
    const int64_t e = img_elem_size(p->type);
    const int32_t lines = by_columns ? p->cols : p->rows;
    const int32_t length = by_columns ? p->rows : p->cols;
    for (int32_t o = 0; o < lines; o++) {
        const int32_t first = p->offsets[o], end = p->offsets[o + 1];
        // Inconsistent offsets end the rebuild; the lines stored so far are still returned.
        if (first < 0 || end < first || end > p->count) break;
        for (int32_t k = first; k < end; k++) {
            const int32_t q = p->indices[k];
            // Indices outside the line's length are skipped.
            if (q < 0 || q >= length) continue;
            const int row = by_columns ? q : o, col = by_columns ? o : q;
            // If a store fails, the partial matrix is released and *out stays NULL.
            if (!img_sparse_store(m, row, col, p->values + e * k)) {
                img_matrix_destroy(m);
                return;
            }
        }
    }
    *out = m;
}
