/* img_pad_border.cpp - copy or convert each source row into place and zero
 * everything around it. */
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

    /* Every byte that receives no source element is zeroed, each byte
     * written once: the rows above and below whole, and around each copied
     * row its margins and the row padding. */
    const int64_t n = (int64_t)a->cols * channels;
    const int64_t out_size = img_elem_size(out->type);
    const int64_t step = out->step;
    const int64_t copied = a->rows > 0 && n > 0 ? a->rows : 0;
    const int64_t before = border.top, after = (int64_t)out->rows - before - copied;
    if (copied == 0) {
        img_matrix_clear(out);
        return;
    }
    memset(out->data, 0, (size_t)(before * step));
    if (after > 0) memset(out->data + (before + copied) * step, 0, (size_t)(after * step));
    const int64_t left_bytes = border.left * channels * out_size;
    const int64_t row_bytes = n * out_size;
    const uint8_t* src = a->data;
    uint8_t* dst = out->data + before * step;
    img_convert_row_fn row = img_convert_row_for(a->type, out->type);
    for (int64_t r = 0; r < copied; r++) {
        memset(dst, 0, (size_t)left_bytes);
        row(src, dst + left_bytes, n);
        memset(dst + left_bytes + row_bytes, 0, (size_t)(step - left_bytes - row_bytes));
        src += a->step;
        dst += step;
    }
}
