/* img_move.h - shifting a matrix's contents by whole positions.
 *
 * Destination element (r, c) takes source element (r + row_offset,
 * c + col_offset), converted as img_convert_elem converts, wherever that
 * lies inside the source: a positive row offset moves the contents up, a
 * positive column offset moves them left. The vacated rows and columns of a
 * destination made by the call are zero; those of a destination passed in
 * keep what it held.
 *
 * The destination follows the output-matrix rule: a NULL *dst receives a
 * new dense matrix of the source's size and channel count and the source's
 * element type (type 0) or the element type of `type` (the caller's,
 * released with img_matrix_destroy); a matrix already in *dst is used as it
 * is, its own element type deciding the conversion and its own rows and
 * columns bounding the work, and must have the source's size and channel
 * count. It may be the source itself: the rows and elements are then taken
 * in the order the offsets need.
 *
 * Returns at once, without writing anything: when the source or the matrix
 * in *dst is not dense, or when the destination cannot be made (*dst stays
 * NULL).
 */
#ifndef ORMIX_IMG_MOVE_H
#define ORMIX_IMG_MOVE_H

#include "img_matrix.h"

void img_move(const img_matrix* src, img_matrix** dst, img_type type, int row_offset,
              int col_offset);

#endif
