/* img_seal.cpp - closing diagonal contacts of outlines in one pass.
 *
 * Each 2 x 2 block is looked at once, from its top-left position, and the
 * copy of the input is folded into the same pass: a position is copied only
 * while its output is still 0, so a 1 put there by a rule from the row above
 * or the column to the left is kept, and a rule may overwrite a copy just
 * made. The rules read only the input.
 */
#include "img_seal.h"

#include "img_convert.h"

#include <stddef.h>

namespace {

bool integral(img_type elem) {
    return elem == IMG_U8 || elem == IMG_S32 || elem == IMG_S64;
}

/* Copy conversion: clamp into 8 bits, low 32 bits into 32, widen into 64. */
template <class Out> Out convert(int64_t v);
template <> uint8_t convert<uint8_t>(int64_t v) {
    return img_sat_u8(img_low32(v));
}
template <> int32_t convert<int32_t>(int64_t v) {
    return img_low32(v);
}
template <> int64_t convert<int64_t>(int64_t v) {
    return v;
}

template <class In, class Out> void seal(const img_matrix* src, img_matrix* dst) {
    const int32_t rows = src->rows, cols = src->cols;
    auto in = [src](int32_t r) { return (const In*)(src->data + (size_t)r * (size_t)src->step); };
    auto out = [dst](int32_t r) { return (Out*)(dst->data + (size_t)r * (size_t)dst->step); };
    auto copy = [](Out& b, In a) {
        if (b == 0) b = convert<Out>((int64_t)a);
    };
    for (int32_t r = 0; r + 1 < rows; r++) {
        const In *a0 = in(r), *a1 = in(r + 1);
        Out *b0 = out(r), *b1 = out(r + 1);
        for (int32_t c = 0; c + 1 < cols; c++) {
            copy(b0[c], a0[c]);
            if (a0[c] != 0 && a1[c + 1] != 0) {
                b1[c] = 1;
                b0[c + 1] = 1;
            }
            if (a1[c] != 0 && a0[c + 1] != 0) {
                b0[c] = 1;
                b1[c + 1] = 1;
            }
        }
        if (cols > 0) copy(b0[cols - 1], a0[cols - 1]);
    }
    if (rows > 0) {
        const In* a = in(rows - 1);
        Out* b = out(rows - 1);
        for (int32_t c = 0; c < cols; c++)
            copy(b[c], a[c]);
    }
}

template <class In> void seal_into(const img_matrix* src, img_matrix* dst, img_type out_elem) {
    switch (out_elem) {
    case IMG_U8:
        seal<In, uint8_t>(src, dst);
        break;
    case IMG_S32:
        seal<In, int32_t>(src, dst);
        break;
    default:
        seal<In, int64_t>(src, dst);
        break;
    }
}

} // namespace

void img_seal_outline_gaps(const img_matrix* src, img_matrix** dst, img_type type) {
    const img_type in_elem = src->type & IMG_ELEM_MASK;
    const img_type out_elem =
        (type && !(type & (IMG_F32 | IMG_F64))) ? (type & IMG_ELEM_MASK) : in_elem;
    *dst = img_matrix_reuse(*dst, src->rows, src->cols, out_elem | 1);
    if (!*dst) return;
    img_matrix_clear(*dst);
    const img_type dst_elem = (*dst)->type & IMG_ELEM_MASK;
    if (!integral(in_elem) || !integral(dst_elem)) return;
    switch (in_elem) {
    case IMG_U8:
        seal_into<uint8_t>(src, *dst, dst_elem);
        break;
    case IMG_S32:
        seal_into<int32_t>(src, *dst, dst_elem);
        break;
    default:
        seal_into<int64_t>(src, *dst, dst_elem);
        break;
    }
}
