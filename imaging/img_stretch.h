/* img_stretch.h - stretching a matrix's value range onto 0..255.
 *
 * The output is a one-channel IMG_U8 matrix of the source's rows and
 * columns. The values are the source's elements (one channel) or the sums
 * of its channels (several, as img_sum_channels sums them with its default
 * type, so 8-bit sources are summed without wrapping), read as doubles. With
 * min and max the running extremes (min = v unless min < v, max = v unless
 * max > v, so a NaN takes over until the next value), every value v gives
 * t = ((v - min) * 255) / (max - min) and the byte 0 when t < 0 or t is NaN,
 * 255 when t > 255, else t truncated. All values equal, or an infinite
 * range, give 0 everywhere. A source with 0 channels gives all zeros.
 *
 * The output follows the output-matrix rule: a NULL *output receives a new
 * dense matrix (the caller's, released with img_matrix_destroy); a matrix
 * already in *output is used as it is and must be a one-channel IMG_U8
 * matrix of at least the source's size. It may be the source itself when
 * that is a one-channel IMG_U8 matrix: the image is stretched in place.
 *
 * Returns at once, without writing anything: when the source or the matrix
 * in *output is not dense, or when the output or the channel sums cannot be
 * made (*output stays as it was).
 */
#ifndef ORMIX_IMG_STRETCH_H
#define ORMIX_IMG_STRETCH_H

#include "img_matrix.h"

void img_stretch_to_u8(const img_matrix* source, img_matrix** output);

#endif
