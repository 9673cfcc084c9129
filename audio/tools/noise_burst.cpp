/* Synthesis of the noise burst behind the stored pattern. */
#include "noise_burst.h"

#include <math.h>

namespace {

/* xorshift32: small, fixed and the same everywhere. */
struct Xorshift {
    uint32_t state;
    double uniform() { // in (0, 1]
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (double(state) + 1.0) / 4294967296.0;
    }
};

} // namespace

std::vector<float> noise_pattern_burst(size_t length, double centre, const NoiseBurstParams& p) {
    std::vector<float> x(length);
    Xorshift rng{p.seed != 0 ? p.seed : 1};
    const double w = 2.0 * M_PI * p.bin / 512.0;
    for (size_t n = 0; n < length; ++n) {
        const double u = (double(n) - centre) / p.sigma;
        const double tone = p.amplitude * exp(-0.5 * u * u) * sin(w * (double(n) - centre));
        const double g = sqrt(-2.0 * log(rng.uniform())) * cos(2.0 * M_PI * rng.uniform());
        x[n] = float(tone + p.floor * g);
    }
    return x;
}
