// Test signals for the voice detector, made in code so every rate gets the
// same sound: a 140 Hz harmonic buzz (a voice-like source: harmonics up to
// 3.8 kHz falling as 1/k, amplitude-modulated at 4 Hz like syllables) and
// seeded white noise.
#ifndef ORMIX_TESTS_VAD_SIGNALS_H
#define ORMIX_TESTS_VAD_SIGNALS_H

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vad_test {

inline std::vector<float> buzz(int rate, double seconds, double peak = 0.3) {
    const size_t n = static_cast<size_t>(rate * seconds);
    const double top = std::min(3800.0, rate / 2.0 - 200.0);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; i++) {
        const double t = static_cast<double>(i) / rate;
        double s = 0;
        for (int k = 1; k * 140.0 < top; k++)
            s += std::sin(2 * M_PI * 140.0 * k * t) / k;
        const double envelope = 0.6 + 0.4 * std::sin(2 * M_PI * 4.0 * t);
        out[i] = static_cast<float>(peak * envelope * s / 2.0);
    }
    return out;
}

inline std::vector<float> noise(int rate, double seconds, double rms, uint32_t seed = 1) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> dist(0.0, rms);
    std::vector<float> out(static_cast<size_t>(rate * seconds));
    for (float& x : out)
        x = static_cast<float>(dist(gen));
    return out;
}

// The 16-bit form of float samples on the scale the detector uses.
inline std::vector<int16_t> pcm16(const std::vector<float>& x) {
    std::vector<int16_t> out(x.size());
    for (size_t i = 0; i < x.size(); i++)
        out[i] = static_cast<int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, x[i])) * 32767));
    return out;
}

} // namespace vad_test

#endif
