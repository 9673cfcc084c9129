/* img_move.cpp - convert the overlapping rows; a destination made here gets
 * its vacated rows and columns zeroed, and moving a matrix onto itself
 * walks the rows against the direction of the move. */
#include "img_move.h"

#include "img_convert_row.h"

#include <string.h>

#include <algorithm>

namespace {

int64_t magnitude(int offset) {
    return offset < 0 ? -(int64_t)offset : offset;
}

/* Zeroes what the move leaves behind in a new destination. */
void clear_vacated(img_matrix* out, int row_offset, int col_offset, int64_t moved_rows) {
    if (moved_rows <= 0 || magnitude(col_offset) >= out->cols) {
        img_matrix_clear(out);
        return;
    }
    const int64_t row_bytes = (int64_t)out->step;
    const int64_t vacant_rows = magnitude(row_offset);
    const int64_t first_vacant = row_offset > 0 ? out->rows - vacant_rows : 0;
    memset(out->data + first_vacant * row_bytes, 0, (size_t)(vacant_rows * row_bytes));

    const int64_t pos_bytes = (int64_t)img_elem_size(out->type) * (out->type & IMG_CHANNEL_MASK);
    const int64_t vacant_bytes = magnitude(col_offset) * pos_bytes;
    const int64_t vacant_at = col_offset > 0 ? (out->cols - magnitude(col_offset)) * pos_bytes : 0;
    const int64_t first_moved = row_offset > 0 ? 0 : vacant_rows;
    for (int64_t r = first_moved; r < first_moved + moved_rows; r++)
        memset(out->data + r * row_bytes + vacant_at, 0, (size_t)vacant_bytes);
    /* Row padding carries no value but is zeroed all the same. */
    const int64_t used = (int64_t)out->cols * pos_bytes;
    if (row_bytes > used)
        for (int64_t r = first_moved; r < first_moved + moved_rows; r++)
            memset(out->data + r * row_bytes + used, 0, (size_t)(row_bytes - used));
}

} // namespace

void img_move(const img_matrix* src, img_matrix** dst, img_type type, int row_offset,
              int col_offset) {
    if (!img_matrix_as_dense((void*)src) || (*dst && !img_matrix_as_dense(*dst))) return;
    const bool made_here = !*dst;
    const img_type channels = src->type & IMG_CHANNEL_MASK;
    const img_type out_type =
        type ? (type & IMG_ELEM_MASK) | channels : src->type & IMG_FORMAT_MASK;
    img_matrix* out = img_matrix_reuse(*dst, src->rows, src->cols, out_type);
    if (!out) return;
    *dst = out;

    const int64_t moved_rows = out->rows - magnitude(row_offset);
    const int64_t moved_cols = out->cols - magnitude(col_offset);
    if (made_here) clear_vacated(out, row_offset, col_offset, moved_rows);
    if (moved_rows <= 0 || moved_cols <= 0) return;

    const int64_t src_size = img_elem_size(src->type), out_size = img_elem_size(out->type);
    const int64_t n = moved_cols * channels;
    const uint8_t* s = src->data + std::max(row_offset, 0) * (int64_t)src->step +
                       std::max(col_offset, 0) * channels * src_size;
    uint8_t* d = out->data + std::max<int64_t>(-(int64_t)row_offset, 0) * out->step +
                 std::max<int64_t>(-(int64_t)col_offset, 0) * channels * out_size;
    int64_t src_step = src->step, out_step = out->step;
    /* Onto itself with the contents moving down: bottom row first, so that
     * no source row is overwritten before it is read. Within a row the
     * copy is a memmove. */
    const bool same_storage = out->data == src->data && out_step == src_step &&
                              (out->type & IMG_ELEM_MASK) == (src->type & IMG_ELEM_MASK);
    if (same_storage && row_offset < 0) {
        s += (moved_rows - 1) * src_step;
        d += (moved_rows - 1) * out_step;
        src_step = -src_step;
        out_step = -out_step;
    }
    img_convert_row_fn row = img_convert_row_for(src->type, out->type);
    for (int64_t r = 0; r < moved_rows; r++) {
        row(s, d, n);
        s += src_step;
        d += out_step;
    }
}
