// The stroke width transform exactly as the algorithm reads, step by step:
// the slow reference that the detector's own transform must match bit for
// bit. Edges, sealing and derivatives are recomputed on every call, and each
// ray step looks at up to five edge positions.
//
// Pass A visits the sealed edge map in raster order and casts three rays from
// every edge pixel: along its gradient and turned 45 degrees to either side.
// A ray steps (Bresenham, at most 70 steps) towards the darker side for
// polarity +1 or the lighter side for -1 until it meets an edge; when some
// gradient around that contact points back against the start gradient
// (within atan(4/7)), the ray is accepted, its rounded length is its width,
// and every pixel of its path keeps the smallest width of the rays that
// cover it. Pass B takes the accepted rays in ascending order of width and
// sets each ray's straight line to the median of its values when that
// differs from the ray's width.
//
// Cost: for each edge pixel up to 3 rays x 70 steps x 5 edge probes; one
// square root per accepted ray; pass B is linear in the rays' lengths.
#include "ref_detector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "img_array.h"
#include "img_derivative.h"
#include "img_canny.h"
#include "img_convert.h"
#include "img_seal.h"
#include "swt_owned.h"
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

struct Inputs {
    const img_matrix* outline; // U8, non-zero at edge pixels
    const img_matrix* gx;      // S32
    const img_matrix* gy;      // S32
    int32_t polarity;
};

bool is_edge(const img_matrix* outline, int x, int y) {
    return reinterpret_cast<const uint8_t*>(outline->data)[int64_t(y) * outline->step + x] != 0;
}

int32_t grad(const img_matrix* g, int x, int y) {
    return reinterpret_cast<const int32_t*>(reinterpret_cast<const unsigned char*>(g->data) +
                                            int64_t(y) * g->step)[x];
}

// Some gradient of the 3 x 3 block round (cx, cy) points back against
// (gx0, gy0) to within atan(4/7).
bool opposes(const Inputs& in, int32_t gx0, int32_t gy0, int cx, int cy) {
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            int32_t gx = grad(in.gx, cx + i, cy + j);
            int32_t gy = grad(in.gy, cx + i, cy + j);
            if (swt_opposed(gx0, gy0, gx, gy)) return true;
        }
    return false;
}

template <class T> T* cell(img_matrix* map, int x, int y) {
    return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(map->data) +
                                int64_t(y) * map->step) +
           x;
}

// Casts one ray from (x0, y0) with vector (vx, vy). On acceptance writes its
// path into the map and appends it to rays.
template <class T>
void cast_ray(const Inputs& in, img_matrix* map, img_array* rays, int x0, int y0, int32_t gx0,
              int32_t gy0, int32_t vx, int32_t vy) {
    const int cols = map->cols, rows = map->rows;
    const int64_t ax = std::llabs(int64_t(vx)), ay = std::llabs(int64_t(vy));
    const int sx = vx > 0 ? -in.polarity : in.polarity;
    const int sy = vy > 0 ? -in.polarity : in.polarity;
    int64_t err = ax - ay;
    int x = x0, y = y0;
    for (int left = kMaxRaySteps; left > 0; --left) {
        int64_t e2 = 2 * err;
        if (e2 > -ay) {
            err -= ay;
            x += sx;
        }
        if (e2 < ax) {
            err += ax;
            y += sy;
        }
        if (x <= 0 || x >= cols - 1 || y <= 0 || y >= rows - 1) return;
        if (std::abs(x - x0) <= 1 && std::abs(y - y0) <= 1) continue;
        const int probe[5][2] = {{x - 1, y}, {x, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        int k = 0;
        while (k < 5 && !is_edge(in.outline, probe[k][0], probe[k][1]))
            ++k;
        if (k == 5) continue;
        const int cx = probe[k][0], cy = probe[k][1];
        if (cx == 0 || cx == cols - 1 || cy == 0 || cy == rows - 1) return;
        if (!opposes(in, gx0, gy0, cx, cy)) return;

        const int32_t dx = x - x0, dy = y - y0;
        const int32_t width = int32_t(std::sqrt(double(dx * dx + dy * dy)) + 0.5);
        // Walk the same path again, both ends included.
        int px = x0, py = y0;
        int64_t perr = ax - ay;
        MapCell<T>::keep_min(cell<T>(map, px, py), width);
        while (px != x || py != y) {
            int64_t pe2 = 2 * perr;
            if (pe2 > -ay) {
                perr -= ay;
                px += sx;
            }
            if (pe2 < ax) {
                perr += ax;
                py += sy;
            }
            MapCell<T>::keep_min(cell<T>(map, px, py), width);
        }
        const swt_ray ray{x0, x, y0, y, width};
        swt_append(rays, &ray);
        return;
    }
}

template <class T> void cast_all_rays(const Inputs& in, img_matrix* map, img_array* rays) {
    for (int y = 0; y < map->rows; ++y)
        for (int x = 0; x < map->cols; ++x) {
            if (!is_edge(in.outline, x, y)) continue;
            const int32_t gx0 = grad(in.gx, x, y), gy0 = grad(in.gy, x, y);
            cast_ray<T>(in, map, rays, x, y, gx0, gy0, gx0, gy0);
            cast_ray<T>(in, map, rays, x, y, gx0, gy0, swt_wsub(gx0, gy0), swt_wadd(gx0, gy0));
            cast_ray<T>(in, map, rays, x, y, gx0, gy0, swt_wadd(gx0, gy0), swt_wsub(gy0, gx0));
        }
}

// Calls f(x, y) for each pixel of the straight line between the ray's ends.
template <class F> void for_line(const swt_ray& r, F f) {
    const int dx = std::abs(r.x1 - r.x0), dy = std::abs(r.y1 - r.y0);
    const int sx = r.x1 > r.x0 ? 1 : -1, sy = r.y1 > r.y0 ? 1 : -1;
    int err = dx - dy, x = r.x0, y = r.y0;
    f(x, y);
    while (x != r.x1 || y != r.y1) {
        int e2 = 2 * err;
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

template <class T> void median_pass(img_matrix* map, const img_array* rays, int32_t* scratch) {
    for (int i = 0; i < rays->count; ++i) {
        const swt_ray& r = *swt_at<swt_ray>(rays, i);
        int n = 0;
        for_line(r, [&](int x, int y) { scratch[n++] = MapCell<T>::read(cell<T>(map, x, y)); });
        std::nth_element(scratch, scratch + (n - 1) / 2, scratch + n);
        const int32_t median = scratch[(n - 1) / 2];
        if (median != r.width)
            for_line(r, [&](int x, int y) { MapCell<T>::write(cell<T>(map, x, y), median); });
    }
}

template <class T>
void transform(const Inputs& in, img_matrix* map, img_array* rays, int32_t* scratch) {
    cast_all_rays<T>(in, map, rays);
    if (rays->count >= 2) swt_sort_rays(swt_at<swt_ray>(rays, 0), uint64_t(rays->count));
    median_pass<T>(map, rays, scratch);
}

} // namespace

void ref_stroke_widths(const img_matrix* image, img_matrix** out, img_type type,
                       swt_config params) {
    const img_type out_type = (type != 0 ? (type & IMG_ELEM_MASK) : IMG_S32) | 1;
    *out = swt_must(img_matrix_reuse(*out, image->rows, image->cols, out_type));

    img_matrix* raw = nullptr;
    img_edge_detect(image, &raw, 0, params.kernel_size, double(params.edge_low),
                    double(params.edge_high));
    swt_matrix_ptr edges(swt_must(raw));
    raw = nullptr;
    img_seal_outline_gaps(edges.get(), &raw, 0);
    swt_matrix_ptr outline(swt_must(raw));
    edges.reset();
    raw = nullptr;
    img_derivative(image, &raw, 0, params.kernel_size, 0);
    swt_matrix_ptr gx(swt_must(raw));
    raw = nullptr;
    img_derivative(image, &raw, 0, 0, params.kernel_size);
    swt_matrix_ptr gy(swt_must(raw));

    auto scratch = swt_alloc<int32_t>(size_t(std::max(image->rows, image->cols)));
    swt_array_ptr rays(swt_must(img_array_create(sizeof(swt_ray), 64)));
    img_matrix_clear(*out);

    const Inputs in{outline.get(), gx.get(), gy.get(), params.polarity};
    switch ((*out)->type & IMG_ELEM_MASK) {
    case IMG_S32:
        transform<int32_t>(in, *out, rays.get(), scratch.get());
        break;
    case IMG_F32:
        transform<float>(in, *out, rays.get(), scratch.get());
        break;
    case IMG_S64:
        transform<int64_t>(in, *out, rays.get(), scratch.get());
        break;
    case IMG_F64:
        transform<double>(in, *out, rays.get(), scratch.get());
        break;
    default:
        transform<uint8_t>(in, *out, rays.get(), scratch.get());
        break;
    }
}
