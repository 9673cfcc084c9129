/* img_canny.h - binary edge map of a grey matrix, entirely in integers.
 *
 * Sobel-type derivatives in x and y, the L1 gradient magnitude, suppression
 * of positions that are not a local maximum along their gradient direction
 * (horizontal, vertical or one of the diagonals, chosen by fixed-point
 * tangent tests), then hysteresis between a low and a high threshold over
 * 8-connected neighbours.
 */
#ifndef ORMIX_IMG_CANNY_H
#define ORMIX_IMG_CANNY_H

#include "img_matrix.h"

/* *dst follows the output rule of img_matrix_reuse: one channel of
 * (type & IMG_ELEM_MASK), or IMG_U8 when type is 0; it receives 1 at edge
 * positions and 0 elsewhere. src has one channel, IMG_U8 or IMG_S32 (other
 * element types give an all-zero map). low and high are rounded half up to
 * integers; a magnitude at or below low is never an edge, one above high
 * always is, one in between only when joined to such. kernel_size chooses
 * the derivative (3: the 3 x 3 Sobel pair). When working storage cannot be
 * had the map is left all zero; when *dst cannot be made it stays NULL. */
void img_edge_detect(const img_matrix* src, img_matrix** dst, img_type type, int kernel_size,
                     double low, double high);

/* The same map from derivatives already made: gx and gy IMG_S32, one
 * channel, of the same size (as img_derivative gives them for kernel_size in
 * x and in y); dst an existing matrix of their size and one channel. When
 * working storage cannot be had dst is left all zero. */
void img_edge_detect_gradients(const img_matrix* gx, const img_matrix* gy, img_matrix* dst,
                               double low, double high);

#endif
