// The whole detector (framing, WebRTC layer, network, state machine,
// delivery) on a spoken phrase with two seconds of digital silence on each
// side, fed in 10 ms callbacks: exactly one utterance, which is contiguous
// audio of the stream and covers the whole phrase.
#include <gtest/gtest.h>

#include <algorithm>

#include "vad_api.h"
#include "vad_test_util.h"
#include "vad_wav.h"

using namespace vad_test;

namespace {

// Where `u` starts in `x` (a multiple of the frame length), or -1.
long find_in(const std::vector<float>& x, const std::vector<float>& u, uint32_t frame) {
    for (size_t at = 0; at + u.size() <= x.size(); at += frame)
        if (std::equal(u.begin(), u.end(), x.begin() + static_cast<long>(at)))
            return static_cast<long>(at);
    return -1;
}

class VadSpeech : public testing::TestWithParam<uint32_t> {};

TEST_P(VadSpeech, OnePhraseIsOneUtteranceCoveringIt) {
    uint32_t rate = 0;
    const std::vector<float> x =
        read_wav(fixture("phrase_" + std::to_string(GetParam()) + ".wav"), &rate);
    ASSERT_FALSE(x.empty()) << "fixture missing: run through ctest";
    ASSERT_EQ(rate, GetParam());
    const auto first = std::find_if(x.begin(), x.end(), [](float s) { return s != 0.0f; });
    const auto last = std::find_if(x.rbegin(), x.rend(), [](float s) { return s != 0.0f; });
    const long start = first - x.begin(), end = x.rend() - last; // the phrase: [start, end)
    ASSERT_GE(start, static_cast<long>(2 * rate) - 1);

    Collector::get().clear();
    const om_vad_config cfg = seconds_config(rate, 2, 0.3, 0.5, 0.1, 0.3, 0.5);
    Vad* vad = nullptr;
    ASSERT_EQ(om_vad_new(&vad, &cfg, &Collector::callback), 0);
    feed_callbacks(vad, x, rate);
    const uint64_t ended = vad->utterancesEnded();
    const uint32_t frame = vad->frameLength();
    const std::vector<Utterance> heard = Collector::get().wait(ended);
    om_vad_free(vad);

    ASSERT_EQ(ended, 1u);
    ASSERT_EQ(heard.size(), 1u);
    const std::vector<float>& u = heard[0].samples;
    ASSERT_EQ(u.size() % frame, 0u);
    const long at = find_in(x, u, frame);
    ASSERT_GE(at, 0) << "the utterance is not contiguous audio of the stream";
    EXPECT_LE(at, start);
    EXPECT_GE(at + static_cast<long>(u.size()), end);
    // The lead-in reaches no further back than the preroll.
    EXPECT_GE(at, start - static_cast<long>(rate) * 3 / 10 - static_cast<long>(frame));
}

INSTANTIATE_TEST_SUITE_P(Rates, VadSpeech, testing::Values(16000u, 48000u));

} // namespace
