/* img_pad_border.cpp - zero the whole output once, then copy or convert
 * each source row into place. */
#include "img_pad_border.h"

#include "img_convert_row.h"

#include <string.h>

void img_pad_border(const img_matrix* a, img_matrix** b, img_type type, img_border border) {
    if (!img_matrix_as_dense((void*)a) || (*b && !img_matrix_as_dense(*b))) return;
    if (border.left < 0 || border.top < 0 || border.right < 0 || border.bottom < 0) return;
    const int64_t rows = (int64_t)a->rows + border.top + border.bottom;
    const int64_t cols = (int64_t)a->cols + border.left + border.right;
    if (rows > INT32_MAX || cols > INT32_MAX) return;
    const img_type channels = a->type & IMG_CHANNEL_MASK;
    const img_type out_type = type ? (type & IMG_ELEM_MASK) | channels : a->type & IMG_FORMAT_MASK;
    img_matrix* out = img_matrix_reuse(*b, (int)rows, (int)cols, out_type);
    if (!out) return;
    *b = out;

    img_matrix_clear(out);
    const int64_t n = (int64_t)a->cols * channels;
    if (a->rows <= 0 || n <= 0) return;
    const int64_t out_size = img_elem_size(out->type);
    uint8_t* dst = out->data + border.top * (int64_t)out->step + border.left * channels * out_size;
    const uint8_t* src = a->data;
    img_convert_row_fn row = img_convert_row_for(a->type, out->type);
    for (int32_t r = 0; r < a->rows; r++) {
        row(src, dst, n);
        src += a->step;
        dst += out->step;
    }
}
