/* img_sum_channels.h - summing the channels of every position.
 *
 * The output has one channel and the source's rows and columns; element
 * (r, c) is the sum of the channels of source position (r, c), held in the
 * output's element type from the first channel on: after every channel the
 * running sum is stored into that type, so integer outputs wrap (an 8-bit
 * output keeps the low 8 bits) and floating sums truncate toward zero into
 * integer outputs (NaN and out-of-range sums give the integer's smallest
 * value, hence 0 in 8 bits), channel by channel. Each addition is done in
 * the wider of the two types (64-bit float, else 32-bit float, else 64-bit
 * integer, else 32-bit integer); floating sums are taken strictly in channel
 * order. A source with 0 channels gives 0 everywhere.
 *
 * Output element type: that of `type` when it is non-zero, else IMG_S32 for
 * an IMG_U8 source and the source's own otherwise. The output follows the
 * output-matrix rule: a NULL *output receives a new dense matrix (the
 * caller's, released with img_matrix_destroy), stored before any element is
 * computed; a matrix already in *output is used as it is, its own element
 * type deciding how the sums are held, and must have at least the source's
 * rows and columns.
 *
 * Returns at once, without writing anything: when the source or the matrix
 * in *output is not dense, or when the output cannot be made (*output stays
 * NULL).
 */
#ifndef ORMIX_IMG_SUM_CHANNELS_H
#define ORMIX_IMG_SUM_CHANNELS_H

#include "img_matrix.h"

void img_sum_channels(const img_matrix* source, img_matrix** output, img_type type);

#endif
