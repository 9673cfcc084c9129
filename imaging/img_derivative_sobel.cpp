// 3x3 Sobel derivatives as two one-dimensional passes with replicated edges.
//
// The vertical pass combines each input element with the ones above and
// below it in the input's working type and stores the result in the output
// element type; the horizontal pass reads those stored values, combines each
// with its left and right neighbours in the output's working type and stores
// again. For the derivative in x the vertical pass smooths (1, 2, 1) and the
// horizontal one differences (-1, 0, 1); for the derivative in y the roles
// swap. At the first and last position of a pass the element beyond the edge
// is the edge element itself, written out as 3x + q and q - x (first) or
// 3x + p and x - p (last), so float results round exactly as those sums do.
//
// The passes run row by row: the vertical result of one row goes into a
// scratch row of output elements and the horizontal pass writes the final
// row from it. The horizontal result of a row depends only on the vertical
// results of that row, so this equals two whole-matrix passes bit for bit
// while reading the input and writing the output once. An image of one row
// or column is its own neighbour on both sides of that axis. The pair of
// 8-bit input and 32-bit integer output goes to its own loops
// (img_derivative_sobel_bytes.cpp).
#include "img_derivative_kernels.h"

namespace img_deriv {
namespace {

struct Smooth {
    template <class W> static W first(W x, W q) { return W(3) * x + q; }
    template <class W> static W inside(W p, W x, W q) { return ((x + x) + q) + p; }
    template <class W> static W last(W p, W x) { return W(3) * x + p; }
};

struct Difference {
    template <class W> static W first(W x, W q) { return q - x; }
    template <class W> static W inside(W p, W /*x*/, W q) { return q - p; }
    template <class W> static W last(W p, W x) { return x - p; }
};

// One row of the vertical pass into s; r is the row's place among `rows`.
template <class Rule, class In, class Out>
void vertical(const In* __restrict up, const In* __restrict mid, const In* __restrict down,
              Out* __restrict s, size_t len, int32_t r, int32_t rows) {
    if (r == 0) {
        each(0, len,
             [=](size_t i) { s[i] = store<Out>(Rule::first(load(mid[i]), load(down[i]))); });
    } else if (r == rows - 1) {
        each(0, len, [=](size_t i) { s[i] = store<Out>(Rule::last(load(up[i]), load(mid[i]))); });
    } else {
        each(0, len, [=](size_t i) {
            s[i] = store<Out>(Rule::inside(load(up[i]), load(mid[i]), load(down[i])));
        });
    }
}

// One row of the horizontal pass from s into b; pixels are n elements apart.
template <class Rule, class Out>
void horizontal(const Out* __restrict s, Out* __restrict b, size_t n, size_t len) {
    const size_t next = len > n ? n : 0; // the second pixel, clamped
    for (size_t k = 0; k < n; ++k)
        b[k] = store<Out>(Rule::first(load(s[k]), load(s[k + next])));
    if (next == 0) return;
    const size_t last = len - n;
    each(n, last, [=](size_t i) {
        b[i] = store<Out>(Rule::inside(load(s[i - n]), load(s[i]), load(s[i + n])));
    });
    for (size_t i = last; i < len; ++i)
        b[i] = store<Out>(Rule::last(load(s[i - n]), load(s[i])));
}

template <class VRule, class HRule, class In, class Out> void run(const Planes& p, Out* s) {
    const size_t len = p.row_len(), n = static_cast<size_t>(p.channels);
    for (int32_t r = 0; r < p.rows; ++r) {
        const In* up = src_row<In>(p, r > 0 ? r - 1 : 0);
        const In* down = src_row<In>(p, r + 1 < p.rows ? r + 1 : r);
        vertical<VRule>(up, src_row<In>(p, r), down, s, len, r, p.rows);
        horizontal<HRule>(s, dst_row<Out>(p, r), n, len);
    }
}

} // namespace

void sobel3(const Planes& p, Elem in, Elem out, bool in_x) {
    const size_t len = p.row_len();
    if (len == 0 || p.rows <= 0) return;
    Scratch scratch;
    if (in == Elem::U8 && out == Elem::S32) {
        int16_t* s = static_cast<int16_t*>(scratch.get(uint64_t(len) * sizeof(int16_t)));
        if (s)
            sobel3_bytes_to_s32(p, in_x, s);
        else
            clear_output(p, sizeof(int32_t));
        return;
    }
    with_pair(in, out, [&](auto i, auto o) {
        using In = typename decltype(i)::type;
        using Out = typename decltype(o)::type;
        Out* s = static_cast<Out*>(scratch.get(uint64_t(len) * sizeof(Out)));
        if (!s) {
            clear_output(p, sizeof(Out));
            return;
        }
        if (in_x)
            run<Smooth, Difference, In>(p, s);
        else
            run<Difference, Smooth, In>(p, s);
    });
}

} // namespace img_deriv
