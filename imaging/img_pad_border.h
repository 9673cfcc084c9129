/* img_pad_border.h - copying a matrix into the middle of a zero border.
 *
 * The output has `top` + a's rows + `bottom` rows and `left` + a's columns +
 * `right` columns, a's channel count, and a's element type (type 0) or the
 * element type of `type`. Element (r, c, k) of a lands at (r + top,
 * c + left, k), converted as img_convert_elem converts; every other byte of
 * the output, row padding included, is zero.
 *
 * The output follows the output-matrix rule: a NULL *b receives a new dense
 * matrix (the caller's, released with img_matrix_destroy); a matrix already
 * in *b is used as it is, its own element type deciding the conversion, and
 * must have a's channel count, room for the padded size and no storage
 * shared with a.
 *
 * Returns at once, without writing anything: when a or the matrix in *b is
 * not dense, a margin is negative, the padded size does not fit in 32 bits,
 * or the output cannot be made (*b stays NULL).
 */
#ifndef ORMIX_IMG_PAD_BORDER_H
#define ORMIX_IMG_PAD_BORDER_H

#include "img_matrix.h"

/* Margins in positions, each zero or more. */
typedef struct img_border {
    int32_t left;   /* columns before column 0 */
    int32_t top;    /* rows above row 0 */
    int32_t right;  /* columns after the last column */
    int32_t bottom; /* rows below the last row */
} img_border;

void img_pad_border(const img_matrix* a, img_matrix** b, img_type type, img_border border);

#endif
