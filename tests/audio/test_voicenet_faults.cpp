// Faults mended in the voice network: a value that is not finite, the
// set-up made at creation, and models that cannot run.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "real_fft.h"
#include "signals.h"
#include "voicenet_fixture.h"

namespace {

// Checks that the voice network copes with bad input and bad set-up: a sample that is not finite,
// a rate that is read only at the first block, models whose layer sizes do not chain, and extreme
// rates. run passes one first block and then each whole block of the rest through
// voicenet_process_frame, and returns every output so that two nets can be compared block by
// block.
std::vector<float> run(VoiceNet* net, const std::vector<float>& first,
                       const std::vector<float>& rest) {
    std::vector<float> out;
    out.push_back(voicenet_process_frame(net, nullptr, first.data()));
    // A tail shorter than VOICENET_BLOCK is dropped, so 50 blocks of rest give 50 calls and 51
    // outputs in all.
    for (size_t at = 0; at + VOICENET_BLOCK <= rest.size(); at += VOICENET_BLOCK)
        out.push_back(voicenet_process_frame(net, nullptr, &rest[at]));
    return out;
}

// A random model, so the probabilities depend on every feature.
struct RandomModel {
    // One seeded generator fills every vector over the full int8 range, so equal seeds give equal
    // models. The initializers below size the vectors before this body runs.
    explicit RandomModel(unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> dist(-128, 127);
        for (auto* v : {&in_b, &in_w, &g_b, &g_w, &g_u, &o_b, &o_w})
            for (auto& x : *v)
                x = static_cast<int8_t>(dist(rng));
    }
    // The sizes follow the layer shapes: 42 inputs to 24 neurons in, three gates of 24 for the
    // GRU, and 24 to 1 out.
    std::vector<int8_t> in_b = std::vector<int8_t>(24), in_w = std::vector<int8_t>(42 * 24);
    std::vector<int8_t> g_b = std::vector<int8_t>(72), g_w = std::vector<int8_t>(24 * 72),
                        g_u = std::vector<int8_t>(24 * 72);
    std::vector<int8_t> o_b = std::vector<int8_t>(1), o_w = std::vector<int8_t>(24);
    voicenet_dense input{in_b.data(), in_w.data(), 42, 24, VOICENET_TANH};
    voicenet_gru gru{g_b.data(), g_w.data(), g_u.data(), 24, 24, VOICENET_TANH};
    voicenet_dense output{o_b.data(), o_w.data(), 24, 1, VOICENET_SIGMOID};
    voicenet_model model{24, &input, 24, &gru, 0, nullptr, 0, nullptr, 0, nullptr, 1, &output};
};

TEST(VoicenetFaults, ValuesThatAreNotFiniteCountAsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> voice = buzz(50 * VOICENET_BLOCK, 160.0, 16000);
    const std::vector<float> zeros(VOICENET_BLOCK, 0.0f);
    RandomModel model(7);
    // Each bad value gets fresh clean and hit nets, so no state carries over from the last case,
    // and only sample 123 of the first block differs between the two runs.
    for (float bad : {nan, inf, -inf}) {
        std::vector<float> poisoned = zeros;
        poisoned[123] = bad;
        VoiceNetPtr clean = make_voicenet(16000.0f, &model.model);
        VoiceNetPtr hit = make_voicenet(16000.0f, &model.model);
        const std::vector<float> want = run(clean.get(), zeros, voice);
        const std::vector<float> got = run(hit.get(), poisoned, voice);
        // got.back() above zero shows that the buzz reached the network, so the equality is not
        // between two runs that both stayed at zero.
        EXPECT_EQ(got, want) << bad;
        EXPECT_GT(got.back(), 0.0f);
        // The equal high-pass state shows that the bad value left no trace in the filter's memory.
        EXPECT_EQ(hit->highpass_state[0], clean->highpass_state[0]);
    }
}

// The rate changes from 48 to 16 kHz before any block is processed. A second edge of 12 after the
// first block is the 16 kHz value, and the transform built at creation is kept.
TEST(VoicenetFaults, CreationAllocatesTheSetupAndTheFirstBlockReadsTheRate) {
    VoiceNetPtr net = make_voicenet(48000.0f);
    ASSERT_TRUE(net);
    ASSERT_NE(net->transform, nullptr);
    EXPECT_EQ(net->transform->size(), VOICENET_WINDOW);
    ASSERT_NE(net->voice_gru_state, nullptr);
    EXPECT_EQ(net->ready, 0);
    voicenet_set_param(net.get(), 2, 16000.0f);
    const float zeros[VOICENET_BLOCK] = {};
    RealFft* transform = net->transform;
    voicenet_process_frame(net.get(), nullptr, zeros);
    EXPECT_EQ(net->ready, 1);
    EXPECT_EQ(net->transform, transform);
    EXPECT_EQ(net->band_edges[1], 12);
}

// Each case spoils one field of a fresh seed-1 model. The unspoiled model must be accepted, so
// each refusal comes from its own field, and destroying null must return quietly.
TEST(VoicenetFaults, ModelsWhoseLayersDoNotChainAreRefused) {
    struct Case {
        const char* name;
        void (*spoil)(RandomModel&);
    };
    const Case cases[] = {
        {"input layer takes 40 inputs", [](RandomModel& m) { m.input.inputs = 40; }},
        {"GRU reads fewer inputs than the layer gives", [](RandomModel& m) { m.gru.inputs = 20; }},
        {"state size differs from the GRU", [](RandomModel& m) { m.model.voice_gru_size = 30; }},
        {"output has two neurons", [](RandomModel& m) { m.output.neurons = 2; }},
        {"missing output layer", [](RandomModel& m) { m.model.voice_output = nullptr; }},
        {"missing recurrent weights", [](RandomModel& m) { m.gru.weights_rec = nullptr; }},
        {"too many neurons",
         [](RandomModel& m) {
             // All three sizes are raised together, so the layers still chain and only the neuron
             // limit is broken.
             m.gru.neurons = m.gru.inputs = m.model.voice_gru_size = VOICENET_MAX_NEURONS + 1;
         }},
    };
    for (const Case& c : cases) {
        RandomModel m(1);
        c.spoil(m);
        EXPECT_EQ(voicenet_create(&m.model), nullptr) << c.name;
    }
    RandomModel fine(1);
    VoiceNet* net = voicenet_create(&fine.model);
    EXPECT_NE(net, nullptr);
    voicenet_destroy(net);
    voicenet_destroy(nullptr);
}

// Rates out of range still give edges between 0 and 479. 1e30 gives 0, rate 1 gives 479 (the top
// bin), and -1e30 and NaN give 4, the second 48 kHz edge.
TEST(VoicenetFaults, HugeAndNegativeRatesStayInRange) {
    struct Case {
        float rate;
        int second_edge;
    };
    for (const Case& c : {Case{1e30f, 0}, Case{-1e30f, 4}, Case{1.0f, 479},
                          Case{std::numeric_limits<float>::quiet_NaN(), 4}}) {
        VoiceNetPtr net = make_voicenet(c.rate);
        const float zeros[VOICENET_BLOCK] = {};
        voicenet_process_frame(net.get(), nullptr, zeros);
        EXPECT_EQ(net->band_edges[1], c.second_edge) << c.rate;
    }
}

} // namespace
