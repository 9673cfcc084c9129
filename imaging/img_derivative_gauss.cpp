// Separable Gaussian-derivative kernels of any size.
//
// size = max(dx, dy) taps, tap i standing for the offset x = i - size / 2
// (an even size has one more tap before the centre than after). The
// derivative kernel D samples x·exp(-x²/2σ²) and the smoothing kernel S
// samples exp(-x²/2σ²), both scaled by the same factor and neither
// normalised; σ grows with the size. The rows pass correlates each row with
// D (derivative in x, dx >= dy) or S, the columns pass each column of that
// result with the other kernel, in place. Both passes extend their line by
// repeating its end pixels, so taps beyond an edge read the edge pixel.
//
// The arithmetic follows the output element type: the kernels, the line of
// input values and the sums are all in it. 32-bit integer output uses taps
// scaled by 256 and takes the factor out after each pass with an arithmetic
// shift (a floor); 64-bit integer output uses the taps truncated to integers
// without scaling and shifts the same way; float and double outputs add the
// products in tap order. 8-bit output is all zeros. Integer sums wrap.
//
// Each output element's sum is formed over the taps in order 0 .. size - 1;
// neighbouring elements are summed side by side in vector lanes, and no sum
// is ever regrouped. The columns pass works on bands of up to kBlock
// elements of every row, so that it reads the output row by row.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "img_derivative_kernels.h"

namespace img_deriv {

void gauss_taps(int32_t size, double* d, double* s) {
    const int32_t q = (size - 1) / 2;
    const double sigma = q * 0.47 + 0.38;
    const double w = (sigma + sigma) * sigma;
    const double norm = 2.5 / std::sqrt(sigma * (2.5066282746310002 * sigma * sigma));
    const int32_t half = size / 2;
    for (int32_t i = 0; i < size; ++i) {
        const int64_t x = static_cast<int64_t>(i) - half;
        const double e = std::exp(static_cast<double>(-x * x) / w);
        d[i] = (e * static_cast<double>(x)) * norm;
        s[i] = e * norm;
    }
}

namespace {

// Per output element type: the type of a tap, the conversion of the double
// taps, and the sum of products with its final scaling.
template <class Out> struct Taps;

template <> struct Taps<int32_t> {
    using Coef = uint32_t;
    using Sum = uint32_t;
    static Coef derivative(double v) {
        return static_cast<uint32_t>(static_cast<int32_t>(std::round(v * 256)));
    }
    static Coef smoothing(double v) {
        return static_cast<uint32_t>(static_cast<int32_t>(v * 256 + 0.5));
    }
    static Sum product(int32_t x, Coef k) { return static_cast<uint32_t>(x) * k; }
    static int32_t result(Sum s) { return static_cast<int32_t>(s) >> 8; }
};

template <> struct Taps<int64_t> {
    using Coef = uint64_t;
    using Sum = uint64_t;
    static Coef derivative(double v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); }
    static Coef smoothing(double v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); }
    static Sum product(int64_t x, Coef k) { return static_cast<uint64_t>(x) * k; }
    static int64_t result(Sum s) { return static_cast<int64_t>(s) >> 8; }
};

template <> struct Taps<float> {
    using Coef = float;
    using Sum = float;
    static Coef derivative(double v) { return static_cast<float>(v); }
    static Coef smoothing(double v) { return static_cast<float>(v); }
    static Sum product(float x, Coef k) { return x * k; }
    static float result(Sum s) { return s; }
};

template <> struct Taps<double> {
    using Coef = double;
    using Sum = double;
    static Coef derivative(double v) { return v; }
    static Coef smoothing(double v) { return v; }
    static Sum product(double x, Coef k) { return x * k; }
    static double result(Sum s) { return s; }
};

constexpr size_t kBlock = 64; // elements per column band

// dst[e] = Σ_i line[e + i·pitch] × k[i] for e in [0, count), taps in order.
// 32 bytes of sums (eight 4-byte or four 8-byte elements) are formed side by
// side in the compiler's generic vectors, each lane exactly as the scalar
// sum; built also for AVX2, where such a vector is one register and a 32-bit
// product one instruction.
template <class Out>
[[gnu::always_inline]] inline void
correlate_lanes(const Out* __restrict line, size_t count, size_t pitch,
                const typename Taps<Out>::Coef* __restrict k, int32_t size, Out* __restrict dst) {
    using T = Taps<Out>;
    using Sum = typename T::Sum;
    constexpr size_t kLanes = 32 / sizeof(Sum);
    typedef Out OutV __attribute__((vector_size(kLanes * sizeof(Out))));
    typedef Sum SumV __attribute__((vector_size(kLanes * sizeof(Sum))));
    size_t e = 0;
    for (; e + kLanes <= count; e += kLanes) {
        SumV acc = {};
        for (int32_t i = 0; i < size; ++i) {
            OutV x;
            std::memcpy(&x, line + e + static_cast<size_t>(i) * pitch, sizeof x);
            acc = acc + __builtin_convertvector(x, SumV) * k[i];
        }
        OutV r;
        if constexpr (std::is_integral_v<Out>)
            r = __builtin_convertvector(acc, OutV) >> 8;
        else
            r = acc;
        std::memcpy(dst + e, &r, sizeof r);
    }
    for (; e < count; ++e) {
        Sum acc = 0;
        for (int32_t i = 0; i < size; ++i)
            acc = acc + T::product(line[e + static_cast<size_t>(i) * pitch], k[i]);
        dst[e] = T::result(acc);
    }
}

// One entry per output type, each also built for AVX2 (function
// multi-versioning takes plain functions, not templates).
IMG_DERIV_MULTIVERSIONED void correlate(const int32_t* line, size_t count, size_t pitch,
                                        const uint32_t* k, int32_t size, int32_t* dst) {
    correlate_lanes(line, count, pitch, k, size, dst);
}
IMG_DERIV_MULTIVERSIONED void correlate(const int64_t* line, size_t count, size_t pitch,
                                        const uint64_t* k, int32_t size, int64_t* dst) {
    correlate_lanes(line, count, pitch, k, size, dst);
}
IMG_DERIV_MULTIVERSIONED void correlate(const float* line, size_t count, size_t pitch,
                                        const float* k, int32_t size, float* dst) {
    correlate_lanes(line, count, pitch, k, size, dst);
}
IMG_DERIV_MULTIVERSIONED void correlate(const double* line, size_t count, size_t pitch,
                                        const double* k, int32_t size, double* dst) {
    correlate_lanes(line, count, pitch, k, size, dst);
}

template <class In, class Out> void run(const Planes& p, int32_t size, bool in_x, void* scratch) {
    using Coef = typename Taps<Out>::Coef;
    const size_t n = static_cast<size_t>(p.channels), len = p.row_len();
    const int32_t half = size / 2;
    const size_t ext = static_cast<size_t>(size) - 1; // line pixels beyond the image

    Coef* rows_k = static_cast<Coef*>(scratch);
    Coef* cols_k = rows_k + size;
    Out* line = reinterpret_cast<Out*>(cols_k + size);
    {
        double* d = reinterpret_cast<double*>(line); // the line is not in use yet
        double* s = d + size;
        gauss_taps(size, d, s);
        for (int32_t i = 0; i < size; ++i) {
            const Coef dk = Taps<Out>::derivative(d[i]), sk = Taps<Out>::smoothing(s[i]);
            rows_k[i] = in_x ? dk : sk;
            cols_k[i] = in_x ? sk : dk;
        }
    }

    // Rows pass: each row, extended by its end pixels, converted into the
    // output type, correlated into the output row.
    const size_t cols = static_cast<size_t>(p.cols);
    for (int32_t r = 0; r < p.rows; ++r) {
        const In* a = src_row<In>(p, r);
        Out* at = line;
        for (int32_t j = 0; j < half; ++j, at += n)
            for (size_t k = 0; k < n; ++k)
                at[k] = store<Out>(load(a[k]));
        for (size_t i = 0; i < len; ++i)
            at[i] = store<Out>(load(a[i]));
        at += len;
        const In* end = a + (cols - 1) * n;
        for (size_t j = static_cast<size_t>(half); j < ext; ++j, at += n)
            for (size_t k = 0; k < n; ++k)
                at[k] = store<Out>(load(end[k]));
        correlate(line, len, n, rows_k, size, dst_row<Out>(p, r));
    }

    // Columns pass, in place: a band of up to kBlock elements of every row is
    // copied out (extended by its first and last row), then each row of the
    // band is overwritten with the correlation down the band.
    const size_t rows = static_cast<size_t>(p.rows);
    for (size_t e0 = 0; e0 < len; e0 += kBlock) {
        const size_t w = len - e0 < kBlock ? len - e0 : kBlock;
        const size_t bytes = w * sizeof(Out);
        Out* at = line;
        for (int32_t j = 0; j < half; ++j, at += w)
            std::memcpy(at, dst_row<Out>(p, 0) + e0, bytes);
        for (size_t r = 0; r < rows; ++r, at += w)
            std::memcpy(at, dst_row<Out>(p, static_cast<int32_t>(r)) + e0, bytes);
        for (size_t j = static_cast<size_t>(half); j < ext; ++j, at += w)
            std::memcpy(at, dst_row<Out>(p, p.rows - 1) + e0, bytes);
        for (size_t r = 0; r < rows; ++r)
            correlate(line + r * w, w, w, cols_k, size,
                      dst_row<Out>(p, static_cast<int32_t>(r)) + e0);
    }
}

} // namespace

void gaussian(const Planes& p, Elem in, Elem out, int32_t dx, int32_t dy) {
    if (p.row_len() == 0 || p.rows <= 0) return;
    const int32_t size = dx > dy ? dx : dy;
    const bool in_x = dx >= dy;
    Scratch scratch;
    with_pair(in, out, [&](auto i, auto o) {
        using In = typename decltype(i)::type;
        using Out = typename decltype(o)::type;
        if constexpr (std::is_same_v<Out, uint8_t>) {
            clear_output(p, sizeof(Out));
            return;
        } else {
            if (size <= 0) {
                clear_output(p, sizeof(Out));
                return;
            }
            // Two kernels, and one line of output elements: a row of
            // cols + size - 1 pixels or a band of rows + size - 1 rows of up to
            // kBlock elements. The line first holds the double taps while they
            // are converted. All sizes in 64 bits.
            using Coef = typename Taps<Out>::Coef;
            const uint64_t taps = static_cast<uint64_t>(size);
            const uint64_t len = p.row_len();
            const uint64_t band = len < kBlock ? len : kBlock;
            const uint64_t row_line = (static_cast<uint64_t>(p.cols) + taps - 1) * p.channels;
            const uint64_t band_line = (static_cast<uint64_t>(p.rows) + taps - 1) * band;
            uint64_t line_bytes = (row_line > band_line ? row_line : band_line) * sizeof(Out);
            if (line_bytes < 2 * taps * sizeof(double)) line_bytes = 2 * taps * sizeof(double);
            void* mem = scratch.get(2 * taps * sizeof(Coef) + line_bytes);
            if (!mem) {
                clear_output(p, sizeof(Out));
                return;
            }
            run<In, Out>(p, size, in_x, mem);
        }
    });
}

} // namespace img_deriv
