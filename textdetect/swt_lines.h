// Text lines: glyphs paired with look-alike neighbours, pairs chained when
// they continue one another in a straight direction.
#ifndef SWT_LINES_H
#define SWT_LINES_H

#include <cstdint>
#include <memory>

#include "img_array.h"
#include "swt_glyphs.h"

struct swt_glyph_pair {
    swt_glyph* first;  // the glyph of lower index
    swt_glyph* second; // the glyph of higher index
    int32_t dx;        // step from second's box centre to first's, columns
    int32_t dy;        // ... rows
};

// A line points into the glyph array of its pass and owns its glyphs array
// (malloc'd, one element per glyph, absent while count is 0). Whoever holds
// the record frees that array once when dropping the line.
struct swt_line {
    img_rect bounds;    // union of the glyphs' bounds
    int32_t count;      // glyph pointers in glyphs
    swt_glyph** glyphs; // in the order added, no pointer twice
};

// Lines of one pass's glyphs, kept when they hold at least min_glyphs glyphs
// and are wider than min_elongation times their height. New array of
// swt_line, the caller's (free each line's glyphs, then the array). Throws
// std::bad_alloc when memory runs out.
img_array* swt_build_lines(const img_array* glyphs, double max_thickness_ratio,
                           double max_height_ratio, int32_t max_intensity_diff,
                           double max_distance_ratio, double overlap_ratio, double min_elongation,
                           int32_t min_glyphs);

// Non-zero when pairs a and b (swt_glyph_pair) share a glyph and point along
// one straight direction to within atan(4/7); data is ignored.
int swt_pairs_chain(const void* a, const void* b, void* data);

// Adds glyph to line unless it holds it already, growing the bounds. Throws
// std::bad_alloc when the glyphs array cannot grow (the line is unchanged).
void swt_line_add_glyph(swt_line* line, swt_glyph* glyph);

// Frees the glyphs array of every line of an array of swt_line, then the array.
void swt_lines_destroy(img_array* lines);

struct swt_lines_release {
    void operator()(img_array* lines) const { swt_lines_destroy(lines); }
};
using swt_lines_ptr = std::unique_ptr<img_array, swt_lines_release>;

#endif
