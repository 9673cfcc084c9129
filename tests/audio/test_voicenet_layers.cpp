// Activations, the dense and GRU layers against the written formulas, and
// what a reset of the network clears.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "signals.h"
#include "voicenet_fixture.h"
#include "voicenet_layers.h"

namespace {

// Checks the network's building blocks: chosen entries of the tanh table, the activations at
// saturation, at NaN and under odd symmetry, the fallback for an unknown activation, the dense and
// GRU layers against sums written out by hand, a silent block sparing the GRU state, and what
// reset clears. The expected values add terms in the same float order as the layers, so exact
// equality holds.
TEST(VoicenetLayers, TanhTableEntries) {
    struct Case {
        int index;
        float value;
    };
    // 70, 170 and 190 differ from plain rounding (0.992632, 0.999998,
    // 0.999999): kept, since trained weights depend on them.
    for (const Case& c : {Case{0, 0.0f}, Case{25, 0.761594f}, Case{70, 0.992631f},
                          Case{170, 0.999997f}, Case{190, 1.0f}, Case{200, 1.0f}})
        EXPECT_EQ(voicenet_tanh_table[c.index], c.value) << c.index;
}

// tanh reaches ±1 exactly from 8 and sigmoid reaches 1 from 16. Infinities clamp, and NaN gives 0
// rather than NaN.
TEST(VoicenetLayers, ActivationsAtTheirLimitsAndSymmetry) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float (*fn)(float);
        float x;
        float want;
    };
    const Case cases[] = {
        {"tanh(0)", voicenet_tanh, 0.0f, 0.0f},
        {"tanh(8)", voicenet_tanh, 8.0f, 1.0f},
        {"tanh(100)", voicenet_tanh, 100.0f, 1.0f},
        {"tanh(inf)", voicenet_tanh, inf, 1.0f},
        {"tanh(-8)", voicenet_tanh, -8.0f, -1.0f},
        {"tanh(-inf)", voicenet_tanh, -inf, -1.0f},
        {"tanh(NaN)", voicenet_tanh, nan, 0.0f},
        {"tanh on a table point", voicenet_tanh, 1.0f, 0.761594f},
        {"sigmoid(0)", voicenet_sigmoid, 0.0f, 0.5f},
        {"sigmoid(16)", voicenet_sigmoid, 16.0f, 1.0f},
        {"sigmoid(40)", voicenet_sigmoid, 40.0f, 1.0f},
        {"sigmoid(-16)", voicenet_sigmoid, -16.0f, 0.0f},
        {"relu(-3)", voicenet_relu, -3.0f, 0.0f},
        {"relu(2.5)", voicenet_relu, 2.5f, 2.5f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fn(c.x), c.want) << c.name;

    // Steps of 0.013 fall mostly between table points. They check exact odd symmetry and closeness
    // to std::tanh.
    for (float x = 0.0f; x < 9.0f; x += 0.013f) {
        EXPECT_EQ(voicenet_tanh(-x), -voicenet_tanh(x)) << x;
        EXPECT_NEAR(voicenet_tanh(x), std::tanh(x), 1e-5) << x; // the table holds 6 decimals
    }
}

TEST(VoicenetLayers, UnknownActivationPassesValuesThrough) {
    // In debug builds an unknown code must abort with that message; otherwise it returns its input
    // unchanged.
    EXPECT_DEBUG_DEATH(EXPECT_EQ(voicenet_activate(7, -2.5f), -2.5f), "unknown activation");
}

// Two inputs, two neurons: every sum written out by hand.
TEST(VoicenetLayers, DenseAndGruFollowTheirFormulas) {
    const int8_t bias[2] = {10, -20};
    const int8_t w[4] = {64, -128, 127, 3}; // w(j, i) at j * 2 + i
    const voicenet_dense dense = {bias, w, 2, 2, VOICENET_TANH};
    const float in[2] = {0.5f, -1.25f};
    float out[2];
    voicenet_dense_run(&dense, out, in);
    // For neuron 0 the sum is 10 + 0.5 × 64 − 1.25 × 127 = −116.75, scaled by 1/256 before tanh.
    EXPECT_EQ(out[0], voicenet_tanh(((10.0f + 0.5f * 64.0f) + -1.25f * 127.0f) * (1.0f / 256)));
    EXPECT_EQ(out[1], voicenet_tanh(((-20.0f + 0.5f * -128.0f) + -1.25f * 3.0f) * (1.0f / 256)));

    // GRU of 2 neurons on 1 input; parts update, reset, candidate.
    const int8_t gb[6] = {1, 2, 3, 4, 5, 6};
    // Biases and input weights hold gate blocks of 2 in the order update, reset, candidate. gu
    // holds one row of 6 for each state element, so gu[6 + i] is state 1's weight into neuron i.
    const int8_t gw[6] = {10, 20, 30, 40, 50, 60};
    const int8_t gu[12] = {-1, -2, -3, -4, -5, -6, 7, 8, 9, 10, 11, 12};
    const voicenet_gru gru = {gb, gw, gu, 1, 2, VOICENET_TANH};
    float s[2] = {0.25f, -0.75f};
    const float x = 2.0f;
    const float k = 1.0f / 256;
    float z[2], r[2], c[2], want[2];
    for (int i = 0; i < 2; ++i) {
        z[i] = voicenet_sigmoid(((gb[i] + x * gw[i]) + s[0] * gu[i] + s[1] * gu[6 + i]) * k);
        r[i] = voicenet_sigmoid(
            ((gb[2 + i] + x * gw[2 + i]) + s[0] * gu[2 + i] + s[1] * gu[6 + 2 + i]) * k);
    }
    // Each recurrent term of the candidate is scaled by its state element's reset gate. The new
    // state mixes candidate and old state by the update gate, and all of it is taken from s before
    // voicenet_gru_run overwrites s in place.
    for (int i = 0; i < 2; ++i) {
        c[i] = voicenet_tanh(((gb[4 + i] + x * gw[4 + i]) + r[0] * (gu[4 + i] * s[0]) +
                              r[1] * (gu[6 + 4 + i] * s[1])) *
                             k);
        want[i] = (1.0f - z[i]) * c[i] + z[i] * s[i];
    }
    voicenet_gru_run(&gru, s, &x);
    EXPECT_EQ(s[0], want[0]);
    EXPECT_EQ(s[1], want[1]);
}

// A silent block must return 0 without running the layers, which shows as the hand-set GRU state
// surviving.
TEST(VoicenetLayers, SilentBlockReturnsZeroAndKeepsTheState) {
    VoiceNetPtr net = make_voicenet();
    for (int i = 0; i < 24; ++i)
        net->voice_gru_state[i] = 0.01f * i;
    const float zeros[VOICENET_BLOCK] = {};
    EXPECT_EQ(voicenet_process_frame(net.get(), nullptr, zeros), 0.0f);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(net->voice_gru_state[i], 0.01f * i) << i;
}

TEST(VoicenetLayers, ResetClearsOnlyTheRecurrentState) {
    VoiceNetPtr net = make_voicenet(16000.0f);
    const std::vector<float> x = buzz(6 * VOICENET_BLOCK, 200.0, 16000);
    for (size_t at = 0; at < x.size(); at += VOICENET_BLOCK)
        voicenet_process_frame(net.get(), nullptr, &x[at]);
    for (int i = 0; i < 24; ++i)
        net->voice_gru_state[i] = 0.5f;
    // A byte snapshot of the record shows that reset writes none of it. The GRU state lies outside
    // the record behind its pointer, so zeroing the state leaves the bytes equal.
    std::vector<unsigned char> before(sizeof(VoiceNet));
    std::memcpy(before.data(), net.get(), sizeof(VoiceNet));
    float* state = net->voice_gru_state;

    voicenet_reset(net.get());
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(state[i], 0.0f);
    EXPECT_EQ(std::memcmp(before.data(), net.get(), sizeof(VoiceNet)), 0)
        << "the record (feature state, pointers) is untouched";
}

} // namespace
