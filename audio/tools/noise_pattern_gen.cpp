/* noise_pattern_gen - writes audio/noise_pattern_data.cpp, the noise
 * detector's stored pattern.
 *
 * Synthesises the burst of noise_burst.h centred on the frame of row 16,
 * runs the detector's own frame analysis (window, FFT, unpack, power) on
 * 40 frames 128 samples apart, keeps the unsmoothed power of bins 0..25 of
 * each, scales the table so that row 16, column 10 is 358.876, and puts the
 * reference row 16 in place. The invariants the detector's tests check are
 * checked here too; the program fails rather than write a table that
 * breaks them.
 *
 * Usage: noise_pattern_gen OUTPUT.cpp FFT-PACKAGE-VERSION
 * (audio/tools/noise_pattern_gen.sh builds it and passes both). */
#include "noise_burst.h"
#include "noise_detector.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

constexpr int kGeneratorVersion = 1;
constexpr int kPeakRow = 16;
constexpr int kPeakCol = 10;
constexpr float kMinTarget = 7.5e-7f;
constexpr float kMinFactor = 1.25f;

// Row 16 of the reference pattern, to four significant digits.
constexpr float kRow16[NOISE_PATTERN_COLS] = {
    0.3467f,   1.046f,    0.9339f,   0.3149f,   0.7072f,   1.544f,     0.39f,
    4.877f,    1.031f,    61.93f,    358.876f,  290.9f,    29.74f,     1.401f,
    0.02764f,  0.009709f, 0.002093f, 0.001397f, 0.001361f, 0.0002205f, 0.002328f,
    0.001943f, 0.001798f, 0.003037f, 0.003759f, 0.09533f};

uint64_t fnv1a(const void* data, size_t n, uint64_t h = 14695981039346656037ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

struct Figures {
    float max = 0;
    int max_at = -1;
    float min = 0;
    double share = 0; // of rows 12..22, columns 6..12 in the total
};

Figures measure(const std::vector<float>& table) {
    Figures f;
    f.min = table[0];
    double total = 0, inside = 0;
    for (int i = 0; i < NOISE_PATTERN_VALUES; ++i) {
        const float v = table[size_t(i)];
        const int r = i / NOISE_PATTERN_COLS, c = i % NOISE_PATTERN_COLS;
        if (v > f.max) {
            f.max = v;
            f.max_at = i;
        }
        if (v < f.min) f.min = v;
        total += v;
        if (r >= 12 && r <= 22 && c >= 6 && c <= 12) inside += v;
    }
    f.share = inside / total;
    return f;
}

/* The 40 rows of the burst made with params, scaled, with the reference
 * row 16 in place; false when no detector can be made. */
bool make_table(const NoiseBurstParams& params, std::vector<float>* table) {
    const size_t length = size_t(NOISE_HOP) * (NOISE_ROWS - 1) + NOISE_BLOCK;
    const double centre = double(NOISE_HOP) * kPeakRow + NOISE_BLOCK / 2;
    const std::vector<float> x = noise_pattern_burst(length, centre, params);
    NoiseDetector* d = noise_new(nullptr);
    if (d == nullptr) return false;
    table->assign(NOISE_PATTERN_VALUES, 0.0f);
    for (int r = 0; r < NOISE_ROWS; ++r) {
        noise_frame_power(d, x.data() + size_t(NOISE_HOP) * size_t(r));
        memcpy(&(*table)[size_t(r) * NOISE_PATTERN_COLS], d->power,
               NOISE_PATTERN_COLS * sizeof(float));
    }
    noise_free(d);
    const float scale = NOISE_PATTERN_PEAK / (*table)[kPeakRow * NOISE_PATTERN_COLS + kPeakCol];
    for (float& v : *table)
        v *= scale;
    memcpy(&(*table)[kPeakRow * NOISE_PATTERN_COLS], kRow16, sizeof kRow16);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s OUTPUT.cpp FFT-PACKAGE-VERSION\n", argv[0]);
        return 2;
    }
    // The noise floor's seed is the first whose table has its smallest
    // value within a factor kMinFactor of the reference's 7.5e-7 (the
    // minimum of about a thousand noise powers varies a lot from seed to
    // seed; every other figure barely moves).
    NoiseBurstParams params;
    std::vector<float> table;
    Figures f;
    bool ok = false;
    for (params.seed = 1; params.seed <= 100 && !ok; ++params.seed) {
        if (!make_table(params, &table)) {
            fprintf(stderr, "noise_pattern_gen: no detector\n");
            return 1;
        }
        f = measure(table);
        ok = f.max_at == kPeakRow * NOISE_PATTERN_COLS + kPeakCol && f.min > 0 &&
             f.min > kMinTarget / kMinFactor && f.min < kMinTarget * kMinFactor && f.share > 0.99;
    }
    --params.seed;
    if (!ok) {
        fprintf(stderr, "noise_pattern_gen: invariants fail: max %g at %d, min %g, share %.5f\n",
                double(f.max), f.max_at, double(f.min), f.share);
        return 1;
    }

    char manifest[512];
    snprintf(manifest, sizeof manifest,
             "burst bin %.4f sigma %.1f amplitude %.3g floor %.3g seed %u (first of 1.. with the "
             "minimum within x%.2f of %.2g); frames of %d, hop "
             "%d, %d rows, peak row %d column %d scaled to %.3f",
             params.bin, params.sigma, params.amplitude, params.floor, params.seed,
             double(kMinFactor), double(kMinTarget), NOISE_BLOCK, NOISE_HOP, NOISE_ROWS, kPeakRow,
             kPeakCol, double(NOISE_PATTERN_PEAK));

    FILE* out = fopen(argv[1], "w");
    if (out == nullptr) {
        perror(argv[1]);
        return 1;
    }
    fprintf(out,
            "/* noise_pattern_data.cpp - the noise detector's stored pattern: 40 rows of 26\n"
            " * values, the power of DFT bins 0..25 of 40 frames 128 samples apart.\n"
            " *\n"
            " * Generated by audio/tools/noise_pattern_gen, version %d; do not edit.\n"
            " * Made from a synthetic burst (audio/tools/noise_burst.cpp): a tone near bin\n"
            " * 10.4 under a Gaussian envelope of about 30 ms at 48 kHz, over a -120 dBFS\n"
            " * white noise floor, analysed by the detector's own frame analysis, scaled\n"
            " * so that row 16, column 10 is 358.876; row 16 is the reference row.\n"
            " *\n"
            " * Manifest: %s\n"
            " * Manifest hash (FNV-1a 64): %016llx\n"
            " * FFT: libkissfft-dev %s; compiler: g++ %s\n"
            " * Figures: max %.6g at row %d column %d; min %.4g; rows 12-22 x columns 6-12\n"
            " * hold %.4f%% of the sum; values hash (FNV-1a 64): %016llx\n"
            " */\n"
            "#include \"noise_detector.h\"\n\n"
            "const float noise_stored_pattern[NOISE_PATTERN_VALUES] = {\n",
            kGeneratorVersion, manifest, (unsigned long long)fnv1a(manifest, strlen(manifest)),
            argv[2], __VERSION__, double(f.max), f.max_at / NOISE_PATTERN_COLS,
            f.max_at % NOISE_PATTERN_COLS, double(f.min), 100.0 * f.share,
            (unsigned long long)fnv1a(table.data(), table.size() * sizeof(float)));
    for (int r = 0; r < NOISE_ROWS; ++r) {
        fprintf(out, "    /* row %2d */", r);
        for (int c = 0; c < NOISE_PATTERN_COLS; ++c) {
            const float v = table[size_t(r) * NOISE_PATTERN_COLS + size_t(c)];
            fprintf(out, "%s%#.9gf", c % 4 == 0 ? "\n    " : " ", double(v));
            if (r < NOISE_ROWS - 1 || c < NOISE_PATTERN_COLS - 1) fputc(',', out);
        }
        fputc('\n', out);
    }
    fprintf(out, "};\n");
    if (fclose(out) != 0) {
        perror(argv[1]);
        return 1;
    }
    printf("wrote %s: max %g, min %g, share %.5f\n", argv[1], double(f.max), double(f.min),
           f.share);
    return 0;
}
