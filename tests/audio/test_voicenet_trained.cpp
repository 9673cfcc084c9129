// The built-in (trained) weights: their layout, the probabilities recorded
// when they were made, and what they do inside the whole detector with its
// documented set-up: a spoken phrase is one utterance, steady pink noise is
// none.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vad_api.h"
#include "vad_signals.h"
#include "vad_test_util.h"
#include "vad_wav.h"
#include "voicenet.h"
#include "voicenet_fixture.h"
#include "voicenet_recorded_signals.h"

using namespace vad_test;

namespace {

// ORMIX_SOURCE_DIR is set by the build, so the table is read from the source tree whatever the
// working directory.
const char* const kRecordedFile = ORMIX_SOURCE_DIR "/tests/audio/voicenet_recorded.txt";

// The built-in output layer's 24 weights, compared one by one below, so that any change to the
// trained weights fails this test.
const int8_t kOutputRow[24] = {-128, -35,  127,  127,  -99,  -128, 127, -128,
                               -125, 123,  -103, 127,  127,  -128, 127, -128,
                               -128, -128, 93,   -114, -128, -128, 127, -128};

// Used to check that a table holds values and not just zeros. It returns false when n is 0.
bool any_non_zero(const int8_t* v, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (v[i] != 0) return true;
    return false;
}

TEST(VoicenetTrained, TablesHaveTheirShapesAndTheFixedOutputRow) {
    const voicenet_model& m = voicenet_default_model;
    EXPECT_EQ(m.input_layer_size, 24);
    EXPECT_EQ(m.voice_gru_size, 24);
    EXPECT_EQ(m.second_gru_size, 48);
    EXPECT_EQ(m.third_gru_size, 96);
    EXPECT_EQ(m.band_output_size, 22);
    EXPECT_EQ(m.voice_output_size, 1);

    const voicenet_dense& in = *m.input_layer;
    EXPECT_EQ(in.inputs, 42);
    EXPECT_EQ(in.neurons, 24);
    EXPECT_EQ(in.activation, VOICENET_TANH);
    ASSERT_TRUE(in.bias && in.weights_in);
    EXPECT_TRUE(any_non_zero(in.weights_in, 42 * 24));

    const voicenet_gru& gru = *m.voice_gru;
    EXPECT_EQ(gru.inputs, 24);
    EXPECT_EQ(gru.neurons, 24);
    EXPECT_EQ(gru.activation, VOICENET_TANH);
    ASSERT_TRUE(gru.bias && gru.weights_in && gru.weights_rec);
    // 72 = 3 × 24: the GRU's weight tables hold one 24-column block for each of its three gates.
    EXPECT_TRUE(any_non_zero(gru.weights_in, 24 * 72));
    EXPECT_TRUE(any_non_zero(gru.weights_rec, 24 * 72));

    const voicenet_dense& out = *m.voice_output;
    EXPECT_EQ(out.inputs, 24);
    EXPECT_EQ(out.neurons, 1);
    EXPECT_EQ(out.activation, VOICENET_SIGMOID);
    ASSERT_TRUE(out.bias && out.weights_in);
    EXPECT_EQ(out.bias[0], 127);
    for (int i = 0; i < 24; i++)
        EXPECT_EQ(out.weights_in[i], kOutputRow[i]) << i;

    // The layers that are never evaluated keep their shapes and no values.
    EXPECT_EQ(m.second_gru->inputs, 90);
    EXPECT_EQ(m.second_gru->neurons, 48);
    EXPECT_EQ(m.second_gru->activation, VOICENET_RELU);
    EXPECT_EQ(m.third_gru->inputs, 114);
    EXPECT_EQ(m.third_gru->neurons, 96);
    EXPECT_EQ(m.band_output->inputs, 96);
    EXPECT_EQ(m.band_output->neurons, 22);
    // A layer with no values shows it by null pointers, while its sizes stay filled.
    EXPECT_EQ(m.second_gru->weights_in, nullptr);
    EXPECT_EQ(m.third_gru->weights_rec, nullptr);
    EXPECT_EQ(m.band_output->bias, nullptr);
}

// voicenet_recorded.txt: comment lines, then "NAME p0 p1 ..." per signal.
std::vector<std::pair<std::string, std::vector<double>>> read_recorded() {
    // A missing file leaves `out` empty, and the size check in the test then fails and names the
    // path.
    std::ifstream f(kRecordedFile);
    std::vector<std::pair<std::string, std::vector<double>>> out;
    std::string line;
    while (std::getline(f, line)) {
        // Blank lines and lines starting with '#' are comments.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::pair<std::string, std::vector<double>> row;
        in >> row.first;
        // Reading stops at the first token that is not a number, so any trailing text is ignored.
        for (double p; in >> p;)
            row.second.push_back(p);
        out.push_back(row);
    }
    return out;
}

// Rows are matched to signals by position, and the name check guards against the file and
// recorded_signals() falling out of order.
TEST(VoicenetTrained, RecordedSignalsGiveTheRecordedProbabilities) {
    const auto recorded = read_recorded();
    const auto signals = recorded_signals();
    ASSERT_EQ(recorded.size(), signals.size()) << kRecordedFile;
    for (size_t s = 0; s < signals.size(); s++) {
        const std::string& name = signals[s].first;
        const std::vector<float>& x = signals[s].second;
        ASSERT_EQ(recorded[s].first, name);
        const std::vector<double>& want = recorded[s].second;
        // The file must hold exactly one probability per whole block of the signal.
        ASSERT_EQ(want.size(), x.size() / VOICENET_BLOCK) << name;
        // A fresh instance per signal, at the 16 kHz the signals were made at.
        VoiceNetPtr net = make_voicenet(static_cast<float>(kRecordedRate));
        for (size_t b = 0; b < want.size(); b++) {
            const float p = voicenet_process_frame(net.get(), nullptr, &x[b * VOICENET_BLOCK]);
            // The tight 1e-6 bound means any change to the features or the arithmetic shows up as
            // a failure.
            ASSERT_NEAR(p, want[b], 1e-6) << name << " block " << b;
        }
    }
}

struct DetectorCase {
    const char* name;
    uint32_t rate;
    bool phrase; // the spoken fixture, else 10 s of pink noise at -30 dBFS (RMS)
    // How many utterances the detector must have ended by the time the signal is over.
    uint64_t utterances;
};

class VoicenetTrainedDetector : public testing::TestWithParam<DetectorCase> {};

// The detector with its documented set-up (mode 1, threshold 0.5, preroll
// 0.3 s, silence 0.6 s, minimum voice 0.1 s, cooldown 0.1 s), fed in 10 ms
// callbacks.
TEST_P(VoicenetTrainedDetector, CountsTheUtterances) {
    const DetectorCase& c = GetParam();
    std::vector<float> x;
    if (c.phrase) {
        uint32_t rate = 0;
        // For example, "phrase_16000.wav" in ORMIX_VAD_FIXTURES. read_wav returns an empty vector
        // when the file is missing or is not 16-bit mono.
        x = read_wav(fixture("phrase_" + std::to_string(c.rate) + ".wav"), &rate);
        ASSERT_FALSE(x.empty()) << "fixture missing: run through ctest";
        ASSERT_EQ(rate, c.rate);
    } else {
        // 10^(-30/20) ≈ 0.0316 is the RMS level, with seed 11 so that every run feeds the same
        // noise.
        x = pink(static_cast<int>(c.rate), 10.0, std::pow(10.0, -30.0 / 20.0), 11);
        // Digital silence after it ends an utterance still open.
        x.resize(x.size() + 2 * c.rate, 0.0f);
    }

    // Collector is one object for the whole program, so utterances left over from earlier tests
    // are cleared first.
    Collector::get().clear();
    const om_vad_config cfg = seconds_config(c.rate, 1, 0.3, 0.6, 0.1, 0.1, 0.5);
    Vad* vad = nullptr;
    ASSERT_EQ(om_vad_new(&vad, &cfg, &Collector::callback), 0);
    // Chunks of rate / 100 samples (160 at 16 kHz, 480 at 48 kHz). A remainder shorter than one
    // chunk is not fed.
    feed_callbacks(vad, x, c.rate);
    // Collector::add reads vad->frameLength(), so the program waits for every ended utterance to
    // be delivered before om_vad_free.
    const uint64_t ended = vad->utterancesEnded();
    Collector::get().wait(ended);
    om_vad_free(vad);
    // The check uses the detector's own count, not the number of deliveries collected.
    EXPECT_EQ(ended, c.utterances);
}

INSTANTIATE_TEST_SUITE_P(Signals, VoicenetTrainedDetector,
                         testing::Values(DetectorCase{"phrase16k", 16000, true, 1},
                                         DetectorCase{"phrase48k", 48000, true, 1},
                                         DetectorCase{"pink16k", 16000, false, 0},
                                         DetectorCase{"pink48k", 48000, false, 0}),
                         [](const testing::TestParamInfo<DetectorCase>& i) {
                             // The case name becomes the test's suffix, for example
                             // "Signals/VoicenetTrainedDetector.CountsTheUtterances/pink48k".
                             return std::string(i.param.name);
                         });

} // namespace
