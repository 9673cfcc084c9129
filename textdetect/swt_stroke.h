// The stroke width transform: from a grey image to a map that holds, at
// every pixel lying on a stroke between two facing edges, the width of that
// stroke in pixels, and 0 elsewhere.
#ifndef SWT_STROKE_H
#define SWT_STROKE_H

#include <cstdint>
#include <vector>

#include "img_matrix.h"
#include "swt.h"
#include "swt_owned.h"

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

// What the transform needs of an image whatever the polarity.
struct swt_edges {
    static constexpr uint8_t kBorderContact = 254; // first probed edge lies on the image border
    static constexpr uint8_t kOutside = 253; // on the image's outermost rows or columns, or beyond
    static constexpr uint8_t kNoContact = 255; // no probed position is an edge

    swt_matrix_ptr outline; // sealed edge map, U8, non-zero at edge pixels
    // Derivatives along columns and rows: as 16-bit pairs (gx low, gy high
    // half of y * cols + x, one spare pair at the end) when every value
    // lies within +-32767, else as the S32 matrices gx and gy.
    swt_heap_ptr<uint32_t> pairs;
    swt_matrix_ptr gx, gy;
    std::vector<int32_t> pixels; // edge pixels, y * cols + x, in raster order
    // Per position of the image with a frame of one cell round it (row y,
    // column x at (y + 1) * (cols + 2) + x + 1): kOutside on the frame and
    // on the image's outermost rows and columns; inside them, which of the
    // five probes (left, centre, right, up, down) first meets an edge, or
    // kBorderContact or kNoContact.
    swt_heap_ptr<uint8_t> contact;
};

// Edges, derivatives and contact table of a one-channel U8 image, by the
// kernel_size, edge_low and edge_high of params. Throws std::bad_alloc.
swt_edges swt_find_edges(const img_matrix* image, const swt_config& params);

// Clears map (one channel, the image's size, any element type) and fills it
// with the stroke widths of one polarity (+1: dark strokes, -1: light).
// rays is working storage that a caller may keep from one call to the next.
// Throws std::bad_alloc.
void swt_stroke_widths_from(const swt_edges& edges, int32_t polarity, img_matrix* map,
                            std::vector<swt_ray>& rays);
void swt_stroke_widths_from(const swt_edges& edges, int32_t polarity, img_matrix* map);

// Stroke-width map of a one-channel U8 image. *out receives a new map when
// null (element type from type, IMG_S32 when 0), else is used as it is; the
// caller releases it. Reads polarity, kernel_size, edge_low and edge_high of
// params. Throws std::bad_alloc when memory runs out (*out is then already
// stored and still the caller's).
void swt_stroke_widths(const img_matrix* image, img_matrix** out, img_type type, swt_config params);

#endif
