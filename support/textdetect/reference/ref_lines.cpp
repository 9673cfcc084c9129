// Text lines exactly as the algorithm reads: every two glyphs are tested as
// a pair, and the pairs are grouped by the generic partition, which calls the
// chain test for every ordered pair of pairs. The slow reference for the
// detector's own line builder.
#include <algorithm>
#include <cstdlib>

#include "img_partition.h"
#include "ref_detector.h"
#include "swt_lines.h"
#include "swt_owned.h"

namespace {

// The five pair tests; each bound inclusive.
struct PairLimits {
    // The inv_ fields hold reciprocals, so each ratio is bounded on both sides of 1.
    double thickness, inv_thickness, height, inv_height;
    int32_t intensity;
    double distance, overlap;
};

// Runs the tests in order and fills out only when all of them pass. With a thickness limit of 2,
// thicknesses 6 and 4 give 1.5 and pass, while 9 and 4 give 2.25 and fail.
bool make_pair(const PairLimits& lim, swt_glyph* g, swt_glyph* h, swt_glyph_pair* out) {
    const double thick = double(g->thickness) / double(h->thickness);
    if (thick > lim.thickness || lim.inv_thickness > thick) return false;
    const double high = double(g->bounds.height) / double(h->bounds.height);
    if (high > lim.height || lim.inv_height > high) return false;
    if (std::llabs(int64_t(g->intensity) - h->intensity) > lim.intensity) return false;
    // dx approximates the centre offset with integer halving. For g at x=10 w=8 and h at x=30 w=6
    // it is -20+1 = -19, which is then tested against max(8,6) times the distance ratio.
    const int32_t dx = (g->bounds.x - h->bounds.x) + (g->bounds.width - h->bounds.width) / 2;
    if (double(std::abs(dx)) > double(std::max(g->bounds.width, h->bounds.width)) * lim.distance)
        return false;
    const int32_t overlap =
        std::min(g->bounds.y + g->bounds.height, h->bounds.y + h->bounds.height) -
        std::max(g->bounds.y, h->bounds.y);
    // The smaller height may not exceed the vertical overlap times overlap_ratio. Glyphs that do
    // not overlap give a negative overlap and fail.
    if (double(std::min(g->bounds.height, h->bounds.height)) > double(overlap) * lim.overlap)
        return false;
    // The pair stores pointers into glyphs, so glyphs must outlive every use of the pairs and
    // lines.
    const int32_t dy = (g->bounds.y - h->bounds.y) + (g->bounds.height - h->bounds.height) / 2;
    *out = swt_glyph_pair{g, h, dx, dy};
    return true;
}

} // namespace

img_array* ref_build_lines(const img_array* glyphs, double max_thickness_ratio,
                           double max_height_ratio, int32_t max_intensity_diff,
                           double max_distance_ratio, double overlap_ratio, double min_elongation,
                           int32_t min_glyphs) {
    const PairLimits lim{max_thickness_ratio,    1.0 / max_thickness_ratio, max_height_ratio,
                         1.0 / max_height_ratio, max_intensity_diff,        max_distance_ratio,
                         overlap_ratio};
    swt_array_ptr pairs(swt_must(img_array_create(sizeof(swt_glyph_pair), glyphs->count)));
    // Tests each unordered pair once, with the lower index as first.
    for (int i = 0; i + 1 < glyphs->count; ++i)
        for (int j = i + 1; j < glyphs->count; ++j) {
            swt_glyph_pair p;
            if (make_pair(lim, swt_at<swt_glyph>(glyphs, i), swt_at<swt_glyph>(glyphs, j), &p))
                swt_append(pairs.get(), &p);
        }

    swt_array_ptr groups;
    // n is the number of groups, and groups holds each pair's group index, which picks the line it
    // feeds below.
    const int n = swt_partition(pairs.get(), &groups, swt_pairs_chain, nullptr);

    // The group lines, owned here until kept or dropped.
    swt_lines_ptr block(swt_must(img_array_create(sizeof(swt_line), n)));
    // The storage is cleared before count is set to n, so every line starts empty before its pairs
    // add their glyphs.
    img_array_clear_storage(block.get());
    block->count = n;
    for (int k = 0; k < pairs->count; ++k) {
        const swt_glyph_pair& p = *swt_at<swt_glyph_pair>(pairs.get(), k);
        swt_line* line = swt_at<swt_line>(block.get(), *swt_at<int32_t>(groups.get(), k));
        swt_line_add_glyph(line, p.first);
        swt_line_add_glyph(line, p.second);
    }
    groups.reset();
    pairs.reset();

    swt_lines_ptr result(swt_must(img_array_create(sizeof(swt_line), 5)));
    for (int g = 0; g < n; ++g) {
        swt_line* line = swt_at<swt_line>(block.get(), g);
        // Keeps a line only if it has at least min_glyphs glyphs and is elongated enough. For
        // example, with min_elongation 2 and a height of 20, the width must exceed 40.
        if (line->count >= min_glyphs &&
            double(line->bounds.width) > double(line->bounds.height) * min_elongation) {
            swt_append(result.get(), line);
            // The glyph list now belongs to the result's copy, so block keeps only the lines that
            // were not taken.
            line->glyphs = nullptr; // now the result's
            line->count = 0;
        }
    }
    return result.release();
}
