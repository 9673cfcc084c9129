/* img_seal.h - closing the corner contacts of one-pixel outlines.
 *
 * Copies an edge map and, wherever two set positions of a 2 x 2 block lie on
 * one of its diagonals, sets the block's other two positions to 1, so that
 * outlines that step diagonally become 4-connected.
 */
#ifndef ORMIX_IMG_SEAL_H
#define ORMIX_IMG_SEAL_H

#include "img_matrix.h"

/* *dst follows the output rule of img_matrix_reuse: one channel, of the
 * element type of `type` when that is non-zero and not floating, else of
 * src's element type. Set means non-zero. Copied values are converted
 * (clamped to 0..255 into IMG_U8; the low 32 bits of IMG_S64 into the
 * narrower types); sealing positions get 1. Input or output that is not
 * IMG_U8, IMG_S32 or IMG_S64 gives an all-zero output. */
void img_seal_outline_gaps(const img_matrix* src, img_matrix** dst, img_type type);

#endif
