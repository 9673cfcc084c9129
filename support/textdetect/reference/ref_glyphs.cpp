// Glyph extraction as the algorithm reads, kept as the reference that the
// detector's own extraction must match record for record.
//
// Stage 1 grows components breadth first in raster order, each into a
// contour with its point list: a neighbour joins when its stroke width is
// within a factor 3 of a running reference width that starts at the current
// pixel's width and drifts towards each joiner. Components of plausible
// height and pixel count become candidates.
// Stage 2 drops candidates whose box or principal axes are too elongated and
// measures their stroke widths (mean, spread, lower median).
// Stage 3 paints every candidate into a label image, then drops those whose
// stroke widths vary too much or whose box holds too many other candidates,
// and takes the mean grey level of the survivors.
#include "ref_detector.h"

#include "swt_glyphs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "swt_owned.h"
#include "swt_wrap.h"

namespace {

struct Candidate {
    swt_glyph glyph;
    swt_contour_ptr contour;
};

int32_t map_at(const img_matrix* map, int x, int y) {
    return reinterpret_cast<const int32_t*>(reinterpret_cast<const unsigned char*>(map->data) +
                                            int64_t(y) * map->step)[x];
}

// Stage 1: components in raster order of their seeds that pass the size test.
std::vector<swt_contour_ptr> grow_components(const img_matrix* map, int32_t max_height,
                                             int32_t min_height, int32_t min_pixels) {
    const int rows = map->rows, cols = map->cols;
    const size_t pixels = size_t(rows) * size_t(cols);
    swt_heap_ptr<uint8_t> visited(
        static_cast<uint8_t*>(swt_must(std::calloc(pixels ? pixels : 1, 1))));
    auto queue = swt_alloc<img_point>(pixels);
    static const int kNeighbours[8][2] = {{-1, 0}, {1, 0},  {-1, -1}, {0, -1},
                                          {1, -1}, {-1, 1}, {0, 1},   {1, 1}};

    std::vector<swt_contour_ptr> found;
    for (int sy = 0; sy < rows; ++sy)
        for (int sx = 0; sx < cols; ++sx) {
            if (map_at(map, sx, sy) == 0 || visited.get()[size_t(sy) * cols + sx]) continue;
            visited.get()[size_t(sy) * cols + sx] = 1;
            swt_contour_ptr contour(swt_must(img_contour_create(1)));
            size_t head = 0, tail = 0;
            queue.get()[tail++] = img_point{sx, sy};
            while (head < tail) {
                const size_t p_index = head;
                const img_point p = queue.get()[head++];
                if (img_contour_add(contour.get(), p) != 0)
                    throw std::bad_alloc(); // the point list could not grow
                double r = map_at(map, p.x, p.y);
                for (const auto& n : kNeighbours) {
                    const int qx = p.x + n[0], qy = p.y + n[1];
                    if (qx < 0 || qx >= cols || qy < 0 || qy >= rows) continue;
                    const int32_t v = map_at(map, qx, qy);
                    uint8_t& seen = visited.get()[size_t(qy) * cols + qx];
                    if (v == 0 || seen || !(r * 3.0 >= v) || !(double(swt_wmul(3, v)) >= r))
                        continue;
                    seen = 1;
                    const size_t q_index = tail;
                    queue.get()[tail++] = img_point{qx, qy};
                    const double d = double(q_index - p_index);
                    r = (r * (d + 1) + v) / (d + 2);
                }
            }
            const int32_t h = contour->bounds.height;
            if (min_height <= h && h <= max_height && contour->count >= min_pixels)
                found.push_back(std::move(contour));
        }
    return found;
}

const img_point* points_of(const img_contour* c) {
    return swt_at<img_point>(c->points, 0);
}

// Stage 2: shape tests and stroke-width statistics, in candidate order.
std::vector<Candidate> measure(std::vector<swt_contour_ptr> contours, const img_matrix* map,
                               double max_aspect, int32_t* scratch) {
    const double min_ratio = 1.0 / max_aspect;
    std::vector<Candidate> candidates;
    for (auto& contour : contours) {
        const img_contour* c = contour.get();
        const img_rect b = c->bounds;
        const double box = double(b.width) / double(b.height);
        if (min_ratio > box || box > max_aspect) {
            contour.reset();
            continue;
        }
        const double n = c->count;
        const double mx = double(c->sum_x) / n, my = double(c->sum_y) / n;
        const double vx = double(c->sum_xx) / n - mx * mx;
        const double vy = double(c->sum_yy) / n - my * my;
        const double cv = double(c->sum_xy) / n - mx * my;
        const double D = std::sqrt((2 * cv) * (2 * cv) + (vx - vy) * (vx - vy));
        const double s = std::sqrt((vx + vy + D) / (vx + vy - D));
        if (min_ratio > s || s > max_aspect) {
            contour.reset();
            continue;
        }
        const img_point* pts = points_of(c);
        double sum = 0;
        for (int i = 0; i < c->count; ++i)
            sum += scratch[i] = map_at(map, pts[i].x, pts[i].y);
        const double mean = sum / n;
        double dev = 0;
        for (int i = 0; i < c->count; ++i)
            dev += (mean - scratch[i]) * (mean - scratch[i]);
        const int mid = (c->count - 1) / 2;
        std::nth_element(scratch, scratch + mid, scratch + c->count);

        swt_glyph g{};
        g.bounds = b;
        g.centre = img_point{b.x + b.width / 2, b.y + b.height / 2};
        g.thickness = scratch[mid];
        g.intensity = 0;
        g.width_std = std::sqrt(dev / n);
        g.width_mean = mean;
        candidates.push_back(Candidate{g, std::move(contour)});
    }
    return candidates;
}

// More than max_enclosed distinct labels other than own in the box.
bool encloses_too_many(const int32_t* labels, int cols, const img_rect& b, int32_t own,
                       int32_t max_enclosed, std::vector<int32_t>& seen) {
    seen.clear();
    for (int y = b.y; y < b.y + b.height; ++y)
        for (int x = b.x; x < b.x + b.width; ++x) {
            const int32_t v = labels[size_t(y) * cols + x];
            if (v == 0 || v == own || std::find(seen.begin(), seen.end(), v) != seen.end())
                continue;
            if (int32_t(seen.size()) == max_enclosed) return true;
            seen.push_back(v);
        }
    return false;
}

int32_t mean_grey(const img_matrix* image, const img_contour* c) {
    const img_point* pts = points_of(c);
    const unsigned char* px = reinterpret_cast<const unsigned char*>(image->data);
    int64_t sum = 0;
    for (int i = 0; i < c->count; ++i)
        sum += px[int64_t(pts[i].y) * image->step + pts[i].x];
    return int32_t(sum / c->count);
}

} // namespace

img_array* ref_extract_glyphs(const img_matrix* image, const img_matrix* map, int32_t max_height,
                              int32_t min_height, int32_t min_pixels, int32_t max_enclosed,
                              double max_aspect, double max_cv) {
    swt_array_ptr result(swt_must(img_array_create(sizeof(swt_glyph), 5)));
    const size_t pixels = size_t(map->rows) * size_t(map->cols);
    auto scratch = swt_alloc<int32_t>(pixels);

    std::vector<Candidate> candidates = measure(
        grow_components(map, max_height, min_height, min_pixels), map, max_aspect, scratch.get());

    int32_t* labels = scratch.get();
    std::fill(labels, labels + pixels, 0);
    for (size_t k = 0; k < candidates.size(); ++k) {
        const img_contour* c = candidates[k].contour.get();
        const img_point* pts = points_of(c);
        for (int i = 0; i < c->count; ++i)
            labels[size_t(pts[i].y) * map->cols + pts[i].x] = int32_t(k + 1);
    }

    std::vector<int32_t> seen;
    seen.reserve(size_t(std::min<int64_t>(max_enclosed, int64_t(candidates.size()))));
    for (size_t k = 0; k < candidates.size(); ++k) {
        Candidate& cand = candidates[k];
        swt_glyph& g = cand.glyph;
        const bool keep =
            !(g.width_std > g.width_mean * max_cv) &&
            !(max_enclosed != 0 &&
              encloses_too_many(labels, map->cols, g.bounds, int32_t(k + 1), max_enclosed, seen));
        if (keep) {
            g.intensity = mean_grey(image, cand.contour.get());
            g.contour = nullptr;
            swt_append(result.get(), &g);
        }
        cand.contour.reset();
    }
    return result.release();
}
