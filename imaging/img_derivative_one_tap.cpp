// One-tap derivatives: the difference of an element's two neighbours along
// one axis, computed in the input's working type and stored once. At the
// ends of the axis the one-sided difference is doubled (v + v) so that it
// has the scale of the central one. On an axis of length 1 the missing
// neighbour is the element itself, which gives 0.
#include "img_derivative_kernels.h"

namespace img_deriv {
namespace {

template <class In, class Out> void run_x(const Planes& p) {
    const size_t n = static_cast<size_t>(p.channels);
    const size_t len = p.row_len();
    if (len == 0) return;
    const size_t next = p.cols > 1 ? n : 0; // the second column, clamped
    for (int32_t r = 0; r < p.rows; ++r) {
        const In* __restrict a = src_row<In>(p, r);
        Out* __restrict b = dst_row<Out>(p, r);
        for (size_t k = 0; k < n; ++k) {
            const Work<In> v = load(a[k + next]) - load(a[k]);
            b[k] = store<Out>(v + v);
        }
        if (p.cols < 2) continue;
        const size_t last = len - n;
        each(n, last, [=](size_t i) { b[i] = store<Out>(load(a[i + n]) - load(a[i - n])); });
        for (size_t i = last; i < len; ++i) {
            const Work<In> v = load(a[i]) - load(a[i - n]);
            b[i] = store<Out>(v + v);
        }
    }
}

template <class In, class Out> void run_y(const Planes& p) {
    const size_t len = p.row_len();
    if (len == 0) return;
    const int32_t last = p.rows - 1;
    for (int32_t r = 0; r < p.rows; ++r) {
        const In* __restrict up = src_row<In>(p, r > 0 ? r - 1 : 0);
        const In* __restrict mid = src_row<In>(p, r);
        const In* __restrict down = src_row<In>(p, r < last ? r + 1 : r);
        Out* __restrict b = dst_row<Out>(p, r);
        if (r == 0) {
            each(0, len, [=](size_t i) {
                const Work<In> v = load(down[i]) - load(mid[i]);
                b[i] = store<Out>(v + v);
            });
        } else if (r == last) {
            each(0, len, [=](size_t i) {
                const Work<In> v = load(mid[i]) - load(up[i]);
                b[i] = store<Out>(v + v);
            });
        } else {
            each(0, len, [=](size_t i) { b[i] = store<Out>(load(down[i]) - load(up[i])); });
        }
    }
}

} // namespace

void one_tap_x(const Planes& p, Elem in, Elem out) {
    with_pair(in, out, [&](auto i, auto o) {
        run_x<typename decltype(i)::type, typename decltype(o)::type>(p);
    });
}

void one_tap_y(const Planes& p, Elem in, Elem out) {
    with_pair(in, out, [&](auto i, auto o) {
        run_y<typename decltype(i)::type, typename decltype(o)::type>(p);
    });
}

} // namespace img_deriv
