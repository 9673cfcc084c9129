/* dft_reference.h - the slow, obvious DFT the transforms are checked
 * against: long double sums over exactly reduced angles. */
#ifndef DFT_REFERENCE_H
#define DFT_REFERENCE_H

#include <cmath>
#include <complex>
#include <vector>

/* Bins 0..n/2 of X[k] = sum x[t] e^(-2 pi i k t / n). */
inline std::vector<std::complex<long double>> dft_reference(const std::vector<float>& x) {
    const size_t n = x.size();
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<std::complex<long double>> out(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        std::complex<long double> sum = 0;
        for (size_t t = 0; t < n; ++t) {
            const long double angle = -2 * pi * static_cast<long double>((k * t) % n) / n;
            sum += static_cast<long double>(x[t]) *
                   std::complex<long double>(std::cos(angle), std::sin(angle));
        }
        out[k] = sum;
    }
    return out;
}

/* The largest magnitude among the bins. */
inline long double largest_bin(const std::vector<std::complex<long double>>& bins) {
    long double m = 0;
    for (const auto& b : bins)
        m = std::fmax(m, std::abs(b));
    return m;
}

/* A fixed test signal: two tones, a step and a ramp, so every bin is
 * non-zero. */
inline std::vector<float> test_signal(int n) {
    std::vector<float> x(n);
    for (int t = 0; t < n; ++t)
        x[t] = static_cast<float>(std::sin(0.37 * t) + 0.25 * std::cos(2.1 * t + 0.5) +
                                  (t < n / 3 ? 0.5 : -0.125) + 0.001 * t);
    return x;
}

#endif
