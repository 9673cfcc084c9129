// Glyph extraction: connected components of alike stroke widths in a
// stroke-width map, filtered by size, shape, stroke-width spread and how many
// other components their box encloses.
#ifndef SWT_GLYPHS_H
#define SWT_GLYPHS_H

#include <cstdint>

#include "img_array.h"
#include "img_contour.h"
#include "img_matrix.h"

struct swt_glyph {
    img_rect bounds;      // box of the component's pixels; width, height >= 1
    img_point centre;     // bounds.x + width / 2, bounds.y + height / 2
    int32_t thickness;    // lower median of the stroke widths
    int32_t intensity;    // mean grey level, truncated
    double width_std;     // population standard deviation of the stroke widths
    double width_mean;    // mean stroke width
    img_contour* contour; // only while the glyph is built; null in results
};

// Glyphs of one map, in the raster order of their first pixels. image is the
// detector's U8 image, map the stroke-width map of its size, IMG_S32 or
// IMG_U8 (the same widths give the same glyphs either way). The
// caller destroys the result with img_array_destroy. max_enclosed must not be
// negative. Throws std::bad_alloc when memory runs out.
img_array* swt_extract_glyphs(const img_matrix* image, const img_matrix* map, int32_t max_height,
                              int32_t min_height, int32_t min_pixels, int32_t max_enclosed,
                              double max_aspect, double max_cv);

#endif
