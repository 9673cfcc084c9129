// Diagonal differences. With dir = +1 the ahead neighbour of (r, c) is
// (r + 1, c + 1) and the behind one (r - 1, c - 1); with dir = -1 they are
// (r + 1, c - 1) and (r - 1, c + 1). Inside the matrix the result is ahead
// minus behind. In the first row it is the doubled step to the ahead
// neighbour, in the last row the doubled step from the behind neighbour, the
// neighbour's column clamped into the matrix in both (so at two corners the
// step runs straight down). In the other rows, a pixel whose behind column is
// missing takes the doubled forward step, one whose ahead column is missing
// the doubled backward step. A missing second row or column is replaced by
// the clamped one, which defines the result for a single row or column.
#include "img_derivative_kernels.h"

namespace img_deriv {
namespace {

template <class In, class Out> struct Rows {
    const Planes& p;
    size_t n, len;
    int32_t cols;

    // Column index of pixel c shifted by `by`, clamped into the row, as an
    // element offset.
    size_t at(int32_t c, int by) const {
        int64_t x = static_cast<int64_t>(c) + by;
        x = x < 0 ? 0 : (x >= cols ? cols - 1 : x);
        return static_cast<size_t>(x) * n;
    }

    // b[c] = 2 × (hi[c + hi_by] − lo[c + lo_by]) along a whole row, shifted
    // columns clamped at both ends.
    void doubled(const In* __restrict hi, int hi_by, const In* __restrict lo, int lo_by,
                 Out* __restrict b) const {
        auto pixel = [&](int32_t c) {
            const size_t h = at(c, hi_by), l = at(c, lo_by), o = static_cast<size_t>(c) * n;
            for (size_t k = 0; k < n; ++k) {
                const Work<In> v = load(hi[h + k]) - load(lo[l + k]);
                b[o + k] = store<Out>(v + v);
            }
        };
        pixel(0);
        if (cols < 2) return;
        const ptrdiff_t hs = hi_by * static_cast<ptrdiff_t>(n),
                        ls = lo_by * static_cast<ptrdiff_t>(n);
        each(n, len - n, [=](size_t i) {
            const Work<In> v = load(hi[i + hs]) - load(lo[i + ls]);
            b[i] = store<Out>(v + v);
        });
        pixel(cols - 1);
    }
};

template <class In, class Out> void run(const Planes& p, int dir) {
    const Rows<In, Out> rows{p, static_cast<size_t>(p.channels), p.row_len(), p.cols};
    if (rows.len == 0) return;
    const size_t n = rows.n, len = rows.len;
    const int32_t last = p.rows - 1;
    for (int32_t r = 0; r < p.rows; ++r) {
        const In* __restrict mid = src_row<In>(p, r);
        Out* __restrict b = dst_row<Out>(p, r);
        if (r == 0) {
            rows.doubled(src_row<In>(p, last > 0 ? 1 : 0), dir, mid, 0, b);
            continue;
        }
        const In* __restrict up = src_row<In>(p, r - 1);
        if (r == last) {
            rows.doubled(mid, 0, up, -dir, b);
            continue;
        }
        const In* __restrict down = src_row<In>(p, r + 1);
        auto forward = [&](int32_t c) {
            const size_t o = static_cast<size_t>(c) * n, d = rows.at(c, dir);
            for (size_t k = 0; k < n; ++k) {
                const Work<In> v = load(down[d + k]) - load(mid[o + k]);
                b[o + k] = store<Out>(v + v);
            }
        };
        auto backward = [&](int32_t c) {
            const size_t o = static_cast<size_t>(c) * n, u = rows.at(c, -dir);
            for (size_t k = 0; k < n; ++k) {
                const Work<In> v = load(mid[o + k]) - load(up[u + k]);
                b[o + k] = store<Out>(v + v);
            }
        };
        // The pixel whose behind column is missing steps forward; the one whose
        // ahead column is missing steps backward. A single column misses both and
        // the behind rule comes first.
        const int32_t behind_missing = dir > 0 ? 0 : p.cols - 1;
        const int32_t ahead_missing = dir > 0 ? p.cols - 1 : 0;
        forward(behind_missing);
        if (p.cols < 2) continue;
        backward(ahead_missing);
        const ptrdiff_t s = dir * static_cast<ptrdiff_t>(n);
        each(n, len - n, [=](size_t i) { b[i] = store<Out>(load(down[i + s]) - load(up[i - s])); });
    }
}

} // namespace

void diagonal(const Planes& p, Elem in, Elem out, int dir) {
    with_pair(in, out, [&](auto i, auto o) {
        run<typename decltype(i)::type, typename decltype(o)::type>(p, dir);
    });
}

} // namespace img_deriv
