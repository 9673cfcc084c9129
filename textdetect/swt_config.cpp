// The default parameter block, and the layout the scripts build it with.
#include "swt_config.h"

#include <cstddef>

static_assert(sizeof(swt_config) == 144, "the scripts pack 144 bytes");
static_assert(alignof(swt_config) == 8, "the block is aligned to 8");
static_assert(offsetof(swt_config, polarity) == 12);
static_assert(offsetof(swt_config, merge_overlap_large) == 16);
static_assert(offsetof(swt_config, kernel_size) == 32);
static_assert(offsetof(swt_config, glyph_max_enclosed) == 56);
static_assert(offsetof(swt_config, glyph_max_aspect) == 64);
static_assert(offsetof(swt_config, pair_max_intensity_diff) == 96);
static_assert(offsetof(swt_config, pair_max_distance_ratio) == 104);
static_assert(offsetof(swt_config, line_min_elongation) == 120);
static_assert(offsetof(swt_config, line_min_glyphs) == 128);
static_assert(offsetof(swt_config, split_words) == 132);
static_assert(offsetof(swt_config, word_gap_ratio) == 136);

const swt_config swt_default_config = {
    1,    // reserved_a
    1,    // reserved_b
    0,    // reserved_c
    0,    // polarity
    0.1,  // merge_overlap_large
    0.8,  // merge_overlap_small
    3,    // kernel_size
    124,  // edge_low
    204,  // edge_high
    300,  // glyph_max_height
    8,    // glyph_min_height
    38,   // glyph_min_pixels
    3,    // glyph_max_enclosed
    0,    // pad_60
    8.0,  // glyph_max_aspect
    0.83, // glyph_max_width_cv
    1.5,  // pair_max_thickness_ratio
    1.7,  // pair_max_height_ratio
    31,   // pair_max_intensity_diff
    0,    // pad_100
    2.9,  // pair_max_distance_ratio
    1.3,  // pair_overlap_ratio
    1.9,  // line_min_elongation
    3,    // line_min_glyphs
    1,    // split_words
    1.0,  // word_gap_ratio
};
