// Glyph extraction.
//
// Stage 1 grows components breadth first in raster order: a neighbour joins
// when its stroke width is within a factor 3 of a running reference width
// that starts at the current pixel's width and drifts towards each joiner.
// Because that reference depends on the order in which pixels are queued, a
// component is not simply a connected set, and the fill must run in exactly
// this order. Components of plausible height and pixel count become
// candidates.
// Stage 2 drops candidates whose box or principal axes are too elongated and
// measures their stroke widths (mean, spread, lower median).
// Stage 3 paints every candidate into a label image, then drops those whose
// stroke widths vary too much or whose box holds too many other candidates,
// and takes the mean grey level of the survivors.
//
// The fill works on a copy of the map with a one-cell frame in which a cell
// is non-zero exactly while it can still join (its width is non-zero and it
// is not queued yet; the frame is 0), so a neighbour costs one load and no
// bounds test. All components are queued into one point list, each after
// the candidates before it: a component's pixels are its stretch of the
// list in queue order, its box and exact moment sums are kept on the way,
// and a component that is no candidate gives its stretch back.
//
// Cost: linear in the map for the fill; the enclosure test costs each
// candidate's box area times at most max_enclosed comparisons.
#include "swt_glyphs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "swt_block.h"
#include "swt_owned.h"
#include "swt_wrap.h"

namespace {

// A component that passed the size test: box, moment sums and where its
// pixels lie in the candidates' point list.
struct Component {
    img_rect bounds;
    int32_t count;
    int64_t sum_x, sum_y, sum_xy, sum_xx, sum_yy;
    size_t first; // index of its first pixel in the point list
};

struct Candidate {
    swt_glyph glyph;
    const Component* component;
};

template <class T> const T* map_row(const img_matrix* map, int y) {
    return reinterpret_cast<const T*>(map->data + int64_t(y) * map->step);
}

// The map's values as the fill's open cells, with a zero frame; Cell must
// hold every value of the map. *open_count receives the number of non-zero
// cells.
template <class Cell, class T>
swt_block_ptr<Cell> open_cells(const img_matrix* map, int64_t* open_count) {
    const int rows = map->rows, cols = map->cols;
    const size_t pc = size_t(cols) + 2;
    auto open = swt_block<Cell>(pc * (size_t(rows) + 2));
    Cell* o = open.get();
    std::fill_n(o, pc, Cell(0));
    std::fill_n(o + pc * (size_t(rows) + 1), pc, Cell(0));
    int64_t count = 0;
    for (int y = 0; y < rows; ++y) {
        Cell* row = o + pc * (size_t(y) + 1);
        const T* src = map_row<T>(map, y);
        row[0] = 0;
        row[cols + 1] = 0;
        for (int x = 0; x < cols; ++x) {
            row[x + 1] = Cell(src[x]);
            count += src[x] != 0;
        }
    }
    *open_count = count;
    return open;
}

struct Limits {
    int32_t max_height, min_height, min_pixels;
};

// Stage 1: components in raster order of their seeds that pass the size
// test; their pixels lie in points in queue order.
template <class Cell, class T>
std::vector<Component> grow_components(const img_matrix* map, const Limits& lim,
                                       swt_block_ptr<img_point>& points) {
    const int rows = map->rows, cols = map->cols;
    const int64_t pc = int64_t(cols) + 2;
    int64_t open_count = 0;
    swt_block_ptr<Cell> open_ptr = open_cells<Cell, T>(map, &open_count);
    Cell* open = open_ptr.get();
    // Room for every point a fill can queue: each open cell is queued once
    // at most.
    points = swt_block<img_point>(size_t(std::max<int64_t>(open_count, 1)));
    img_point* q = points.get(); // byte stores may alias anything: keep the base in a local
    size_t used = 0;             // points of the candidates so far
    // The eight neighbours in the order they are looked at.
    constexpr int kDx[8] = {-1, 1, -1, 0, 1, -1, 0, 1};
    constexpr int kDy[8] = {0, 0, -1, -1, -1, 1, 1, 1};
    int64_t offset[8];
    for (int k = 0; k < 8; ++k)
        offset[k] = kDy[k] * pc + kDx[k];

    std::vector<Component> found;
    for (int sy = 0; sy < rows; ++sy) {
        Cell* seed_row = open + (sy + 1) * pc + 1;
        for (int sx = 0; sx < cols; ++sx) {
            if (seed_row[sx] == 0) continue;
            seed_row[sx] = 0;
            size_t head = used, tail = used;
            q[tail++] = img_point{sx, sy};
            // Every pixel before the seed in raster order is closed, so the
            // component's top row is the seed's.
            const int min_y = sy;
            int min_x = sx, max_x = sx, max_y = sy;
            int64_t sum_x = 0, sum_y = 0, sum_xy = 0, sum_xx = 0, sum_yy = 0;
            while (head < tail) {
                const size_t p_index = head;
                const img_point p = q[head++];
                min_x = std::min(min_x, p.x);
                max_x = std::max(max_x, p.x);
                max_y = std::max(max_y, p.y);
                sum_x += p.x;
                sum_y += p.y;
                sum_xy += int64_t(p.x) * p.y;
                sum_xx += int64_t(p.x) * p.x;
                sum_yy += int64_t(p.y) * p.y;
                double r = map_row<T>(map, p.y)[p.x];
                Cell* at = open + (p.y + 1) * pc + (p.x + 1);
                // A neighbour joins when its width is within a factor 3 of r;
                // r then drifts towards it.
                for (int k = 0; k < 8; ++k) {
                    Cell& cell = at[offset[k]];
                    const Cell v = cell;
                    if (v == 0 || !(r * 3.0 >= v) || !(double(swt_wmul(3, int32_t(v))) >= r))
                        continue;
                    cell = 0;
                    const size_t q_index = tail;
                    q[tail++] = img_point{p.x + kDx[k], p.y + kDy[k]};
                    const double d = double(q_index - p_index);
                    r = (r * (d + 1) + v) / (d + 2);
                }
            }
            const int32_t h = max_y - min_y + 1;
            const int64_t n = int64_t(tail - used);
            if (lim.min_height <= h && h <= lim.max_height && n >= lim.min_pixels) {
                found.push_back(Component{img_rect{min_x, min_y, max_x - min_x + 1, h}, int32_t(n),
                                          sum_x, sum_y, sum_xy, sum_xx, sum_yy, used});
                used = tail;
            }
        }
    }
    return found;
}

// Stage 2: shape tests and stroke-width statistics, in candidate order.
template <class T>
std::vector<Candidate> measure(const std::vector<Component>& components, const img_point* points,
                               const img_matrix* map, double max_aspect) {
    const double min_ratio = 1.0 / max_aspect;
    std::vector<Candidate> candidates;
    std::vector<int32_t> widths;
    for (const Component& c : components) {
        const img_rect b = c.bounds;
        const double box = double(b.width) / double(b.height);
        if (min_ratio > box || box > max_aspect) continue;
        const double n = c.count;
        const double mx = double(c.sum_x) / n, my = double(c.sum_y) / n;
        const double vx = double(c.sum_xx) / n - mx * mx;
        const double vy = double(c.sum_yy) / n - my * my;
        const double cv = double(c.sum_xy) / n - mx * my;
        const double D = std::sqrt((2 * cv) * (2 * cv) + (vx - vy) * (vx - vy));
        const double s = std::sqrt((vx + vy + D) / (vx + vy - D));
        if (min_ratio > s || s > max_aspect) continue;
        const img_point* pts = points + c.first;
        widths.resize(size_t(c.count));
        double sum = 0;
        for (int i = 0; i < c.count; ++i)
            sum += widths[size_t(i)] = map_row<T>(map, pts[i].y)[pts[i].x];
        const double mean = sum / n;
        double dev = 0;
        for (int i = 0; i < c.count; ++i)
            dev += (mean - widths[size_t(i)]) * (mean - widths[size_t(i)]);
        const size_t mid = size_t(c.count - 1) / 2;
        std::nth_element(widths.begin(), widths.begin() + int64_t(mid), widths.end());

        swt_glyph g{};
        g.bounds = b;
        g.centre = img_point{b.x + b.width / 2, b.y + b.height / 2};
        g.thickness = widths[mid];
        g.intensity = 0;
        g.width_std = std::sqrt(dev / n);
        g.width_mean = mean;
        candidates.push_back(Candidate{g, &c});
    }
    return candidates;
}

// More than max_enclosed distinct labels other than own in the box.
bool encloses_too_many(const int32_t* labels, int cols, const img_rect& b, int32_t own,
                       int32_t max_enclosed, std::vector<int32_t>& seen) {
    seen.clear();
    for (int y = b.y; y < b.y + b.height; ++y) {
        const int32_t* row = labels + size_t(y) * size_t(cols);
        for (int x = b.x; x < b.x + b.width; ++x) {
            const int32_t v = row[x];
            if (v == 0 || v == own || std::find(seen.begin(), seen.end(), v) != seen.end())
                continue;
            if (int32_t(seen.size()) == max_enclosed) return true;
            seen.push_back(v);
        }
    }
    return false;
}

int32_t mean_grey(const img_matrix* image, const img_point* pts, int32_t count) {
    int64_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += image->data[int64_t(pts[i].y) * image->step + pts[i].x];
    return int32_t(sum / count);
}

template <class T>
img_array* extract(const img_matrix* image, const img_matrix* map, const Limits& lim,
                   int32_t max_enclosed, double max_aspect, double max_cv, bool bytes) {
    swt_array_ptr result(swt_must(img_array_create(sizeof(swt_glyph), 5)));
    swt_block_ptr<img_point> list;
    const std::vector<Component> components = bytes ? grow_components<uint8_t, T>(map, lim, list)
                                                    : grow_components<int32_t, T>(map, lim, list);
    const img_point* points = list.get();
    const std::vector<Candidate> candidates = measure<T>(components, points, map, max_aspect);
    if (candidates.empty()) return result.release();

    const size_t pixels = size_t(map->rows) * size_t(map->cols);
    swt_block_ptr<int32_t> label_ptr = swt_block<int32_t>(pixels, true);
    int32_t* labels = label_ptr.get();
    for (size_t k = 0; k < candidates.size(); ++k) {
        const Component& c = *candidates[k].component;
        const img_point* pts = points + c.first;
        for (int i = 0; i < c.count; ++i)
            labels[size_t(pts[i].y) * size_t(map->cols) + size_t(pts[i].x)] = int32_t(k + 1);
    }

    std::vector<int32_t> seen;
    seen.reserve(size_t(std::min<int64_t>(max_enclosed, int64_t(candidates.size()))));
    for (size_t k = 0; k < candidates.size(); ++k) {
        swt_glyph g = candidates[k].glyph;
        const Component& c = *candidates[k].component;
        const bool keep =
            !(g.width_std > g.width_mean * max_cv) &&
            !(max_enclosed != 0 &&
              encloses_too_many(labels, map->cols, g.bounds, int32_t(k + 1), max_enclosed, seen));
        if (keep) {
            g.intensity = mean_grey(image, points + c.first, c.count);
            g.contour = nullptr;
            swt_append(result.get(), &g);
        }
    }
    return result.release();
}

// Whether every value of an IMG_S32 map fits a byte cell.
bool fits_bytes(const img_matrix* map) {
    for (int y = 0; y < map->rows; ++y) {
        const int32_t* row = map_row<int32_t>(map, y);
        uint32_t any_high = 0;
        for (int x = 0; x < map->cols; ++x)
            any_high |= uint32_t(row[x]) & ~uint32_t(255);
        if (any_high) return false;
    }
    return true;
}

} // namespace

img_array* swt_extract_glyphs(const img_matrix* image, const img_matrix* map, int32_t max_height,
                              int32_t min_height, int32_t min_pixels, int32_t max_enclosed,
                              double max_aspect, double max_cv) {
    const Limits lim{max_height, min_height, min_pixels};
    if ((map->type & IMG_ELEM_MASK) == IMG_U8)
        return extract<uint8_t>(image, map, lim, max_enclosed, max_aspect, max_cv, true);
    return extract<int32_t>(image, map, lim, max_enclosed, max_aspect, max_cv, fits_bytes(map));
}
