/* img_otsu.h - Otsu's threshold over the values of a matrix.
 *
 * Histograms the values into `range` bins (below 0 into bin 0, range or
 * more into the last bin), then picks the bin t that maximises the
 * between-class variance of {values <= t} and {values > t}; ties keep the
 * lowest t.
 */
#ifndef ORMIX_IMG_OTSU_H
#define ORMIX_IMG_OTSU_H

#include "img_matrix.h"

/* Returns the threshold, a bin index in 0 .. range - 1 (0 when no split
 * exists). When variance is non-null it receives the between-class variance
 * divided twice by the number of values (0 / 0, not a number, for an empty
 * matrix). src has one channel; each element is reduced to a 32-bit integer
 * (floating values truncated toward zero, NaN and values past the 32-bit
 * range counting as -2^31; IMG_S64 by its low 32 bits). A range below 1
 * counts nothing and gives threshold 0 and variance 0 / N / N. */
int img_otsu_threshold(const img_matrix* src, double* variance, int range);

#endif
