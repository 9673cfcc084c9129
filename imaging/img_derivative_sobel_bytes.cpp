// The 3x3 Sobel of 8-bit elements into 32-bit integers, the pair the text
// detector runs on every frame.
//
// Every intermediate of this pair fits 16 bits: the vertical smoothing lies
// in 0..1020 and the vertical difference in -255..255, and the horizontal
// pass over those lies in -1020..1020. So both passes compute in 16-bit
// lanes, eight elements at a time, and only the stores widen to 32 bits:
// bit for bit the results of 32-bit arithmetic, with twice the elements per
// vector. The vectors are the compiler's generic ones, lowered to whatever
// the target offers; the entry is also built for AVX2 and picked at load
// time on processors that have it, where a widened store is one instruction
// instead of a trip through the stack.
#include <cstring>

#include "img_derivative_kernels.h"

namespace img_deriv {
namespace {

typedef uint8_t bytes8 __attribute__((vector_size(8)));
typedef int16_t shorts8 __attribute__((vector_size(16)));
typedef int32_t ints8 __attribute__((vector_size(32)));

constexpr size_t kLanes = 8;

[[gnu::always_inline]] inline shorts8 widen(const uint8_t* p) {
    bytes8 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, shorts8);
}

[[gnu::always_inline]] inline shorts8 lanes(const int16_t* p) {
    shorts8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void put_wide(int32_t* p, shorts8 v) {
    const ints8 w = __builtin_convertvector(v, ints8);
    std::memcpy(p, &w, sizeof w);
}

struct Smooth {
    template <class T> static T first(T x, T q) { return T(3 * x + q); }
    template <class T> static T inside(T p, T x, T q) { return T(((x + x) + q) + p); }
    template <class T> static T last(T p, T x) { return T(3 * x + p); }
};

struct Difference {
    template <class T> static T first(T x, T q) { return T(q - x); }
    template <class T> static T inside(T p, T /*x*/, T q) { return T(q - p); }
    template <class T> static T last(T p, T x) { return T(x - p); }
};

template <class Rule>
[[gnu::always_inline]] inline void vertical(const uint8_t* __restrict up,
                                            const uint8_t* __restrict mid,
                                            const uint8_t* __restrict down, int16_t* __restrict s,
                                            size_t len, int32_t r, int32_t rows) {
    size_t i = 0;
    if (r == 0) {
        for (; i + kLanes <= len; i += kLanes) {
            const shorts8 v = Rule::first(widen(mid + i), widen(down + i));
            std::memcpy(s + i, &v, sizeof v);
        }
        for (; i < len; ++i)
            s[i] = Rule::first(int16_t(mid[i]), int16_t(down[i]));
    } else if (r == rows - 1) {
        for (; i + kLanes <= len; i += kLanes) {
            const shorts8 v = Rule::last(widen(up + i), widen(mid + i));
            std::memcpy(s + i, &v, sizeof v);
        }
        for (; i < len; ++i)
            s[i] = Rule::last(int16_t(up[i]), int16_t(mid[i]));
    } else {
        for (; i + kLanes <= len; i += kLanes) {
            const shorts8 v = Rule::inside(widen(up + i), widen(mid + i), widen(down + i));
            std::memcpy(s + i, &v, sizeof v);
        }
        for (; i < len; ++i)
            s[i] = Rule::inside(int16_t(up[i]), int16_t(mid[i]), int16_t(down[i]));
    }
}

template <class Rule>
[[gnu::always_inline]] inline void horizontal(const int16_t* __restrict s, int32_t* __restrict b,
                                              size_t n, size_t len) {
    const size_t next = len > n ? n : 0; // the second pixel, clamped
    for (size_t k = 0; k < n; ++k)
        b[k] = Rule::first(s[k], s[k + next]);
    if (next == 0) return;
    const size_t last = len - n;
    size_t i = n;
    for (; i + kLanes <= last; i += kLanes)
        put_wide(b + i, Rule::inside(lanes(s + i - n), lanes(s + i), lanes(s + i + n)));
    for (; i < last; ++i)
        b[i] = Rule::inside(s[i - n], s[i], s[i + n]);
    for (i = last; i < len; ++i)
        b[i] = Rule::last(s[i - n], s[i]);
}

template <class VRule, class HRule>
[[gnu::always_inline]] inline void run(const Planes& p, int16_t* s) {
    const size_t len = p.row_len(), n = static_cast<size_t>(p.channels);
    for (int32_t r = 0; r < p.rows; ++r) {
        const uint8_t* up = src_row<uint8_t>(p, r > 0 ? r - 1 : 0);
        const uint8_t* down = src_row<uint8_t>(p, r + 1 < p.rows ? r + 1 : r);
        vertical<VRule>(up, src_row<uint8_t>(p, r), down, s, len, r, p.rows);
        horizontal<HRule>(s, dst_row<int32_t>(p, r), n, len);
    }
}

} // namespace

// Everything above is inlined into both builds of this entry.
IMG_DERIV_MULTIVERSIONED void sobel3_bytes_to_s32(const Planes& p, bool in_x, int16_t* scratch) {
    if (in_x)
        run<Smooth, Difference>(p, scratch);
    else
        run<Difference, Smooth>(p, scratch);
}

} // namespace img_deriv
