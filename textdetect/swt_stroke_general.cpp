// The stroke width transform one ray at a time, positions as (x, y): for
// any polarity (steps of any size), any element type of the map, and
// derivatives beyond 16 bits. Detections take the faster path of
// swt_stroke.cpp; this one serves what that path does not cover.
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
#include "swt_stroke_general.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "img_convert.h"
#include "swt_median.h"
#include "swt_opposes.h"
#include "swt_stroke.h"
#include "swt_wrap.h"

namespace {

constexpr int kMaxRaySteps = 70;

// How the map is read and written, per element type: pass A keeps the
// smallest width (a NaN value is never replaced), pass B reads values as
// 32-bit integers and writes medians back.
template <class T> struct MapCell;

template <> struct MapCell<int32_t> {
    static void keep_min(int32_t* p, int32_t w) {
        if (*p == 0 || *p > w) *p = w;
    }
    static int32_t read(const int32_t* p) { return *p; }
    static void write(int32_t* p, int32_t m) { *p = m; }
};
template <> struct MapCell<uint8_t> {
    static uint8_t clamp(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }
    static void keep_min(uint8_t* p, int32_t w) {
        if (*p == 0 || *p > w) *p = clamp(w);
    }
    static int32_t read(const uint8_t* p) { return *p; }
    static void write(uint8_t* p, int32_t m) { *p = clamp(m); }
};
template <> struct MapCell<float> {
    static void keep_min(float* p, int32_t w) {
        float f = float(w);
        if (*p == 0.0f || *p > f) *p = f;
    }
    static int32_t read(const float* p) { return img_trunc_s32(*p); }
    static void write(float* p, int32_t m) { *p = float(m); }
};
template <> struct MapCell<int64_t> {
    static void keep_min(int64_t* p, int32_t w) {
        if (*p == 0 || *p > int64_t(w)) *p = w;
    }
    static int32_t read(const int64_t* p) { return img_low32(*p); }
    static void write(int64_t* p, int32_t m) { *p = m; }
};
template <> struct MapCell<double> {
    static void keep_min(double* p, int32_t w) {
        double d = w;
        if (*p == 0.0 || *p > d) *p = d;
    }
    static int32_t read(const double* p) { return img_trunc_s32(*p); }
    static void write(double* p, int32_t m) { *p = m; }
};

// One pass over one map.
template <class T> class Transform {
  public:
    Transform(const swt_edges& e, int32_t polarity, img_matrix* map, std::vector<swt_ray>& rays)
        : e_(e), polarity_(polarity), map_(map), rays_(rays), cols_(map->cols), rows_(map->rows),
          pairs_(e.pairs.get()), gstride_(pairs_ ? 0 : e.gx.view.step / int(sizeof(int32_t))),
          gx_(pairs_ ? nullptr : reinterpret_cast<const int32_t*>(e.gx.view.data)),
          gy_(pairs_ ? nullptr : reinterpret_cast<const int32_t*>(e.gy.view.data)) {}

    void cast_all() {
        rays_.clear();
        if (polarity_ == 0) return; // no ray can move
        // Each edge pixel casts three rays: room for all of them at once, so
        // the list never moves while it fills (pages not written cost
        // nothing).
        rays_.reserve(size_t(3 * e_.count));
        const int32_t* pixels = e_.pixels.get();
        for (int64_t i = 0; i < e_.count; ++i) {
            const int32_t index = pixels[i];
            const int x = e_.x_of(index), y = e_.y_of(index);
            int32_t gx0, gy0;
            if (pairs_) {
                gx0 = int16_t(pairs_[index] & 0xffff);
                gy0 = int16_t(pairs_[index] >> 16);
            } else {
                gx0 = gx_[int64_t(y) * gstride_ + x];
                gy0 = gy_[int64_t(y) * gstride_ + x];
            }
            cast(x, y, gx0, gy0, gx0, gy0);
            cast(x, y, gx0, gy0, swt_wsub(gx0, gy0), swt_wadd(gx0, gy0));
            cast(x, y, gx0, gy0, swt_wadd(gx0, gy0), swt_wsub(gy0, gx0));
        }
    }

    void median_pass() {
        if (rays_.size() >= 2) swt_sort_rays(rays_.data(), rays_.size());
        std::vector<int32_t> scratch(static_cast<size_t>(std::max(rows_, cols_)));
        for (const swt_ray& r : rays_) {
            int n = 0;
            for_line(r, [&](int x, int y) { scratch[size_t(n++)] = MapCell<T>::read(cell(x, y)); });
            const int32_t median = swt_lower_median(scratch.data(), n);
            if (median != r.width)
                for_line(r, [&](int x, int y) { MapCell<T>::write(cell(x, y), median); });
        }
    }

  private:
    T* cell(int x, int y) const {
        return reinterpret_cast<T*>(map_->data + int64_t(y) * map_->step) + x;
    }

    // Some gradient of the 3 x 3 block round (cx, cy) points back against
    // (gx0, gy0) to within atan(4/7).
    bool opposes(int32_t gx0, int32_t gy0, int cx, int cy) const {
        if (pairs_)
            return swt_opposes_pairs(gx0, gy0, pairs_ + int64_t(cy) * e_.pitch + cx, e_.pitch);
        for (int j = -1; j <= 1; ++j) {
            const int64_t row = int64_t(cy + j) * gstride_;
            for (int i = -1; i <= 1; ++i)
                if (swt_opposed(gx0, gy0, gx_[row + cx + i], gy_[row + cx + i])) return true;
        }
        return false;
    }

    void cast(int x0, int y0, int32_t gx0, int32_t gy0, int32_t vx, int32_t vy) {
        if (vx == 0 && vy == 0) return; // a ray without direction never leaves its start
        const int64_t ax = std::llabs(int64_t(vx)), ay = std::llabs(int64_t(vy));
        const int sx = vx > 0 ? -polarity_ : polarity_;
        const int sy = vy > 0 ? -polarity_ : polarity_;
        // The stepping error stays within 2 (ax + ay): 32 bits do for every
        // gradient an 8-bit image can have.
        if (ax < (int64_t(1) << 28) && ay < (int64_t(1) << 28))
            walk<int32_t>(x0, y0, gx0, gy0, int32_t(ax), int32_t(ay), sx, sy);
        else
            walk<int64_t>(x0, y0, gx0, gy0, ax, ay, sx, sy);
    }

    template <class Int>
    void walk(int x0, int y0, int32_t gx0, int32_t gy0, Int ax, Int ay, int sx, int sy) {
        if (polarity_ == 1 || polarity_ == -1)
            walk_unit(x0, y0, gx0, gy0, ax, ay, sx, sy);
        else
            walk_any(x0, y0, gx0, gy0, ax, ay, sx, sy);
    }

    // One pixel per step at most: the frame of the contact table (codes
    // kOutside) ends a ray before it can leave the image, so the positions
    // need no bounds test and are followed as one table index. mx and my
    // count the moves along each axis, which stay within one pixel of the
    // start only during the first two steps.
    template <class Int>
    void walk_unit(int x0, int y0, int32_t gx0, int32_t gy0, Int ax, Int ay, int sx, int sy) {
        const uint8_t* contact = e_.contact.get();
        const int64_t pc = int64_t(cols_) + 2, step_y = sy * pc;
        Int err = ax - ay;
        int64_t at = (int64_t(y0) + 1) * pc + x0 + 1;
        int mx = 0, my = 0;
        for (int left = kMaxRaySteps; left > 0; --left) {
            const Int e2 = 2 * err;
            const bool move_x = e2 > -ay, move_y = e2 < ax;
            err += (move_y ? ax : 0) - (move_x ? ay : 0);
            at += (move_x ? sx : 0) + (move_y ? step_y : 0);
            mx += move_x;
            my += move_y;
            const uint8_t code = contact[at];
            if (code == swt_edges::kNoContact) continue;
            if (code == swt_edges::kOutside) return;
            if (mx <= 1 && my <= 1) continue; // within one pixel of the start: not examined
            const int x = x0 + (sx < 0 ? -mx : mx), y = y0 + (sy < 0 ? -my : my);
            if (code == swt_edges::kBorderContact ||
                !opposes(gx0, gy0, x + kSwtProbe[code][0], y + kSwtProbe[code][1]))
                return;
            accept(x0, y0, x, y, ax, ay, sx, sy);
            return;
        }
    }

    // Steps of any size (polarities other than +1 and -1).
    template <class Int>
    void walk_any(int x0, int y0, int32_t gx0, int32_t gy0, Int ax, Int ay, int sx, int sy) {
        const uint8_t* contact = e_.contact.get();
        const int64_t pc = int64_t(cols_) + 2;
        Int err = ax - ay;
        int x = x0, y = y0;
        for (int left = kMaxRaySteps; left > 0; --left) {
            const Int e2 = 2 * err;
            if (e2 > -ay) {
                err -= ay;
                x += sx;
            }
            if (e2 < ax) {
                err += ax;
                y += sy;
            }
            if (x <= 0 || x >= cols_ - 1 || y <= 0 || y >= rows_ - 1) return;
            if (std::abs(x - x0) <= 1 && std::abs(y - y0) <= 1) continue;
            const uint8_t code = contact[(int64_t(y) + 1) * pc + x + 1];
            if (code == swt_edges::kNoContact) continue;
            if (code == swt_edges::kBorderContact ||
                !opposes(gx0, gy0, x + kSwtProbe[code][0], y + kSwtProbe[code][1]))
                return;
            accept(x0, y0, x, y, ax, ay, sx, sy);
            return;
        }
    }

    template <class Int>
    void accept(int x0, int y0, int x1, int y1, Int ax, Int ay, int sx, int sy) {
        const int32_t dx = x1 - x0, dy = y1 - y0;
        const int32_t width = int32_t(std::sqrt(double(dx * dx + dy * dy)) + 0.5);
        // Walk the same path again, both ends included.
        int x = x0, y = y0;
        Int err = ax - ay;
        MapCell<T>::keep_min(cell(x, y), width);
        while (x != x1 || y != y1) {
            const Int e2 = 2 * err;
            if (e2 > -ay) {
                err -= ay;
                x += sx;
            }
            if (e2 < ax) {
                err += ax;
                y += sy;
            }
            MapCell<T>::keep_min(cell(x, y), width);
        }
        rays_.push_back(swt_ray{x0, x1, y0, y1, width});
    }

    // Calls f(x, y) for each pixel of the straight line between the ray's ends.
    template <class F> static void for_line(const swt_ray& r, F f) {
        const int dx = std::abs(r.x1 - r.x0), dy = std::abs(r.y1 - r.y0);
        const int sx = r.x1 > r.x0 ? 1 : -1, sy = r.y1 > r.y0 ? 1 : -1;
        int err = dx - dy, x = r.x0, y = r.y0;
        f(x, y);
        while (x != r.x1 || y != r.y1) {
            const int e2 = 2 * err;
            if (e2 > -dy) {
                err -= dy;
                x += sx;
            }
            if (e2 < dx) {
                err += dx;
                y += sy;
            }
            f(x, y);
        }
    }

    const swt_edges& e_;
    const int32_t polarity_;
    img_matrix* const map_;
    std::vector<swt_ray>& rays_;
    const int cols_, rows_;
    const uint32_t* const pairs_;
    const int64_t gstride_;
    const int32_t *const gx_, *const gy_;
};

template <class T>
void transform(const swt_edges& e, int32_t polarity, img_matrix* map, std::vector<swt_ray>& rays) {
    Transform<T> t(e, polarity, map, rays);
    t.cast_all();
    t.median_pass();
}

} // namespace

void swt_stroke_widths_general(const swt_edges& edges, int32_t polarity, img_matrix* map) {
    img_matrix_clear(map);
    std::vector<swt_ray> rays;
    switch (map->type & IMG_ELEM_MASK) {
    case IMG_S32:
        transform<int32_t>(edges, polarity, map, rays);
        break;
    case IMG_F32:
        transform<float>(edges, polarity, map, rays);
        break;
    case IMG_S64:
        transform<int64_t>(edges, polarity, map, rays);
        break;
    case IMG_F64:
        transform<double>(edges, polarity, map, rays);
        break;
    default:
        transform<uint8_t>(edges, polarity, map, rays);
        break;
    }
}
