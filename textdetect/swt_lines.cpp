// Text lines from glyphs.
//
// Every two glyphs that look alike (thickness, height, grey level) and stand
// side by side (horizontal distance, vertical overlap) make a pair; pairs are
// listed by (lower glyph index, higher glyph index). Pairs that share a glyph
// and continue one another in a straight direction chain into one group,
// transitively; groups are numbered in the order of their first pair. Each
// group's glyphs make a line, kept when it holds enough glyphs and is clearly
// wider than tall.
//
// Cost: when the overlap limit is a finite number of 0 or more, pairs of
// glyphs whose boxes do not overlap vertically can never form, so only
// glyphs within each other's rows are tested (a sweep in order of top row);
// otherwise every two glyphs are. Chaining is tested only between pairs that
// share a glyph, since no other two pairs can chain, and joined by
// union-find: the cost is the sum over glyphs of their pair count squared.
#include "swt_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

#include "swt_owned.h"

void swt_lines_destroy(img_array* lines) {
    for (int i = 0; i < lines->count; ++i)
        std::free(swt_at<swt_line>(lines, i)->glyphs);
    img_array_destroy(lines);
}

int swt_pairs_chain(const void* pa, const void* pb, void*) {
    const swt_glyph_pair& a = *static_cast<const swt_glyph_pair*>(pa);
    const swt_glyph_pair& b = *static_cast<const swt_glyph_pair*>(pb);
    // 64-bit products: far-apart glyphs of a wide image must not wrap.
    const int64_t dot = int64_t(a.dx) * b.dx + int64_t(a.dy) * b.dy;
    const int64_t cross = int64_t(a.dy) * b.dx - int64_t(a.dx) * b.dy;
    if (a.first == b.first || a.second == b.second)
        return 4 * dot < 7 * cross && 7 * cross < -4 * dot;
    if (a.first == b.second || b.first == a.second)
        return -4 * dot < 7 * cross && 7 * cross < 4 * dot;
    return 0;
}

void swt_line_add_glyph(swt_line* line, swt_glyph* glyph) {
    if (line->count == 0) {
        line->glyphs = static_cast<swt_glyph**>(swt_must(std::malloc(sizeof(swt_glyph*))));
        line->glyphs[0] = glyph;
        line->bounds = glyph->bounds;
        line->count = 1;
        return;
    }
    if (std::find(line->glyphs, line->glyphs + line->count, glyph) != line->glyphs + line->count)
        return;
    auto* grown = static_cast<swt_glyph**>(
        swt_must(std::realloc(line->glyphs, sizeof(swt_glyph*) * (size_t(line->count) + 1))));
    line->glyphs = grown;
    img_rect& r = line->bounds;
    const img_rect& g = glyph->bounds;
    if (g.x < r.x) {
        r.width += r.x - g.x;
        r.x = g.x;
    }
    if (g.x + g.width > r.x + r.width) r.width = g.x + g.width - r.x;
    if (g.y < r.y) {
        r.height += r.y - g.y;
        r.y = g.y;
    }
    if (g.y + g.height > r.y + r.height) r.height = g.y + g.height - r.y;
    line->glyphs[line->count++] = glyph;
}

namespace {

// The five pair tests; each bound inclusive.
struct PairLimits {
    double thickness, inv_thickness, height, inv_height;
    int32_t intensity;
    double distance, overlap;
};

bool make_pair(const PairLimits& lim, swt_glyph* g, swt_glyph* h, swt_glyph_pair* out) {
    const double thick = double(g->thickness) / double(h->thickness);
    if (thick > lim.thickness || lim.inv_thickness > thick) return false;
    const double high = double(g->bounds.height) / double(h->bounds.height);
    if (high > lim.height || lim.inv_height > high) return false;
    if (std::llabs(int64_t(g->intensity) - h->intensity) > lim.intensity) return false;
    const int32_t dx = (g->bounds.x - h->bounds.x) + (g->bounds.width - h->bounds.width) / 2;
    if (double(std::abs(dx)) > double(std::max(g->bounds.width, h->bounds.width)) * lim.distance)
        return false;
    const int32_t overlap =
        std::min(g->bounds.y + g->bounds.height, h->bounds.y + h->bounds.height) -
        std::max(g->bounds.y, h->bounds.y);
    if (double(std::min(g->bounds.height, h->bounds.height)) > double(overlap) * lim.overlap)
        return false;
    const int32_t dy = (g->bounds.y - h->bounds.y) + (g->bounds.height - h->bounds.height) / 2;
    *out = swt_glyph_pair{g, h, dx, dy};
    return true;
}

} // namespace

namespace {

// Index pairs (i < j) of glyphs that pass the pair tests, ascending.
std::vector<std::pair<int32_t, int32_t>> find_pairs(const img_array* glyphs,
                                                    const PairLimits& lim) {
    const int32_t n = glyphs->count;
    auto g = [glyphs](int32_t i) { return swt_at<swt_glyph>(glyphs, i); };
    std::vector<std::pair<int32_t, int32_t>> found;
    swt_glyph_pair unused;
    if (!(std::isfinite(lim.overlap) && lim.overlap >= 0)) {
        for (int32_t i = 0; i + 1 < n; ++i)
            for (int32_t j = i + 1; j < n; ++j)
                if (make_pair(lim, g(i), g(j), &unused)) found.emplace_back(i, j);
        return found;
    }
    std::vector<int32_t> by_top(static_cast<size_t>(n));
    std::iota(by_top.begin(), by_top.end(), 0);
    std::stable_sort(by_top.begin(), by_top.end(),
                     [&](int32_t a, int32_t b) { return g(a)->bounds.y < g(b)->bounds.y; });
    for (size_t p = 0; p < by_top.size(); ++p) {
        const img_rect& top = g(by_top[p])->bounds;
        for (size_t q = p + 1; q < by_top.size() && g(by_top[q])->bounds.y < top.y + top.height;
             ++q) {
            const int32_t i = std::min(by_top[p], by_top[q]), j = std::max(by_top[p], by_top[q]);
            if (make_pair(lim, g(i), g(j), &unused)) found.emplace_back(i, j);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

int32_t find_root(std::vector<int32_t>& parent, int32_t k) {
    while (parent[size_t(k)] != k) {
        parent[size_t(k)] = parent[size_t(parent[size_t(k)])];
        k = parent[size_t(k)];
    }
    return k;
}

// Group number of every pair: pairs joined through chains of swt_pairs_chain
// share a group; groups numbered in the order of their first pair.
std::vector<int32_t> group_pairs(const img_array* pairs, const img_array* glyphs, int* groups) {
    const int32_t m = pairs->count;
    auto pair = [pairs](int32_t k) { return swt_at<swt_glyph_pair>(pairs, k); };
    const swt_glyph* base = swt_at<swt_glyph>(glyphs, 0);
    auto index_of = [base](const swt_glyph* g) { return size_t(g - base); };
    // Pairs of each glyph, as offsets into one list.
    std::vector<int32_t> start(size_t(glyphs->count) + 1, 0), members(size_t(m) * 2);
    for (int32_t k = 0; k < m; ++k) {
        ++start[index_of(pair(k)->first) + 1];
        ++start[index_of(pair(k)->second) + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<int32_t> fill(start.begin(), start.end() - 1);
    for (int32_t k = 0; k < m; ++k) {
        members[size_t(fill[index_of(pair(k)->first)]++)] = k;
        members[size_t(fill[index_of(pair(k)->second)]++)] = k;
    }

    std::vector<int32_t> parent(static_cast<size_t>(m));
    std::iota(parent.begin(), parent.end(), 0);
    for (size_t g = 0; g + 1 < start.size(); ++g)
        for (int32_t a = start[g]; a < start[g + 1]; ++a)
            for (int32_t b = a + 1; b < start[g + 1]; ++b) {
                const int32_t pa = members[size_t(a)], pb = members[size_t(b)];
                if (swt_pairs_chain(pair(pa), pair(pb), nullptr)) {
                    const int32_t ra = find_root(parent, pa), rb = find_root(parent, pb);
                    parent[size_t(std::max(ra, rb))] = std::min(ra, rb);
                }
            }

    std::vector<int32_t> number(static_cast<size_t>(m), -1), out(static_cast<size_t>(m));
    *groups = 0;
    for (int32_t k = 0; k < m; ++k) {
        int32_t& n = number[size_t(find_root(parent, k))];
        if (n < 0) n = (*groups)++;
        out[size_t(k)] = n;
    }
    return out;
}

} // namespace

img_array* swt_build_lines(const img_array* glyphs, double max_thickness_ratio,
                           double max_height_ratio, int32_t max_intensity_diff,
                           double max_distance_ratio, double overlap_ratio, double min_elongation,
                           int32_t min_glyphs) {
    const PairLimits lim{max_thickness_ratio,    1.0 / max_thickness_ratio, max_height_ratio,
                         1.0 / max_height_ratio, max_intensity_diff,        max_distance_ratio,
                         overlap_ratio};
    swt_array_ptr pairs(swt_must(img_array_create(sizeof(swt_glyph_pair), glyphs->count)));
    for (const auto& [i, j] : find_pairs(glyphs, lim)) {
        swt_glyph_pair p;
        make_pair(lim, swt_at<swt_glyph>(glyphs, i), swt_at<swt_glyph>(glyphs, j), &p);
        swt_append(pairs.get(), &p);
    }
    int n = 0;
    const std::vector<int32_t> group = group_pairs(pairs.get(), glyphs, &n);

    // The group lines, owned here until kept or dropped.
    swt_lines_ptr block(swt_must(img_array_create(sizeof(swt_line), n)));
    img_array_clear_storage(block.get());
    block->count = n;
    for (int k = 0; k < pairs->count; ++k) {
        const swt_glyph_pair& p = *swt_at<swt_glyph_pair>(pairs.get(), k);
        swt_line* line = swt_at<swt_line>(block.get(), group[size_t(k)]);
        swt_line_add_glyph(line, p.first);
        swt_line_add_glyph(line, p.second);
    }
    pairs.reset();

    swt_lines_ptr result(swt_must(img_array_create(sizeof(swt_line), 5)));
    for (int g = 0; g < n; ++g) {
        swt_line* line = swt_at<swt_line>(block.get(), g);
        if (line->count >= min_glyphs &&
            double(line->bounds.width) > double(line->bounds.height) * min_elongation) {
            swt_append(result.get(), line);
            line->glyphs = nullptr; // now the result's
            line->count = 0;
        }
    }
    return result.release();
}
