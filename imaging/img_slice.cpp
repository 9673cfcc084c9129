/* img_slice.cpp - clip the window to the source and convert its rows. */
#include "img_slice.h"

#include "img_convert_row.h"

#include <algorithm>

void img_slice(const img_matrix* src, img_matrix** dst, img_type type, int first_row, int first_col,
               int row_count, int col_count) {
    if (!img_matrix_as_dense((void*)src) || (*dst && !img_matrix_as_dense(*dst))) return;
    // Rejects a destination that is the source or shares its data. Clearing it, or converting a
    // window onto the same storage, would overwrite what is still to be read.
    if (*dst == src || (*dst && src->data && (*dst)->data == src->data)) return;
    const img_type channels = src->type & IMG_CHANNEL_MASK;
    const img_type out_type =
        type ? (type & IMG_ELEM_MASK) | channels : src->type & IMG_FORMAT_MASK;
    img_matrix* out = img_matrix_reuse(*dst, row_count, col_count, out_type);
    if (!out) return;
    *dst = out;

    // Widened to 64 bits, so first_row + row_count cannot overflow.
    const int64_t top = first_row, left = first_col;
    const bool inside =
        top >= 0 && left >= 0 && top + row_count <= src->rows && left + col_count <= src->cols;
    if (!inside) img_matrix_clear(out);

    // Example: with first_row = -2, copying starts at source row 0 and destination row 2. Rows
    // then runs to the smaller of row_count - 2 and the source's rows.
    const int64_t src_row0 = std::max<int64_t>(top, 0), dst_row0 = std::max<int64_t>(-top, 0);
    const int64_t src_col0 = std::max<int64_t>(left, 0), dst_col0 = std::max<int64_t>(-left, 0);
    // rows or n is 0 or less when the window misses the source entirely. The destination is then
    // only cleared.
    const int64_t rows = std::min<int64_t>(row_count - dst_row0, src->rows - src_row0);
    const int64_t n = std::min<int64_t>(col_count - dst_col0, src->cols - src_col0) * channels;
    if (rows <= 0 || n <= 0) return;
    const int64_t src_size = img_elem_size(src->type), out_size = img_elem_size(out->type);
    const uint8_t* s = src->data + src_row0 * src->step + src_col0 * channels * src_size;
    uint8_t* d = out->data + dst_row0 * out->step + dst_col0 * channels * out_size;
    img_convert_row_fn row = img_convert_row_for(src->type, out->type);
    for (int64_t r = 0; r < rows; r++) {
        row(s, d, n);
        s += src->step;
        d += out->step;
    }
}
