// The stroke width transform: from a grey image to a map that holds, at
// every pixel lying on a stroke between two facing edges, the width of that
// stroke in pixels, and 0 elsewhere.
#ifndef SWT_STROKE_H
#define SWT_STROKE_H

#include <cstdint>

#include "img_matrix.h"
#include "swt.h"

// One accepted ray: its start (an edge pixel), its end and its width.
struct swt_ray {
    int32_t x0, x1; // columns of start and end
    int32_t y0, y1; // rows of start and end
    int32_t width;  // rounded Euclidean length, 2..99
};
static_assert(sizeof(swt_ray) == 20);

// Sorts rays by width, ascending, with the three-way quicksort's exact order
// of equal widths (the median pass depends on it).
void swt_sort_rays(swt_ray *rays, uint64_t count);

// Stroke-width map of a one-channel U8 image. *out receives a new map when
// null (element type from type, IMG_S32 when 0), else is used as it is; the
// caller releases it. Reads polarity, kernel_size, edge_low and edge_high of
// params. Throws std::bad_alloc when memory runs out (*out is then already
// stored and still the caller's).
void swt_stroke_widths(const img_matrix *image, img_matrix **out, img_type type, swt_config params);

#endif
