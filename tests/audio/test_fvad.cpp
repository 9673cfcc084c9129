// The frame voice detector layer over the WebRTC core: pins the hand-made
// declarations of the core (a package whose functions changed would fail
// here) and the layer's own checks of mode, rate and frame length.
#include <gtest/gtest.h>

#include <memory>

#include "fvad.h"
#include "vad_seams.h"
#include "vad_signals.h"

using namespace vad_test;

namespace {

using FvadPtr = std::unique_ptr<Fvad, decltype(&fvad_free)>;

FvadPtr make() {
    return FvadPtr(fvad_new(), &fvad_free);
}

// Voiced decisions over consecutive 30 ms frames of `signal`.
int voiced_frames(Fvad* inst, int rate, const std::vector<float>& signal, int* frames) {
    const size_t len = static_cast<size_t>(rate) * 30 / 1000;
    const std::vector<int16_t> pcm = pcm16(signal);
    int voiced = 0;
    *frames = 0;
    for (size_t at = 0; at + len <= pcm.size(); at += len, ++*frames) {
        const int r = fvad_process(inst, pcm.data() + at, len);
        EXPECT_TRUE(r == 0 || r == 1) << "frame at " << at << " gave " << r;
        voiced += r == 1;
    }
    return voiced;
}

TEST(Fvad, SilenceIsNeverVoiceAndBuzzAlwaysIsAtEveryModeAndRate) {
    for (int rate : {8000, 16000, 32000, 48000}) {
        const std::vector<float> silence(rate), voice = buzz(rate, 1.5);
        for (int mode = 0; mode <= 3; mode++) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, mode " << mode);
            FvadPtr inst = make();
            ASSERT_TRUE(inst);
            ASSERT_EQ(fvad_set_mode(inst.get(), mode), 0);
            ASSERT_EQ(fvad_set_sample_rate(inst.get(), rate), 0);
            int frames = 0;
            EXPECT_EQ(voiced_frames(inst.get(), rate, silence, &frames), 0);
            EXPECT_EQ(voiced_frames(inst.get(), rate, voice, &frames), frames);
            EXPECT_EQ(frames, 50);
        }
    }
}

TEST(Fvad, DefaultsAreModeZeroAt8000Hz) {
    FvadPtr inst = make();
    ASSERT_TRUE(inst);
    int frames = 0;
    // Without any set-up, 240-sample frames are 30 ms and the buzz is voice.
    EXPECT_EQ(voiced_frames(inst.get(), 8000, buzz(8000, 0.6), &frames), frames);
    const std::vector<int16_t> pcm(480);
    EXPECT_EQ(fvad_process(inst.get(), pcm.data(), 480), -1); // 60 ms at 8000 Hz
}

TEST(Fvad, RefusesBadModeRateAndLengthAndKeepsItsSettings) {
    FvadPtr inst = make();
    ASSERT_TRUE(inst);
    for (int mode : {-1, 4, 100})
        EXPECT_EQ(fvad_set_mode(inst.get(), mode), -1) << mode;
    for (int rate : {0, -16000, 11025, 22050, 44100, 96000})
        EXPECT_EQ(fvad_set_sample_rate(inst.get(), rate), -1) << rate;
    ASSERT_EQ(fvad_set_sample_rate(inst.get(), 16000), 0);
    const std::vector<int16_t> pcm(1000);
    for (size_t len : {0, 1, 80, 240, 479, 481, 500, 640})
        EXPECT_EQ(fvad_process(inst.get(), pcm.data(), len), -1) << len;
    for (size_t len : {160, 320, 480})
        EXPECT_EQ(fvad_process(inst.get(), pcm.data(), len), 0) << len;
    EXPECT_EQ(fvad_process(inst.get(), nullptr, 480), -1);
    // A refused rate left 16000 Hz in place.
    EXPECT_EQ(fvad_set_sample_rate(inst.get(), 44100), -1);
    EXPECT_EQ(fvad_process(inst.get(), pcm.data(), 480), 0);
    fvad_free(nullptr);
}

} // namespace

// The WebRTC-only scorer stands in for the network in comparisons: 1 for a
// frame the WebRTC detector calls voice, 0 otherwise, on whole frames.
TEST(WebRtcScorer, ScoresVoicedFramesOneAndOthersZero) {
    for (int rate : {8000, 16000, 32000, 48000}) {
        SCOPED_TRACE(rate);
        std::unique_ptr<VadScorer> scorer = vad_webrtc_scorer(rate, 2);
        ASSERT_TRUE(scorer);
        const size_t len = static_cast<size_t>(rate) * 3 / 100;
        const std::vector<float> voice = buzz(rate, 0.6);
        // Silence first: after voice the detector holds its decision for a
        // few frames (its hangover).
        float ones = 0, zeros = 0;
        VadFrame frame;
        frame.samples.assign(len, 0.0f);
        for (int i = 0; i < 10; i++)
            zeros += scorer->score(frame, nullptr);
        for (size_t at = 0; at + len <= voice.size(); at += len) {
            frame.samples.assign(voice.begin() + static_cast<long>(at),
                                 voice.begin() + static_cast<long>(at + len));
            ones += scorer->score(frame, nullptr);
        }
        EXPECT_EQ(ones, 20.0f);
        EXPECT_EQ(zeros, 0.0f);
    }
    EXPECT_EQ(vad_webrtc_scorer(44100, 2), nullptr);
    EXPECT_EQ(vad_webrtc_scorer(16000, 4), nullptr);
}
