// The detector's state machine on scripted frame decisions: per frame, the
// WebRTC decision and the network's probability come from a table; the
// states after each frame, the debug text, the calls into the scorer and
// the delivered frames are compared with the table.
#include <gtest/gtest.h>

#include <numeric>

#include "vad_test_util.h"

using namespace vad_test;

namespace {

std::vector<long> range(long first, long last) {
    std::vector<long> v(static_cast<size_t>(last - first + 1));
    std::iota(v.begin(), v.end(), first);
    return v;
}

struct Row {
    const char* name;
    om_vad_config cfg;
    std::string voice;    // per frame: '1' voice, '0' none, '-' refused
    std::vector<float> p; // per frame: the network's probability
    std::string states;   // state after each frame
    std::string debug;    // standard output
    std::string calls;    // scorer calls, "s<frame>" and "r" for reset
    std::vector<std::vector<long>> utterances;
};

std::string joined(const std::vector<std::string>& calls) {
    std::string s;
    for (const std::string& c : calls)
        s += (s.empty() ? "" : " ") + c;
    return s;
}

om_vad_config debug_on(om_vad_config c) {
    c.debug = 1;
    return c;
}

const Row rows[] = {
    {"CheckingNeedsAFrameStrictlyAboveTheThreshold",
     debug_on(config(0, 2, 2, 0, 0.5)),
     "0111",
     {0, .3f, .3f, .5f, .6f, 0, 0, 0},
     "11223341",
     "33R5600\n",
     "s1 s2 s3 s4 s5 s6 r",
     {range(1, 6)}},
    {"ListeningMaximumEqualToTheThresholdStartsSpeech",
     debug_on(config(0, 1, 2, 0, 0.5)),
     "11",
     {.5f, .5f, 0, 0},
     "1341",
     "55A0\n",
     "s0 s1 s2 r",
     {range(0, 2)}},
    {"QuietNewestFrameSendsAPassToChecking",
     debug_on(config(0, 2, 2, 0, 0.5)),
     "11",
     {.95f, 0},
     "12",
     "9R",
     "s0 s1",
     {}},
    {"SilenceZeroEndsSpeechAtTheNextFrame",
     debug_on(config(0, 0, 1, 0, 0.5)),
     "1",
     {.95f, .95f, 0},
     "341",
     "9A9\n",
     "s0 s1 r",
     {range(0, 1)}},
    // Checking goes back to listening at once; the voiced list stays, and
    // the next voiced frame starts a pass over all of it.
    {"SilenceZeroReturnsCheckingToListening",
     debug_on(config(0, 0, 1, 0, 0.5)),
     "111",
     {.3f, .3f, .3f},
     "212",
     "3R33R",
     "s0 s1 r s2",
     {}},
    {"CheckingBackToListeningKeepsTheVoicedList",
     debug_on(config(1, 1, 1, 0, 0.5)),
     "0101",
     {0, .3f, 0, .95f, 0, 0},
     "121341",
     "3R09A0\n",
     "s1 s2 r s3 s4 r",
     {range(0, 4)}},
    {"CooldownZeroStillDropsOneFrame",
     debug_on(config(2, 1, 1, 0, 0.5)),
     "10001",
     {.95f, 0, 0, 0, .95f, 0},
     "341134",
     "9A0\n9A0\n",
     "s0 s1 r s4 s5",
     {{0, 1}, {3, 4, 5}}},
    {"CooldownThreeDropsThreeFrames",
     debug_on(config(5, 1, 1, 3, 0.5)),
     "1000001",
     {.95f, 0, 0, 0, 0, 0, .95f, 0},
     "34441134",
     "9A0\n9A0\n",
     "s0 s1 r s6 s7",
     {{0, 1}, {5, 6, 7}}},
    {"MinVoiceZeroScoresEveryVoicedFrame",
     debug_on(config(3, 1, 0, 0, 0.5)),
     "1111",
     {0, 0, 0, .95f, 0},
     "11134",
     "9A0\n",
     "s0 s1 s2 s3 s4",
     {range(0, 4)}},
    {"PrerollTenKeepsTheLastTenOfFifteenUnvoicedFrames",
     config(10, 1, 1, 0, 0.5),
     "00000000000000011",
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, .95f, .95f, 0},
     "111111111111111334",
     "",
     "s15 s16 s17",
     {range(5, 17)}},
    {"PrerollZeroBeginsWithTheFirstVoicedFrame",
     config(0, 1, 1, 0, 0.5),
     "00000000000000011",
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, .95f, .95f, 0},
     "111111111111111334",
     "",
     "s15 s16 s17",
     {range(15, 17)}},
    // A frame the network calls silent (0.0) is not scored again by later
    // passes: the network sees each block once.
    {"FramesAreScoredOnceEvenAtZero",
     config(0, 1, 2, 0, 0.5),
     "111",
     {0, 0, 0},
     "111",
     "",
     "s0 s1 s2",
     {}},
    // A pass whose frames are all quiet turns all but the newest
    // min_voice - 1 into lead-in; the lead-in stays contiguous with them.
    {"QuietVoicedStretchBecomesLeadIn",
     debug_on(config(2, 1, 3, 0, 0.5)),
     "111111111111111111111",
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, .95f, 0},
     "1111111111111111111134",
     "9A0\n",
     "s0 s1 s2 s3 s4 s5 s6 s7 s8 s9 s10 s11 s12 s13 s14 s15 s16 s17 s18 s19 s20 s21",
     {range(16, 21)}},
    // Voiced frames dropped on an unvoiced frame join the lead-in, so the
    // utterance is contiguous audio.
    {"DroppedVoicedFramesJoinTheLeadIn",
     debug_on(config(4, 1, 3, 0, 0.5)),
     "0110111",
     {0, .95f, .95f, 0, .95f, .95f, .95f, 0},
     "11111134",
     "999A0\n",
     "s4 s5 s6 s7",
     {range(0, 7)}},
    {"RefusedFrameCountsAsNoVoice",
     config(2, 1, 1, 0, 0.5),
     "-1",
     {.95f, .95f, 0},
     "134",
     "",
     "s1 s2",
     {range(0, 2)}},
};

class VadStates : public testing::TestWithParam<Row> {};

TEST_P(VadStates, FollowTheScript) {
    const Row& row = GetParam();
    Collector::get().clear();
    SeamLog log;
    Vad* vad = nullptr;
    ASSERT_EQ(Vad::create(&vad, row.cfg, &Collector::callback,
                          std::make_unique<ScriptedVoicing>(row.voice),
                          std::make_unique<ScriptedScorer>(row.p, &log)),
              0);
    std::string states;
    testing::internal::CaptureStdout();
    for (uint64_t k = 0; k < row.states.size(); k++) {
        feed_frame(vad, k);
        states += static_cast<char>('0' + vad->currentState());
    }
    const std::string debug = testing::internal::GetCapturedStdout();
    const uint64_t ended = vad->utterancesEnded();
    const std::vector<Utterance> got = Collector::get().wait(ended);
    Vad::destroy(vad);

    EXPECT_EQ(states, row.states);
    EXPECT_EQ(debug, row.debug);
    EXPECT_EQ(joined(log.calls), row.calls);
    ASSERT_EQ(got.size(), row.utterances.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].ids, row.utterances[i]) << "utterance " << i;
        EXPECT_EQ(got[i].count, static_cast<int64_t>(got[i].ids.size()) * 480);
    }
}

INSTANTIATE_TEST_SUITE_P(Script, VadStates, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// Music that never turns quiet: the utterance ends at 4000 frames as if
// silence had come, and the next one starts after the cooldown frame.
TEST(VadLimits, AnUtteranceEndsAt4000Frames) {
    Collector::get().clear();
    SeamLog log;
    Vad* vad = nullptr;
    ASSERT_EQ(Vad::create(&vad, config(0, 100, 1, 0, 0.5), &Collector::callback,
                          std::make_unique<ScriptedVoicing>(std::string(9000, '1')),
                          std::make_unique<ScriptedScorer>(std::vector<float>{.95f}, &log)),
              0);
    for (uint64_t k = 0; k < 8003; k++)
        feed_frame(vad, k);
    EXPECT_EQ(vad->currentState(), static_cast<uint32_t>(VAD_SPEAKING));
    EXPECT_EQ(vad->voicedFrames(), 1u); // frame 8002 began the next one
    ASSERT_EQ(vad->utterancesEnded(), 2u);
    const std::vector<Utterance> got = Collector::get().wait(2);
    Vad::destroy(vad);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].ids, range(0, 3999));
    EXPECT_EQ(got[1].ids, range(4001, 8000)); // frame 4000 went to the cooldown
}

// A candidate that stays between the quiet threshold and the threshold
// for 4000 frames is given up, so checking cannot grow without bound
// either; its frames become lead-in.
TEST(VadLimits, CheckingGivesUpAt4000Frames) {
    SeamLog log;
    Vad* vad = nullptr;
    ASSERT_EQ(Vad::create(&vad, config(3, 0, 1, 0, 0.5), nullptr,
                          std::make_unique<ScriptedVoicing>(std::string(9000, '1')),
                          std::make_unique<ScriptedScorer>(std::vector<float>{.3f}, &log)),
              0);
    size_t most = 0;
    for (uint64_t k = 0; k < 9000; k++) {
        feed_frame(vad, k);
        most = std::max(most, vad->voicedFrames());
    }
    EXPECT_LE(most, kVadMaxUtteranceFrames);
    EXPECT_LE(vad->prerollFrames(), 3u);
    EXPECT_EQ(log.scored.size(), 9000u); // still once per frame
    Vad::destroy(vad);
}

} // namespace
