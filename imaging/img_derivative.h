/* img_derivative.h - spatial derivatives of a dense matrix.
 *
 * Every channel of every position is filtered on its own with one of seven
 * kernel cases chosen by (dx, dy), first match wins:
 *   (1, 0)                central difference along x, doubled one-sided
 *                         differences at the first and last column
 *   (0, 1)                the same down the columns
 *   (1, 1) or (-1, -1)    diagonal difference: the neighbour one row down and
 *                         one column right minus the one up and left
 *   (1, -1) or (-1, 1)    anti-diagonal: down and left minus up and right
 *   (3, 0)                3 x 3 Sobel in x, replicated edges
 *   (0, 3)                3 x 3 Sobel in y, replicated edges
 *   anything else         separable Gaussian derivative of size max(dx, dy):
 *                         derivative along x when dx >= dy, else along y;
 *                         size <= 0 gives all zeros
 * Positive results mean values growing towards higher columns (x) or rows
 * (y). Results are not divided by any kernel scale.
 *
 * Arithmetic: 8- and 32-bit integer elements compute in 32-bit integers,
 * 64-bit ones in 64-bit integers, floats in float, doubles in double;
 * integers wrap. A result is stored into the output element type by: into
 * IMG_U8 a signed 32-bit value clamped to 0..255 (floats truncated first,
 * 64-bit integers cut to their low 32 bits first); into integers, floats
 * truncated toward zero (NaN and out-of-range give the type's smallest
 * value) and 64-bit integers cut to 32 bits; into floats, nearest. The 3 x 3
 * cases store after each of their two passes (vertical in the input's
 * arithmetic, then horizontal in the output's); the Gaussian case converts
 * its input into the output type first and computes in it (taps scaled by
 * 256 and shifted back for IMG_S32; all zeros for IMG_U8).
 *
 * Images smaller than a kernel are handled by clamping every neighbour into
 * the image; an image with no rows, columns or channels gets nothing written.
 * Row padding of the output is never written.
 *
 * Thread-safe for distinct outputs: no shared state.
 */
#ifndef ORMIX_IMG_DERIVATIVE_H
#define ORMIX_IMG_DERIVATIVE_H

#include "img_matrix.h"

/* Filters the dense matrix a into *b.
 *   *b NULL:  a new matrix of a's rows, cols and channel count is made, of
 *             element type (type & IMG_ELEM_MASK), or IMG_S32 when type is 0
 *             or names none of the five element types; the caller owns it
 *             and releases it with img_matrix_destroy. When it cannot be made
 *             *b stays NULL and nothing is computed.
 *   *b set:   filled in place; its own element type decides the output
 *             conversion whatever type says. It must be dense, have a's
 *             rows, cols and channel count and not share a's storage.
 * An input element type that is none of the five is read as IMG_U8. */
void img_derivative(const img_matrix* a, img_matrix** b, img_type type, int dx, int dy);

#endif
