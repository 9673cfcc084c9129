// Stroke width transform, the path detections take: unit steps (polarity +1
// or -1) over 16-bit derivative pairs, into a framed byte map.
//
// Pass A casts three rays from every edge pixel: along its gradient and
// turned 45 degrees to either side. A ray steps (Bresenham, at most 70 steps)
// towards the darker side for polarity +1 or the lighter side for -1 until it
// meets an edge; when some gradient around that contact points back against
// the start gradient (within atan(4/7)), the ray is accepted, its rounded
// length is its width, and every pixel of its path keeps the smallest width
// of the rays that cover it. Pass B takes the accepted rays in ascending
// order of width (the three-way quicksort's order of equal widths) and sets
// each ray's straight line to the median of its values when that differs
// from the ray's width.
//
// The contact table, the derivative pairs and the map share one framed
// index (swt_edges.h), so a ray is one index that moves by +-1 and +-pitch:
// no bounds tests (the table's frame ends every ray inside the image), no
// coordinates. A ray remembers the cells it passed, so acceptance lowers
// them without walking again, and keeps only its start and its moves (eight
// bytes) for pass B. Most rays are a few steps long, so each step and each
// line cell is written without branches that depend on the data.
//
// Cost per pass: up to 3 rays x 70 steps per edge pixel, one table load
// each; pass B linear in the lines' lengths after an n log n sort.
#include "swt_stroke.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "img_move.h"
#include "img_sort.h"
#include "swt_opposes.h"
#include "swt_owned.h"
#include "swt_stroke_general.h"

namespace {

constexpr int kMaxRaySteps = 70;

// The rounded length int(sqrt(mx^2 + my^2) + 0.5) of a ray that moved mx
// and my cells, for every move count a ray can reach.
struct WidthTable {
    uint8_t width[kMaxRaySteps + 1][kMaxRaySteps + 1];
    WidthTable() {
        for (int mx = 0; mx <= kMaxRaySteps; ++mx)
            for (int my = 0; my <= kMaxRaySteps; ++my)
                width[mx][my] = uint8_t(int32_t(std::sqrt(double(mx * mx + my * my)) + 0.5));
    }
};

const WidthTable& width_table() {
    static const WidthTable table;
    return table;
}

// Lower median of the n cells start[at[i]] by counting: two histograms
// (alternate cells) so that runs of equal values do not wait on each
// other's increments, then the smallest value whose count reaches rank
// (n - 1) / 2.
template <class Offset> int32_t byte_lower_median(const uint8_t* start, const Offset* at, int n) {
    uint8_t even[256] = {}, odd[256] = {};
    int i = 0;
    for (; i + 1 < n; i += 2) {
        ++even[start[at[i]]];
        ++odd[start[at[i + 1]]];
    }
    if (i < n) ++even[start[at[i]]];
    const int need = (n - 1) / 2 + 1;
    int seen = 0, v = 0;
    for (;; ++v) {
        seen += even[v] + odd[v];
        if (seen >= need) return v;
    }
}

// Lower median of three.
int32_t median3(int32_t a, int32_t b, int32_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

class UnitPass {
  public:
    UnitPass(const swt_edges& e, int32_t polarity, uint8_t* cells, swt_rays* rays)
        : contact_(e.contact.get()), pairs_(e.pairs.get()), cells_(cells), pitch_(e.pitch),
          polarity_(polarity), widths_(width_table()), rays_(rays->list.get()) {
        const int64_t pc = e.pitch;
        for (int k = 0; k < 5; ++k) // top-left of the 3 x 3 block round probe k
            block_at_[k] = kSwtProbe[k][0] + kSwtProbe[k][1] * pc - pc - 1;
        for (int signs = 0; signs < 4; ++signs)
            for (int adx = 0; adx < kShort; ++adx)
                for (int ady = 0; ady < kShort; ++ady)
                    line_cells(adx, ady, signs & 1 ? 1 : -1, signs & 2 ? pc : -pc, int32_t(0),
                               short_lines_[signs][adx][ady]);
    }

    // Pass A over every edge pixel; returns the number of accepted rays.
    int64_t cast_all(const int32_t* pixels, int64_t count) {
        for (int64_t i = 0; i < count; ++i) {
            const int32_t start = pixels[i];
            const uint32_t pair = pairs_[start];
            const int32_t gx0 = int16_t(pair & 0xffff), gy0 = int16_t(pair >> 16);
            cast(start, gx0, gy0, gx0, gy0);
            cast(start, gx0, gy0, gx0 - gy0, gx0 + gy0);
            cast(start, gx0, gy0, gx0 + gy0, gy0 - gx0);
        }
        return accepted_;
    }

    // Pass B over the accepted rays, sorted here.
    //
    // Rays of width 2 (most of them) come first and change nothing, so they
    // are only sorted. Such a ray moved 2 cells along one axis and at most 1
    // along the other, so its line has 3 cells; its start and end lie on its
    // path, where pass A left the smallest width of the rays covering them:
    // at most 2 (this ray) and at least 2 (every accepted ray moved 2 cells
    // along some axis). The lower median of (2, any, 2) is 2, the ray's
    // width: the first ray of width 2 writes nothing, so the next one finds
    // the same, and so on.
    void median_pass() {
        if (accepted_ >= 2) swt_sort_short_rays(rays_, uint64_t(accepted_));
        int64_t long_line[kMaxRaySteps + 1];
        for (int64_t k = width_two_; k < accepted_; ++k) {
            const swt_short_ray r = rays_[k];
            const int32_t adx = std::abs(int32_t(r.dx)), ady = std::abs(int32_t(r.dy));
            // The straight line from start to end: max(adx, ady) + 1 cells.
            const int n = std::max(adx, ady) + 1;
            uint8_t* const start = cells_ + r.start;
            if (n <= kShort) {
                const int32_t* line =
                    short_lines_[(r.dx > 0 ? 1 : 0) | (r.dy > 0 ? 2 : 0)][adx][ady];
                const int32_t median = n == 3
                                           ? median3(start[line[0]], start[line[1]], start[line[2]])
                                           : byte_lower_median(start, line, n);
                if (median != r.width)
                    for (int i = 0; i < n; ++i)
                        start[line[i]] = uint8_t(median);
            } else {
                line_cells(adx, ady, r.dx > 0 ? 1 : -1, r.dy > 0 ? pitch_ : -pitch_, int64_t(0),
                           long_line);
                const int32_t median = byte_lower_median(start, long_line, n);
                if (median != r.width)
                    for (int i = 0; i < n; ++i)
                        start[long_line[i]] = uint8_t(median);
            }
        }
    }

  private:
    // One ray from start along (vx, vy). mx and my count the moves along
    // each axis; while both are at most 1 the ray is still beside its start
    // and a contact there is not examined.
    void cast(int32_t start, int32_t gx0, int32_t gy0, int32_t vx, int32_t vy) {
        if (vx == 0 && vy == 0) return; // a ray without direction never leaves its start
        const int32_t ax = std::abs(vx), ay = std::abs(vy);
        const int64_t sx = vx > 0 ? -polarity_ : polarity_;
        const int64_t sy = vy > 0 ? -pitch_ * polarity_ : pitch_ * polarity_;
        int32_t err = ax - ay;
        int64_t index = start;
        int32_t path[kMaxRaySteps + 1];
        path[0] = start;
        int32_t mx = 0, my = 0;
        auto move = [&] {
            const int32_t e2 = 2 * err;
            const bool move_x = e2 > -ay, move_y = e2 < ax;
            err += (move_y ? ax : 0) - (move_x ? ay : 0);
            index += (move_x ? sx : 0) + (move_y ? sy : 0);
            mx += move_x;
            my += move_y;
        };
        // The first step stays beside the start, where only the table's
        // frame can end the ray.
        move();
        path[1] = int32_t(index);
        if (contact_[index] == swt_edges::kOutside) return;
        for (int step = 2; step <= kMaxRaySteps; ++step) {
            move();
            path[step] = int32_t(index);
            const uint8_t code = contact_[index];
            if (code == swt_edges::kNoContact) continue;
            if (code == swt_edges::kOutside) return;
            if (mx <= 1 && my <= 1) continue;
            if (code == swt_edges::kBorderContact ||
                !swt_opposes_pairs(gx0, gy0, pairs_ + index + block_at_[code], pitch_))
                return;
            accept(start, path, step, mx, my, sx, sy);
            return;
        }
    }

    // Lowers the cells path[0 .. last] to the ray's width and keeps the ray.
    void accept(int32_t start, const int32_t* path, int last, int32_t mx, int32_t my, int64_t sx,
                int64_t sy) {
        const uint8_t width = widths_.width[mx][my];
        // Keep the smaller non-zero value: 0 - 1 wraps to 255 and loses.
        const uint8_t less = uint8_t(width - 1);
        for (int i = 0; i <= last; ++i) {
            uint8_t& cell = cells_[path[i]];
            cell = uint8_t(std::min(uint8_t(cell - 1), less) + 1);
        }
        rays_[accepted_++] =
            swt_short_ray{start, int8_t(sx > 0 ? mx : -mx), int8_t(sy > 0 ? my : -my), width, 0};
        width_two_ += width == 2;
    }

    // The offsets from its start of the cells of the straight line to
    // (sx adx, sy ady), sx one column and sy one row either way:
    // max(adx, ady) + 1 of them, written into at.
    template <class Index>
    static void line_cells(int32_t adx, int32_t ady, int64_t sx, int64_t sy, Index first,
                           Index* at) {
        const int n = std::max(adx, ady) + 1;
        int32_t err = adx - ady;
        Index index = first;
        at[0] = index;
        for (int i = 1; i < n; ++i) {
            const int32_t e2 = 2 * err;
            const bool move_x = e2 > -ady, move_y = e2 < adx;
            err += (move_y ? adx : 0) - (move_x ? ady : 0);
            index += Index((move_x ? sx : 0) + (move_y ? sy : 0));
            at[i] = index;
        }
    }

    const uint8_t* const contact_;
    const uint32_t* const pairs_;
    uint8_t* const cells_;
    const int64_t pitch_;
    const int64_t polarity_;
    const WidthTable& widths_;
    swt_short_ray* const rays_;
    int64_t accepted_ = 0;
    int64_t width_two_ = 0; // accepted rays of width 2
    int64_t block_at_[5];
    // Lines of at most kShort cells (most rays are a few cells long), by
    // signs (bit 0: dx > 0, bit 1: dy > 0), adx and ady.
    static constexpr int kShort = 8;
    int32_t short_lines_[4][kShort][kShort][kShort];
};

bool takes_unit_path(const swt_edges& edges, int32_t polarity) {
    return (polarity == 1 || polarity == -1) && edges.pairs;
}

} // namespace

void swt_sort_short_rays(swt_short_ray* rays, uint64_t count) {
    img_sort_records(rays, count, [](const swt_short_ray& r) { return int32_t(r.width); });
}

void swt_width_map_init(swt_width_map* map, const swt_edges& edges) {
    map->cells = swt_block<uint8_t>(size_t(edges.cells()), true);
    map->view =
        img_matrix_view(edges.rows, edges.cols, IMG_U8 | 1, map->cells.get() + edges.pitch + 1);
    map->view.step = int32_t(edges.pitch);
}

void swt_stroke_widths_from(const swt_edges& edges, int32_t polarity, swt_width_map* map,
                            swt_rays* rays) {
    if (!takes_unit_path(edges, polarity)) {
        swt_stroke_widths_general(edges, polarity, &map->view);
        return;
    }
    std::memset(map->cells.get(), 0, size_t(edges.cells()));
    // Three rays per edge pixel at most: room for all of them at once.
    if (rays->room < 3 * edges.count) {
        rays->list.reset();
        rays->list = swt_block<swt_short_ray>(size_t(3 * edges.count) + 1);
        rays->room = 3 * edges.count;
    }
    UnitPass pass(edges, polarity, map->cells.get(), rays);
    pass.cast_all(edges.pixels.get(), edges.count);
    pass.median_pass();
}

void swt_stroke_widths(const img_matrix* image, img_matrix** out, img_type type,
                       swt_config params) {
    const img_type out_type = (type != 0 ? (type & IMG_ELEM_MASK) : IMG_S32) | 1;
    *out = swt_must(img_matrix_reuse(*out, image->rows, image->cols, out_type));
    const swt_edges edges = swt_find_edges(image, params);
    if (!takes_unit_path(edges, params.polarity)) {
        swt_stroke_widths_general(edges, params.polarity, *out);
        return;
    }
    swt_width_map map;
    swt_width_map_init(&map, edges);
    swt_rays rays;
    swt_stroke_widths_from(edges, params.polarity, &map, &rays);
    // Widths are 0..99: every element type holds them exactly.
    img_move(&map.view, out, 0, 0, 0);
}
