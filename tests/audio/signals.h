/* signals.h - test signals on the 16-bit sample scale. */
#ifndef AUDIO_TEST_SIGNALS_H
#define AUDIO_TEST_SIGNALS_H

#include <cmath>
#include <random>
#include <vector>

/* A harmonic buzz: ten harmonics of f0 Hz at the rate, slowly modulated. */
inline std::vector<float> buzz(int samples, double f0, int rate, double level = 3000.0) {
    std::vector<float> x(samples);
    for (int t = 0; t < samples; ++t) {
        double s = 0.0;
        for (int h = 1; h <= 10; ++h)
            s += std::sin(2.0 * M_PI * f0 * h * t / rate) / h;
        x[t] = static_cast<float>(level * s * (1.0 + 0.3 * std::sin(2.0 * M_PI * 3.0 * t / rate)));
    }
    return x;
}

/* Unit pulses of the given height every period samples. */
inline std::vector<float> pulse_train(int samples, int period, float height = 10000.0f) {
    std::vector<float> x(samples, 0.0f);
    for (int t = 0; t < samples; t += period)
        x[t] = height;
    return x;
}

/* Seeded Gaussian noise. */
inline std::vector<float> noise(int samples, unsigned seed, double level = 3000.0) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> dist(0.0, level);
    std::vector<float> x(samples);
    for (auto& v : x)
        v = static_cast<float>(dist(rng));
    return x;
}

#endif
