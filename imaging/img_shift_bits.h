/* img_shift_bits.h - scaling elements by powers of two with integer shifts.
 *
 * Each element of a is read (8-bit values zero-extended to 32 bits), an
 * integer value shifted left by left_shift within its width (32 bits for
 * IMG_U8 and IMG_S32, 64 for IMG_S64; bits past the top are lost), then
 * converted to the output's working value (32-bit signed for IMG_U8 and
 * IMG_S32 outputs: low 32 bits of a 64-bit value, floating values truncated
 * toward zero with NaN and out-of-range values giving INT32_MIN; 64-bit for
 * IMG_S64, 32-bit values sign-extended; the nearest float or double for
 * floating outputs), shifted right arithmetically by right_shift within the
 * output's width when the output is an integer type, and clamped to 0..255
 * for an IMG_U8 output. Floating values are never shifted. Only element
 * bytes are written; row padding is left as it is.
 *
 * The output has a's size and channel count and a's element type (type 0)
 * or the element type of `type`. It follows the output-matrix rule: a NULL
 * *b receives a new dense matrix (the caller's, released with
 * img_matrix_destroy); a matrix already in *b is used as it is, its own
 * element type deciding the conversion, and must have a's size and channel
 * count. It may be a itself: a is then shifted in place.
 *
 * Returns at once, without writing anything: when a or the matrix in *b is
 * not dense, when a count that applies lies outside 0..width - 1 (left_shift
 * for an integer source, right_shift for an integer output; counts that
 * play no part are ignored), or when the output cannot be made (*b stays
 * NULL).
 */
#ifndef ORMIX_IMG_SHIFT_BITS_H
#define ORMIX_IMG_SHIFT_BITS_H

#include "img_matrix.h"

void img_shift_bits(const img_matrix* a, img_matrix** b, img_type type, int left_shift,
                    int right_shift);

#endif
