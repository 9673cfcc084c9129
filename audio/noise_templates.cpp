/* The six noise templates: the stored pattern shifted by -2..+3 positions
 * and scaled to a peak of 1. Rows of the pattern are 26 wide and rows of a
 * template 24, yet the edge mask is taken modulo 24 of the pattern index:
 * the templates were tuned that way, so it stays. */
#include "noise_detector.h"

#include <type_traits>

void noise_build_templates(const float* stored, NoiseTemplates* out) {
    for (int t = 0; t < 6; ++t) {
        const int s = t - 2;
        for (int r = 0; r < NOISE_ROWS; ++r) {
            for (int j = 0; j < NOISE_ROW; ++j) {
                const int k = NOISE_PATTERN_COLS * r + 2 + j;
                const int c = k % 24;
                float v = 0;
                if (c + s >= 0 && c + s <= 24) {
                    const int at = ((k + s) % NOISE_PATTERN_VALUES + NOISE_PATTERN_VALUES) %
                                   NOISE_PATTERN_VALUES;
                    v = stored[at] / NOISE_PATTERN_PEAK;
                }
                out->t[t][NOISE_ROW * r + j] = v;
            }
        }
    }
}

// Never destroyed: a stream thread still running at exit may read it.
static_assert(std::is_trivially_destructible<NoiseTemplates>::value,
              "the template table must not need a destructor");

const NoiseTemplates& noise_templates() {
    static const NoiseTemplates table = [] {
        NoiseTemplates t;
        noise_build_templates(noise_stored_pattern, &t);
        return t;
    }();
    return table;
}

namespace {
// Built when the library is loaded, before any detector exists.
const NoiseTemplates& built_at_load = noise_templates();
} // namespace
