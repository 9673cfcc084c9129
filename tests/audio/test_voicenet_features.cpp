// The frame analysis: silence, band edges per rate, the window, the DCT,
// the cepstrum ring and the high-pass filter.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "signals.h"
#include "voicenet_features.h"
#include "voicenet_fixture.h"

namespace {

// Checks the analysis of each block: silence, band edges chosen from the rate at the first block,
// the window, the DCT over the 22 bands, the ring of past cepstra that the delta features read,
// and the high-pass filter. edges_of copies a net's band edges so that whole tables can be
// compared at once. scaled_table builds the expected edges for a rate by multiplying the shared
// band table by a bin factor and capping at 479.
std::vector<int> edges_of(VoiceNet* st) {
    return std::vector<int>(st->band_edges, st->band_edges + VOICENET_BANDS);
}

std::vector<int> scaled_table(int factor) {
    std::vector<int> out;
    for (int e : voicenet_band_table)
        out.push_back(std::min(e * factor, 479));
    return out;
}

// A zero block on a fresh net returns 1 and overwrites all the 99s with zero. It leaves ring_pos
// at 0, so silence writes no cepstrum row, yet it still sets ready, so the rate is read even then.
TEST(VoicenetFeatures, ZeroBlockOnAFreshInstanceIsSilent) {
    VoiceNetPtr net = make_voicenet();
    ASSERT_TRUE(net);
    VoicenetSpectra work;
    float features[VOICENET_FEATURES];
    for (float& f : features)
        f = 99.0f;
    const float zeros[VOICENET_BLOCK] = {};
    EXPECT_EQ(voicenet_features(net.get(), &work, features, zeros), 1);
    for (int i = 0; i < VOICENET_FEATURES; ++i)
        EXPECT_EQ(features[i], 0.0f) << i;
    EXPECT_EQ(net->ring_pos, 0);
    EXPECT_EQ(net->ready, 1);
}

TEST(VoicenetFeatures, BandEdgesFollowTheRateReadAtTheFirstBlock) {
    struct Case {
        const char* name;
        float rate;
        std::vector<int> edges;
    };
    const Case cases[] = {
        {"48 kHz", 48000.0f, scaled_table(4)},
        {"rate 0 reads as 48 kHz", 0.0f, scaled_table(4)},
        {"rate -5 reads as 48 kHz", -5.0f, scaled_table(4)},
        {"32 kHz", 32000.0f, scaled_table(6)},
        {"16 kHz", 16000.0f, {0,   12,  24,  36,  48,  60,  72,  84,  96,  120, 144,
                              168, 192, 240, 288, 336, 408, 479, 479, 479, 479, 479}},
        {"8 kHz: from the 14th edge on 479", 8000.0f, scaled_table(24)},
        {"fractional rate truncates", 16000.9f, scaled_table(12)},
    };
    for (const Case& c : cases) {
        VoiceNetPtr net = make_voicenet(c.rate);
        ASSERT_TRUE(net);
        const float zeros[VOICENET_BLOCK] = {};
        voicenet_process_frame(net.get(), nullptr, zeros);
        EXPECT_EQ(edges_of(net.get()), c.edges) << c.name;
        // Read once: a later change leaves the bands alone.
        voicenet_set_param(net.get(), 2, 8000.0f);
        voicenet_process_frame(net.get(), nullptr, zeros);
        EXPECT_EQ(edges_of(net.get()), c.edges) << c.name << " after a late change";
    }
    // The 8 kHz numbers: edge 12 is 16 × 24 = 384, and edge 13 would be 20 × 24 = 480, which is
    // capped to 479.
    EXPECT_EQ(scaled_table(24)[13], 479);
    EXPECT_EQ(scaled_table(24)[12], 384);
}

// The square of each half-window value plus the square of its mirror must be 1 at every point.
TEST(VoicenetFeatures, WindowHalvesArePowerComplementary) {
    VoiceNetPtr net = make_voicenet();
    voicenet_setup(net.get());
    for (int i = 0; i < VOICENET_BLOCK; ++i) {
        const double a = net->window_half[i], b = net->window_half[VOICENET_BLOCK - 1 - i];
        EXPECT_NEAR(a * a + b * b, 1.0, 1e-6) << i;
    }
    // The window applied to ones rises over the first half and mirrors.
    std::vector<float> x(VOICENET_WINDOW, 1.0f);
    // On ones the output is the window itself: near zero at the ends, equal at samples 0 and 959,
    // and close to 1 at sample 479.
    voicenet_window(net.get(), x.data());
    EXPECT_EQ(x[0], x[959]);
    EXPECT_LT(x[0], 1e-3f);
    EXPECT_GT(x[479], 0.999f);
}

// The DCT of each unit vector is one basis column. Dot products of 1 on the diagonal and 0
// elsewhere show that the columns are orthonormal.
TEST(VoicenetFeatures, DctIsOrthonormal) {
    VoiceNetPtr net = make_voicenet();
    for (int a = 0; a < VOICENET_BANDS; ++a) {
        float unit[VOICENET_BANDS] = {};
        unit[a] = 1.0f;
        float col_a[VOICENET_BANDS];
        voicenet_dct(net.get(), col_a, unit);
        for (int b = a; b < VOICENET_BANDS; ++b) {
            float other[VOICENET_BANDS] = {};
            other[b] = 1.0f;
            float col_b[VOICENET_BANDS];
            voicenet_dct(net.get(), col_b, other);
            double dot = 0.0;
            for (int k = 0; k < VOICENET_BANDS; ++k)
                dot += static_cast<double>(col_a[k]) * col_b[k];
            EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-6) << a << "," << b;
        }
    }
    // A constant input lands in coefficient 0 only.
    float ones[VOICENET_BANDS], out[VOICENET_BANDS];
    for (float& v : ones)
        v = 1.0f;
    voicenet_dct(net.get(), out, ones);
    // Ones over 22 bands carry energy 22, so an orthonormal DCT puts all of it in coefficient 0 as
    // sqrt(22).
    EXPECT_NEAR(out[0], std::sqrt(22.0), 1e-5);
    for (int k = 1; k < VOICENET_BANDS; ++k)
        EXPECT_NEAR(out[k], 0.0, 1e-5) << k;
}

// The first two non-silent blocks take their differences against rows of
// the ring that were never written, which are zero.
TEST(VoicenetFeatures, FirstNonSilentBlocksDifferAgainstZeroRows) {
    // The first voiced block becomes ring row 0 and the second becomes row 1. Features 0–5 sum the
    // current row with the two before it, 22–27 subtract the row two back, and 28–33 take current
    // minus twice the previous plus two back.
    VoiceNetPtr net = make_voicenet(16000.0f);
    const std::vector<float> x = buzz(3 * VOICENET_BLOCK, 180.0, 16000);
    VoicenetSpectra work;
    float f1[VOICENET_FEATURES], f2[VOICENET_FEATURES];
    std::vector<float> block(VOICENET_BLOCK);
    // The filter state carries from the first block into the second, so the second block continues
    // the first.
    float state[2] = {0.0f, 0.0f};
    voicenet_highpass(block.data(), state, x.data(), voicenet_highpass_b, voicenet_highpass_a,
                      VOICENET_BLOCK);
    ASSERT_EQ(voicenet_features(net.get(), &work, f1, block.data()), 0);
    const std::vector<float> c1(net->cepstrum_ring[0], net->cepstrum_ring[0] + VOICENET_BANDS);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(f1[k], c1[k] + 0.0f + 0.0f) << k;
        EXPECT_EQ(f1[22 + k], c1[k] - 0.0f) << k;
        EXPECT_EQ(f1[28 + k], c1[k] - 2.0f * 0.0f + 0.0f) << k;
    }
    // Features 6 to 21 are the current row's higher coefficients, unchanged.
    for (int k = 6; k < 22; ++k)
        EXPECT_EQ(f1[k], c1[k]) << k;
    voicenet_highpass(block.data(), state, x.data() + VOICENET_BLOCK, voicenet_highpass_b,
                      voicenet_highpass_a, VOICENET_BLOCK);
    ASSERT_EQ(voicenet_features(net.get(), &work, f2, block.data()), 0);
    const float* c2 = net->cepstrum_ring[1];
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(f2[k], c2[k] + c1[k] + 0.0f) << k;
        EXPECT_EQ(f2[22 + k], c2[k] - 0.0f) << k;
        EXPECT_EQ(f2[28 + k], c2[k] - 2.0f * c1[k] + 0.0f) << k;
    }
    EXPECT_EQ(net->ring_pos, 2);
    // Six rows are still zero: each of them is nearest to another zero row.
    float variability = 0.0f;
    for (int i = 0; i < 2; ++i) {
        const float* row = net->cepstrum_ring[i];
        float to_zero = 0.0f, to_other = 0.0f;
        for (int k = 0; k < VOICENET_BANDS; ++k) {
            to_zero += row[k] * row[k];
            const float d = row[k] - net->cepstrum_ring[1 - i][k];
            to_other += d * d;
        }
        variability += std::fmin(to_zero, to_other);
    }
    EXPECT_NEAR(f2[41], variability / 8.0f - 2.1f, 1e-3f * std::fabs(variability));
}

// A step or sine of amplitude 1000 runs for one second at 16 kHz. The peak over the last 2000
// samples is the settled gain, so the step must fall below 1%.
TEST(VoicenetFeatures, HighPassRemovesDcAndPassesVoiceBand) {
    struct Case {
        const char* name;
        double freq; // Hz at 16 kHz; 0 is a step
        double min_gain, max_gain;
    };
    const Case cases[] = {
        {"step decays", 0.0, 0.0, 0.01},
        {"1 kHz passes", 1000.0, 0.95, 1.05},
        {"300 Hz passes", 300.0, 0.9, 1.1},
    };
    for (const Case& c : cases) {
        const int n = 16000;
        std::vector<float> x(n), y(n);
        for (int t = 0; t < n; ++t)
            x[t] = c.freq == 0.0
                       ? 1000.0f
                       : static_cast<float>(1000.0 * std::sin(2 * M_PI * c.freq * t / 16000));
        float state[2] = {0.0f, 0.0f};
        voicenet_highpass(y.data(), state, x.data(), voicenet_highpass_b, voicenet_highpass_a, n);
        double peak = 0.0;
        for (int t = n - 2000; t < n; ++t)
            peak = std::fmax(peak, std::fabs(y[t]));
        EXPECT_GE(peak / 1000.0, c.min_gain) << c.name;
        EXPECT_LE(peak / 1000.0, c.max_gain) << c.name;
    }
}

} // namespace
