/* img_slice.h - copying a window of a matrix, converting its elements.
 *
 * The destination is row_count x col_count positions with the source's
 * channel count and the source's element type (type 0) or the element type
 * of `type`. Destination element (r, c) receives source element
 * (first_row + r, first_col + c), converted as img_convert_elem converts,
 * wherever that lies inside the source. A window that reaches outside the
 * source (first_row or first_col may be negative) clears the whole
 * destination first, so everything outside the source reads 0; a window
 * wholly inside clears nothing.
 *
 * The destination follows the output-matrix rule: a NULL *dst receives a
 * new dense matrix (the caller's, released with img_matrix_destroy); a
 * matrix already in *dst is used as it is, its own element type deciding
 * the conversion, and must hold the window with the source's channel count.
 *
 * Returns at once, without writing anything: when the source or the matrix
 * in *dst is not dense, when *dst is the source itself (clearing would erase
 * the window), or when the destination cannot be made (*dst stays NULL,
 * e.g. for a negative count).
 */
#ifndef ORMIX_IMG_SLICE_H
#define ORMIX_IMG_SLICE_H

#include "img_matrix.h"

void img_slice(const img_matrix* src, img_matrix** dst, img_type type, int first_row, int first_col,
               int row_count, int col_count);

#endif
