/* img_compare.h - comparing two matrices, finding a NaN, and region views.
 *
 * All three walk a matrix row by row through its own step, so they work on
 * region views (and regions of regions) as on whole matrices.
 */
#ifndef ORMIX_IMG_COMPARE_H
#define ORMIX_IMG_COMPARE_H

#include "img_matrix.h"

/* 0 when a and b are equal within the tolerance of their element type, -1
 * when they differ. Formats (channel count and element type) and sizes must
 * agree; kind and ownership flags are not compared. Then every value of b
 * minus the one of a, in storage order, may be at most 1 in magnitude for
 * integer types (formed exactly, never wrapping) and at most the float
 * nearest to 0.0001 for floating types (in the element type's own
 * precision). A NaN difference never fails, so a NaN matches any value.
 * A matrix that is not dense is not compared: the result is 0 (kept:
 * callers rely on it). */
int img_matrix_compare(const img_matrix* a, const img_matrix* b);

/* 1 + the index of the first NaN of m, values indexed
 * (r * cols + c) * channels + k; 0 when m holds none, and for a matrix that
 * is not dense or not of a floating type. Infinities are not NaN. */
int img_matrix_find_nan(const img_matrix* m);

/* A header over the rows x cols positions of source whose top-left
 * position is (top, left): the source's step and format, IMG_DENSE,
 * IMG_BORROWED_DATA and IMG_EXTERNAL_HEADER. Nothing is copied or
 * allocated; the view reads and writes the source's elements and is valid
 * while the source's storage is; never destroy it. The region must lie
 * inside the source. A source that is not dense gives an empty view
 * (0 rows, 0 cols, no data). */
img_matrix img_matrix_region(const img_matrix* source, int top, int left, int rows, int cols);

#endif
