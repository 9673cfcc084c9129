// Line grouping and word splitting.
//
// A line is cut into words by Otsu's threshold on its gaps between
// neighbouring glyphs (left to right), but only when the gaps are spread
// widely compared with their mean: sqrt(between-class variance) > mean gap *
// word_gap_ratio. Gaps above the threshold separate words.
#include "swt_words.h"

#include <algorithm>
#include <cmath>

#include "img_matrix.h"
#include "img_otsu.h"
#include "swt_owned.h"

int swt_lines_overlap(const void* pa, const void* pb, void* data) {
    const img_rect& a = static_cast<const swt_line*>(pa)->bounds;
    const img_rect& b = static_cast<const swt_line*>(pb)->bounds;
    const double* share = static_cast<const double*>(data);
    const int32_t iw = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const int32_t ih = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    if (iw <= 0 || ih <= 0) return 0;
    const int32_t inter = iw * ih, area_a = a.width * a.height, area_b = b.width * b.height;
    return inter > share[0] * double(std::max(area_a, area_b)) &&
           inter > share[1] * double(std::min(area_a, area_b));
}

namespace {

// Empties a word line, freeing its glyphs array.
void clear_word(swt_line* word) {
    std::free(word->glyphs);
    *word = swt_line{};
}

struct WordGuard {
    swt_line word{};
    ~WordGuard() { std::free(word.glyphs); }
};

} // namespace

img_array* swt_split_words(img_array* lines, double word_gap_ratio) {
    swt_array_ptr result(swt_must(img_array_create(sizeof(img_rect), lines->count)));
    int32_t longest = 0;
    for (int i = 0; i < lines->count; ++i)
        longest = std::max(longest, swt_at<swt_line>(lines, i)->count);
    auto gaps = swt_alloc<int32_t>(size_t(std::max(longest - 1, 1)));

    for (int i = 0; i < lines->count; ++i) {
        swt_line& line = *swt_at<swt_line>(lines, i);
        if (line.count > 1) swt_sort_glyphs(line.glyphs, uint64_t(line.count));
        const int ngaps = line.count - 1;
        int32_t largest = -1;
        double sum = 0;
        for (int k = 0; k < ngaps; ++k) {
            const img_rect &g = line.glyphs[k]->bounds, &h = line.glyphs[k + 1]->bounds;
            const int32_t gap = std::max(h.x - (g.x + g.width), 0);
            gaps.get()[k] = gap;
            largest = std::max(largest, gap);
            sum += gap;
        }
        const img_matrix view = img_matrix_view(1, std::max(ngaps, 0), IMG_S32 | 1, gaps.get());
        double v = 0;
        const int32_t t = img_otsu_threshold(&view, &v, largest + 1);
        if (ngaps > 0 && std::isnan(v))
            throw std::bad_alloc(); // no histogram could be had: the only NaN with gaps to measure
        const double mean = sum / double(ngaps);
        if (!(std::sqrt(v) > mean * word_gap_ratio)) {
            swt_append(result.get(), &line.bounds);
            continue;
        }
        WordGuard w;
        swt_line_add_glyph(&w.word, line.glyphs[0]);
        for (int k = 0; k < ngaps; ++k) {
            if (gaps.get()[k] > t) {
                swt_append(result.get(), &w.word.bounds);
                clear_word(&w.word);
            }
            swt_line_add_glyph(&w.word, line.glyphs[k + 1]);
        }
        swt_append(result.get(), &w.word.bounds);
    }
    return result.release();
}
