/* img_gradient.h - the gradient of a matrix in polar form.
 *
 * Direction in degrees (0 along growing columns, 90 along growing rows, in
 * [0, 360]; rounding may give exactly 360) by the rational approximation
 * z / (1 + 0.28 z^2) of the arctangent, and Euclidean magnitude, all in
 * single precision from single-precision derivatives.
 */
#ifndef ORMIX_IMG_GRADIENT_H
#define ORMIX_IMG_GRADIENT_H

#include "img_matrix.h"

/* *angle and *magnitude follow the output rule of img_matrix_reuse and are
 * IMG_F32 with src's channels, whatever angle_type and magnitude_type say
 * (both are ignored). dx and dy are the kernel sizes of the x and the y
 * derivative. A caller-supplied output must be IMG_F32 with src's rows,
 * columns and channels. When an output or a derivative cannot be made, the
 * outputs made so far are left in place and nothing is computed. */
void img_gradient_polar(const img_matrix* src, img_matrix** angle, img_type angle_type,
                        img_matrix** magnitude, img_type magnitude_type, int dx, int dy);

#endif
