// The detector's driver and its exported entry.
//
// Edges and derivatives are found once; per polarity (dark strokes on light
// ground, then the opposite) a pass then makes a stroke-width map, glyphs and
// text lines. The lines of both passes are
// pooled and grouped by overlap; each group then yields either the words of
// its first widest line or the rectangle of its first largest line.
#include "swt_run.h"

#include <cstring>

#include "swt_config.h"
#include "swt_glyphs.h"
#include "swt_lines.h"
#include "swt_owned.h"
#include "swt_stroke.h"
#include "swt_words.h"

namespace {

struct Pass {
    swt_array_ptr glyphs;
    swt_lines_ptr lines;
};

// One polarity's glyphs and lines; map and rays are the passes' working
// storage.
Pass run_pass(const img_matrix* image, const swt_edges& edges, swt_width_map* widths,
              swt_rays* rays, const swt_config& params) {
    swt_stroke_widths_from(edges, params.polarity, widths, rays);
    const img_matrix* map = &widths->view;
    Pass pass;
    pass.glyphs.reset(swt_extract_glyphs(
        image, map, params.glyph_max_height, params.glyph_min_height, params.glyph_min_pixels,
        params.glyph_max_enclosed, params.glyph_max_aspect, params.glyph_max_width_cv));
    pass.lines.reset(swt_build_lines(pass.glyphs.get(), params.pair_max_thickness_ratio,
                                     params.pair_max_height_ratio, params.pair_max_intensity_diff,
                                     params.pair_max_distance_ratio, params.pair_overlap_ratio,
                                     params.line_min_elongation, params.line_min_glyphs));
    return pass;
}

// Moves every line of from to the end of into; from is destroyed.
void pool_lines(img_array* into, swt_lines_ptr from) {
    for (int i = 0; i < from->count; ++i) {
        swt_line* line = swt_at<swt_line>(from.get(), i);
        swt_append(into, line);
        line->glyphs = nullptr;
        line->count = 0;
    }
}

img_array* split_path(img_array* pool, const img_array* groups, int n, double word_gap_ratio) {
    swt_lines_ptr reps(swt_must(img_array_create(sizeof(swt_line), n)));
    img_array_clear_storage(reps.get());
    reps->count = n;
    for (int i = 0; i < pool->count; ++i) {
        swt_line* line = swt_at<swt_line>(pool, i);
        swt_line* rep = swt_at<swt_line>(reps.get(), *swt_at<int32_t>(groups, i));
        if (rep->bounds.width < line->bounds.width) {
            std::free(rep->glyphs);
            *rep = *line;
            line->glyphs = nullptr;
            line->count = 0;
        }
    }
    return swt_split_words(reps.get(), word_gap_ratio);
}

img_array* largest_path(const img_array* pool, const img_array* groups, int n) {
    swt_array_ptr result(swt_must(img_array_create(sizeof(img_rect), n)));
    img_array_clear_storage(result.get());
    result->count = n;
    for (int i = 0; i < pool->count; ++i) {
        const img_rect& b = swt_at<swt_line>(pool, i)->bounds;
        img_rect* r = swt_at<img_rect>(result.get(), *swt_at<int32_t>(groups, i));
        if (int64_t(r->width) * r->height < int64_t(b.width) * b.height) *r = b;
    }
    return result.release();
}

swt_array_ptr empty_result() {
    return swt_array_ptr(img_array_create(sizeof(img_rect), 0));
}

} // namespace

img_array* swt_run(const img_matrix* image, swt_config params) {
    Pass dark, light;
    {
        const swt_edges edges = swt_find_edges(image, params);
        // Widths lie in 2..99 with unit steps, so a byte map holds them
        // exactly.
        swt_width_map widths;
        swt_width_map_init(&widths, edges);
        swt_rays rays;
        params.polarity = 1;
        dark = run_pass(image, edges, &widths, &rays, params);
        params.polarity = -1;
        light = run_pass(image, edges, &widths, &rays, params);
    }

    swt_lines_ptr pool = std::move(dark.lines);
    pool_lines(pool.get(), std::move(light.lines));

    swt_array_ptr groups;
    const int n =
        swt_partition(pool.get(), &groups, swt_lines_overlap, &params.merge_overlap_large);

    if (params.split_words != 0 && n > 0)
        return split_path(pool.get(), groups.get(), n, params.word_gap_ratio);
    return largest_path(pool.get(), groups.get(), n);
}

// Everything a script hands in is checked here; any failure inside yields the
// empty array made first, and no exception leaves.
extern "C" img_array* swt_detect(const uint8_t* pixels, int32_t width, int32_t height,
                                 const swt_config* config) {
    swt_array_ptr empty;
    try {
        empty = empty_result();
        if (!empty) return nullptr;
        if (!pixels || width < 3 || height < 3 || int64_t(width) * height > (int64_t(1) << 26))
            return empty.release();
        swt_config params;
        std::memcpy(&params, config ? config : &swt_default_config, sizeof params);
        if (params.kernel_size <= 0 || params.kernel_size > 31) return empty.release();
        if (params.glyph_max_enclosed < 0) params.glyph_max_enclosed = 0;

        swt_matrix_ptr header(swt_must(img_matrix_create(
            height, width, IMG_U8 | 1 | IMG_BORROWED_DATA, const_cast<uint8_t*>(pixels))));
        return swt_run(header.get(), params);
    } catch (...) {
        return empty.release();
    }
}
