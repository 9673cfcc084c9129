// The stroke width transform: from a grey image to a map that holds, at
// every pixel lying on a stroke between two facing edges, the width of that
// stroke in pixels, and 0 elsewhere.
#ifndef SWT_STROKE_H
#define SWT_STROKE_H

#include <cstdint>

#include "img_matrix.h"
#include "swt.h"
#include "swt_block.h"
#include "swt_edges.h"

// One accepted ray: its start (an edge pixel), its end and its width.
struct swt_ray {
    int32_t x0, x1; // columns of start and end
    int32_t y0, y1; // rows of start and end
    int32_t width;  // rounded Euclidean length, 2..99
};
static_assert(sizeof(swt_ray) == 20);

// Sorts rays by width, ascending, with the three-way quicksort's exact order
// of equal widths (the median pass depends on it).
void swt_sort_rays(swt_ray* rays, uint64_t count);

// The same ray in eight bytes, for rays of unit steps: its start as a
// framed index (swt_edges.h) and the signed moves to its end.
struct swt_short_ray {
    int32_t start;
    int8_t dx, dy;
    uint8_t width;
    uint8_t unused;
};
static_assert(sizeof(swt_short_ray) == 8);

// Sorts as swt_sort_rays does: the same keys give the same permutation.
void swt_sort_short_rays(swt_short_ray* rays, uint64_t count);

// Working storage of the transform that one detection keeps from one pass
// to the next: room for three rays per edge pixel.
struct swt_rays {
    swt_block_ptr<swt_short_ray> list;
    int64_t room = 0;
};

// A stroke-width map in the edges' framed layout: U8 cells with a zero
// frame, and a header (view) over the image part of it that the glyph
// stage reads like any map.
struct swt_width_map {
    swt_block_ptr<uint8_t> cells;
    img_matrix view;
};

// A cleared map for the image of edges. Throws std::bad_alloc.
void swt_width_map_init(swt_width_map* map, const swt_edges& edges);

// Clears map and fills it with the stroke widths of one polarity (+1: dark
// strokes, -1: light). rays is working storage a caller may keep from one
// call to the next. Throws std::bad_alloc.
void swt_stroke_widths_from(const swt_edges& edges, int32_t polarity, swt_width_map* map,
                            swt_rays* rays);

// Stroke-width map of a one-channel U8 image. *out receives a new map when
// null (element type from type, IMG_S32 when 0), else is used as it is; the
// caller releases it. Reads polarity, kernel_size, edge_low and edge_high of
// params. Throws std::bad_alloc when memory runs out (*out is then already
// stored and still the caller's).
void swt_stroke_widths(const img_matrix* image, img_matrix** out, img_type type, swt_config params);

#endif
