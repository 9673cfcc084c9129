// Test signals for the voice detector, made in code so every rate gets the
// same sound: a 140 Hz harmonic buzz (a voice-like source: harmonics up to
// 3.8 kHz falling as 1/k, amplitude-modulated at 4 Hz like syllables),
// seeded white and pink noise, and a chirp.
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

// Seeded pink noise (power falling 3 dB per octave): white noise through
// a fixed sum of one-pole low-passes, scaled to `rms` over the whole signal.
inline std::vector<float> pink(int rate, double seconds, double rms, uint32_t seed = 1) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> dist(0.0, 1.0);
    const size_t n = static_cast<size_t>(rate * seconds);
    std::vector<double> y(n);
    double b[7] = {};
    double energy = 0;
    for (size_t i = 0; i < n; i++) {
        const double w = dist(gen);
        b[0] = 0.99886 * b[0] + w * 0.0555179;
        b[1] = 0.99332 * b[1] + w * 0.0750759;
        b[2] = 0.96900 * b[2] + w * 0.1538520;
        b[3] = 0.86650 * b[3] + w * 0.3104856;
        b[4] = 0.55000 * b[4] + w * 0.5329522;
        b[5] = -0.7616 * b[5] - w * 0.0168980;
        y[i] = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
        b[6] = w * 0.115926;
        energy += y[i] * y[i];
    }
    const double scale = n ? rms / std::sqrt(energy / n) : 0.0;
    std::vector<float> out(n);
    for (size_t i = 0; i < n; i++)
        out[i] = static_cast<float>(y[i] * scale);
    return out;
}

// A sine sweeping from f0 to f1 Hz (exponentially) over the signal.
inline std::vector<float> chirp(int rate, double seconds, double f0, double f1, double peak) {
    const size_t n = static_cast<size_t>(rate * seconds);
    const double k = std::log(f1 / f0) / seconds;
    std::vector<float> out(n);
    for (size_t i = 0; i < n; i++) {
        const double t = static_cast<double>(i) / rate;
        out[i] = static_cast<float>(peak * std::sin(2 * M_PI * f0 * (std::exp(k * t) - 1) / k));
    }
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
