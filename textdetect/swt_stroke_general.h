// The stroke width transform for what the fast path does not cover: any
// polarity, any element type of the map, derivatives beyond 16 bits.
#ifndef SWT_STROKE_GENERAL_H
#define SWT_STROKE_GENERAL_H

#include <cstdint>

#include "img_matrix.h"
#include "swt_edges.h"

// Clears map (one channel, the image's size, any element type and row
// step) and fills it with the stroke widths of one polarity. Throws
// std::bad_alloc.
void swt_stroke_widths_general(const swt_edges& edges, int32_t polarity, img_matrix* map);

#endif
