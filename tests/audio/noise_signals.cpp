/* Test signals for the noise detector. */
#include "noise_signals.h"

#include <math.h>

#include <algorithm>

// Builds the noise detector's test signals as float vectors: a sine whose period is a whole or
// fractional bin of a 512-point transform, pink noise scaled to a target RMS, and a
// formant-filtered pulse train scaled to a target peak. Each is computed in double and rounded to
// float only at the end. Pink noise and the buzz fill a double buffer first, because their scale
// is known only once the whole signal exists. The only randomness is a seeded generator local to
// the file, so the same arguments always give the same samples.
std::vector<float> noise_tone(double bin, double amplitude, size_t count, size_t first,
                              double phase) {
    std::vector<float> x(count);
    for (size_t n = 0; n < count; ++n)
        x[n] = float(amplitude * sin(2 * M_PI * bin * double(first + n) / 512.0 + phase));
    return x;
}

namespace {

struct Lcg {
    uint32_t s;
    double next() { // uniform in [-1, 1)
        s = s * 1664525u + 1013904223u;
        // The top 24 bits of the state, divided by 2^23, give 0 up to just under 2; subtracting 1
        // gives [-1, 1). For example, s >> 8 = 2^23 gives 0.0.
        return double(s >> 8) / double(1u << 23) - 1.0;
    }
};

} // namespace

std::vector<float> noise_pink(size_t count, double rms, uint32_t seed) {
    // White noise through a sum of first-order low-passes that approximates
    // a -3 dB per octave slope over the audio band.
    Lcg rng{seed};
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    std::vector<double> y(count);
    double power = 0;
    for (size_t n = 0; n < count; ++n) {
        const double w = rng.next();
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        y[n] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        // b6 is set after y[n] is summed, so its term reaches the output one sample late.
        b6 = w * 0.115926;
        power += y[n] * y[n];
    }
    // The gain scales the measured RMS to the requested one; max(count, 1) keeps the divisor
    // nonzero when count is 0, when no sample is scaled anyway.
    const double gain = rms / sqrt(power / double(std::max<size_t>(count, 1)));
    std::vector<float> x(count);
    for (size_t n = 0; n < count; ++n)
        x[n] = float(y[n] * gain);
    return x;
}

std::vector<float> noise_buzz(size_t count, double peak) {
    const double rate = 48000;
    const double formants[3][2] = {{700, 110}, {1220, 120}, {2600, 160}}; // Hz, bandwidth
    double state[3][2] = {};
    std::vector<double> y(count);
    // top starts just above zero so the final division stays finite for an empty or all-silent
    // signal.
    double phase = 0, top = 1e-30;
    for (size_t n = 0; n < count; ++n) {
        const double t = double(n) / rate;
        const double f0 = 130 + 30 * sin(2 * M_PI * 1.3 * t);
        phase += f0 / rate;
        double pulse = 0;
        // The phase accumulator emits one unit pulse each time it passes 1, so pulses come about
        // rate / f0 samples apart, e.g. 369 at 130 Hz.
        if (phase >= 1) {
            phase -= 1;
            pulse = 1;
        }
        // A half-wave rectified 2.5 Hz sine: 200 ms of voicing, then 200 ms of silence.
        const double syllable = std::max(0.0, sin(2 * M_PI * 2.5 * t));
        double v = pulse * syllable;
        double out = 0;
        for (int k = 0; k < 3; ++k) {
            // A two-pole resonator with pole radius r = exp(-pi * bandwidth / rate) and angle 2 pi
            // * frequency / rate; for 700 Hz and 110 Hz, r is about 0.9928.
            const double r = exp(-M_PI * formants[k][1] / rate);
            const double c = 2 * r * cos(2 * M_PI * formants[k][0] / rate);
            const double s = v + c * state[k][0] - r * r * state[k][1];
            state[k][1] = state[k][0];
            state[k][0] = s;
            out += s;
        }
        y[n] = out;
        top = std::max(top, fabs(out));
    }
    std::vector<float> x(count);
    for (size_t n = 0; n < count; ++n)
        x[n] = float(y[n] * peak / top);
    return x;
}
