// The detector through its exports: creation and its refusals, framing,
// the configuration's conversions, odd samples and null arguments, and
// set_config hammered from another thread while the stream feeds.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "vad.h"
#include "vad_api.h"
#include "vad_signals.h"

using namespace vad_test;

namespace {

// Quiet NaN, used below as a threshold and as every duration to check that creation refuses it and
// set_config ignores or zeroes it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Defaults shared by the tests: at 30 ms a frame, 0.3 s makes 10 frames and 0.1 s makes 3, and at
// 16000 Hz a frame is 480 samples.
om_vad_config base(int32_t rate = 16000) {
    om_vad_config c{};
    c.sample_rate = rate;
    c.mode = 2;
    c.preroll = 0.3;
    c.silence = 0.3;
    c.min_voice = 0.1;
    c.cooldown = 0.1;
    c.threshold = 0.5;
    return c;
}

struct Created {
    const char* name;
    om_vad_config cfg;
    int32_t result;
};

// Takes the config by value, so each row gets its own copy of base() with only rate, mode and
// threshold changed.
om_vad_config with(om_vad_config c, int32_t rate, int32_t mode, double threshold) {
    c.sample_rate = rate;
    c.mode = mode;
    c.threshold = threshold;
    return c;
}

// The "bad mode before bad rate" row gives -1, not -2, which fixes the order of the checks;
// thresholds 0.0 and 1.0 are accepted, while values outside [0, 1] and NaN are not.
TEST(VadApi, CreationChecksModeThenRateThenThreshold) {
    const Created rows[] = {
        {"every rate", with(base(), 8000, 0, 0.5), 0},
        {"", with(base(), 16000, 3, 0.0), 0},
        {"", with(base(), 32000, 1, 1.0), 0},
        {"", with(base(), 48000, 2, 0.5), 0},
        {"44100 Hz", with(base(), 44100, 0, 0.5), -2},
        {"0 Hz", with(base(), 0, 0, 0.5), -2},
        {"mode 4", with(base(), 16000, 4, 0.5), -1},
        {"mode -1", with(base(), 16000, -1, 0.5), -1},
        {"bad mode before bad rate", with(base(), 44100, 4, 0.5), -1},
        {"threshold 1.5", with(base(), 16000, 0, 1.5), -2},
        {"threshold -0.1", with(base(), 16000, 0, -0.1), -2},
        {"threshold NaN", with(base(), 16000, 0, kNaN), -2},
    };
    for (const Created& row : rows) {
        SCOPED_TRACE(row.name);
        // Pointing the out-pointer at itself means a refusal that leaves it untouched fails the
        // next check: a refusal has to write null.
        Vad* vad = reinterpret_cast<Vad*>(&vad); // must be overwritten
        EXPECT_EQ(om_vad_new(&vad, &row.cfg, nullptr), row.result);
        EXPECT_EQ(vad != nullptr, row.result == 0);
        // Also reached with null for refused rows, which om_vad_free accepts as shown by the next
        // test.
        om_vad_free(vad);
    }
}

TEST(VadApi, NullArgumentsAreRefusedOrIgnored) {
    const om_vad_config cfg = base();
    Vad* vad = reinterpret_cast<Vad*>(&vad);
    // A null out-pointer and a null config both give -2, the same code as a bad rate or threshold.
    EXPECT_EQ(om_vad_new(nullptr, &cfg, nullptr), -2);
    EXPECT_EQ(om_vad_new(&vad, nullptr, nullptr), -2);
    EXPECT_EQ(vad, nullptr);
    om_vad_free(nullptr);
    om_vad_set_config(nullptr, &cfg);
    float in[480] = {}, out[480];
    EXPECT_EQ(om_vad_cubeb_process(nullptr, nullptr, in, nullptr, 480), 480);

    // A null callback is kept: speech then ends utterances nobody gets.
    ASSERT_EQ(om_vad_new(&vad, &cfg, nullptr), 0);
    // A null config is ignored, so the threshold stays at the 0.5 from base().
    om_vad_set_config(vad, nullptr);
    EXPECT_FLOAT_EQ(vad->settings().threshold, 0.5f);
    // An output-only call feeds nothing but still plays silence.
    memset(out, 0xff, sizeof out);
    // The 0xff fill is not a float zero, so the loop below proves every output sample was written.
    EXPECT_EQ(om_vad_cubeb_process(nullptr, vad, nullptr, out, 480), 480);
    EXPECT_EQ(vad->framesSeen(), 0u);
    for (float x : out)
        ASSERT_EQ(x, 0.0f);
    om_vad_free(vad);
}

// With 480-sample frames, 1000 samples make 2 frames and leave 40 pending; the later 440 complete
// the third frame (40 + 440 = 480).
TEST(VadApi, FramingKeepsPartialFramesAndIgnoresEmptyCalls) {
    const om_vad_config cfg = base();
    Vad* vad = nullptr;
    ASSERT_EQ(om_vad_new(&vad, &cfg, nullptr), 0);
    EXPECT_EQ(vad->frameLength(), 480u);
    std::vector<float> x(1000, 0.0f), out(1000, 1.0f);
    EXPECT_EQ(om_vad_cubeb_process(nullptr, vad, x.data(), out.data(), 1000), 1000);
    EXPECT_EQ(vad->framesSeen(), 2u);
    EXPECT_EQ(vad->pendingSamples(), 40u);
    EXPECT_EQ(out[999], 0.0f);
    // A count of zero or below is returned as given and changes neither the frame count nor the
    // pending samples.
    for (long n : {0L, -1L, -480L}) {
        EXPECT_EQ(om_vad_cubeb_process(nullptr, vad, x.data(), out.data(), n), n);
        EXPECT_EQ(vad->framesSeen(), 2u);
        EXPECT_EQ(vad->pendingSamples(), 40u);
    }
    EXPECT_EQ(om_vad_cubeb_process(nullptr, vad, x.data(), nullptr, 440), 440);
    EXPECT_EQ(vad->framesSeen(), 3u);
    EXPECT_EQ(vad->pendingSamples(), 0u);
    om_vad_free(vad);
}

TEST(VadApi, FrameLengthIs30MsAtEachRate) {
    for (int32_t rate : {8000, 16000, 32000, 48000}) {
        const om_vad_config cfg = base(rate);
        Vad* vad = nullptr;
        ASSERT_EQ(om_vad_new(&vad, &cfg, nullptr), 0);
        // 8000 Hz gives 240, 16000 gives 480, 32000 gives 960 and 48000 gives 1440 samples.
        EXPECT_EQ(vad->frameLength(), static_cast<uint32_t>(rate * 3 / 100));
        // 0.3 s, 0.3 s, 0.1 s and 0.1 s at 30 ms a frame.
        const VadSettings s = vad->settings();
        EXPECT_EQ(s.prerollCount, 10u);
        EXPECT_EQ(s.silenceCount, 10u);
        EXPECT_EQ(s.minVoiceCount, 3u);
        EXPECT_EQ(s.cooldownCount, 3u);
        om_vad_free(vad);
    }
}

struct Reconfigured {
    const char* name;
    double seconds; // given for every duration
    double threshold;
    uint32_t count; // frames
    float expectThreshold, expectQuiet;
};

// Durations are truncated to whole frames (1.0 / 0.03 = 33.3 gives 33). The rows expect a quiet
// threshold of one twentieth of the threshold but never below 0.01: 0.5 gives 0.025, 1.0 gives
// 0.05, and 0.1 and 0.2 give 0.01.
TEST(VadApi, SetConfigConvertsDurationsAndThresholds) {
    const Reconfigured rows[] = {
        {"1.0 s is 33 frames", 1.0, 0.5, 33, 0.5f, 0.025f},
        {"threshold above 1 acts as 1", 0.3, 1.5, 10, 1.0f, 0.05f},
        {"small threshold has quiet 0.01", 0.1, 0.1, 3, 0.1f, 0.01f},
        {"negative durations count 0", -0.03, 0.5, 0, 0.5f, 0.025f},
        {"NaN durations count 0", kNaN, 0.5, 0, 0.5f, 0.025f},
        {"huge durations saturate", 1e300, 0.5, UINT32_MAX, 0.5f, 0.025f},
        {"just under the range still converts", 4294967294.0 * 0.03, 0.5, 4294967294u, 0.5f,
         0.025f},
        // A NaN threshold keeps what was there (0.2 from the set-up below).
        {"NaN threshold is ignored", 0.3, kNaN, 10, 0.2f, 0.01f},
        {"negative threshold is kept", 0.3, -5.0, 10, -1.0f, 0.01f},
    };
    // Starting at 0.2 gives the NaN row a known earlier value to keep.
    const om_vad_config cfg = with(base(), 16000, 0, 0.2);
    Vad* vad = nullptr;
    ASSERT_EQ(om_vad_new(&vad, &cfg, nullptr), 0);
    for (const Reconfigured& row : rows) {
        SCOPED_TRACE(row.name);
        om_vad_config c = with(base(), 16000, 0, row.threshold);
        c.preroll = c.silence = c.min_voice = c.cooldown = row.seconds;
        c.debug = 1;
        om_vad_set_config(vad, &c);
        const VadSettings s = vad->settings();
        EXPECT_EQ(s.prerollCount, row.count);
        EXPECT_EQ(s.silenceCount, row.count);
        EXPECT_EQ(s.minVoiceCount, row.count);
        EXPECT_EQ(s.cooldownCount, row.count);
        EXPECT_FLOAT_EQ(s.threshold, row.expectThreshold);
        EXPECT_FLOAT_EQ(s.quietThreshold, row.expectQuiet);
        EXPECT_TRUE(s.debug);
        // Restore the reference threshold for the NaN row.
        om_vad_config r = with(base(), 16000, 0, 0.2);
        om_vad_set_config(vad, &r);
    }
    om_vad_free(vad);
}

// Scaling is by 32767 with truncation, so 0.5 gives 16383 (not 16384). Positive overflow clamps to
// 32767, negative overflow clamps to -32768 while -1.0 gives -32767, and NaN gives 0.
TEST(VadApi, SamplesForTheFrameDetectorAreClamped) {
    const struct {
        float in;
        int16_t out;
    } rows[] = {
        {0.0f, 0},       {0.5f, 16383},   {-0.5f, -16383},
        {1.0f, 32767},   {-1.0f, -32767}, {1.5f, 32767},
        {-1.5f, -32768}, {1e10f, 32767},  {-1e30f, -32768},
        {kInf, 32767},   {-kInf, -32768}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(vad_pcm_sample(row.in), row.out) << row.in;
}

// Values are i+1 over 2048, so each is non-zero and distinct. A 240-sample frame (30 ms at 8000
// Hz) has to be followed by zeros up to kVadNetworkInput, and longer frames supply only their
// first kVadNetworkInput samples.
TEST(VadApi, NetworkAlwaysReads480ValuesWithAZeroTailAt8000Hz) {
    std::vector<float> frame(1440);
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = static_cast<float>(i + 1) / 2048.0f;
    for (size_t length : {240u, 480u, 960u, 1440u}) {
        SCOPED_TRACE(length);
        std::vector<float> input(kVadNetworkInput, -1.0f);
        vad_network_input(frame.data(), length, input.data());
        for (size_t i = 0; i < kVadNetworkInput; i++)
            ASSERT_EQ(input[i], i < length ? frame[i] * 32767.0f : 0.0f) << i;
    }
}

// Loud, infinite and NaN samples at every rate, with the network scoring
// every voiced frame: nothing crashes, overreads or loops.
TEST(VadApi, OddSamplesAreSurvived) {
    for (int32_t rate : {8000, 16000, 32000, 48000}) {
        om_vad_config cfg = base(rate);
        // With min_voice 0, every voiced frame goes to the network, so the odd samples reach the
        // scorer.
        cfg.min_voice = 0.0;
        Vad* vad = nullptr;
        ASSERT_EQ(om_vad_new(&vad, &cfg, nullptr), 0);
        std::vector<float> x = buzz(rate, 1.0, 4.0);
        for (size_t i = 0; i < x.size(); i += 7)
            x[i] = i % 3 ? std::numeric_limits<float>::quiet_NaN() : (i % 2 ? kInf : -1e30f);
        EXPECT_EQ(
            om_vad_cubeb_process(nullptr, vad, x.data(), nullptr, static_cast<long>(x.size())),
            static_cast<long>(x.size()));
        EXPECT_EQ(vad->framesSeen(), 33u);
        om_vad_free(vad);
    }
}

// The configuration changes from another thread while the stream thread
// runs the machine: no lock, no race, no stall.
TEST(VadApi, SetConfigFromAnotherThreadWhileFeeding) {
    // Threshold 0 makes any score count as speech; min_voice 0.03 s is one frame and silence 0.06
    // s is two.
    om_vad_config cfg = base(16000);
    cfg.threshold = 0.0;
    cfg.min_voice = 0.03;
    cfg.silence = 0.06;
    Vad* vad = nullptr;
    // A capture-less lambda converts to the plain callback pointer.
    ASSERT_EQ(om_vad_new(&vad, &cfg, [](Vad*, const float*, int64_t) {}), 0);
    std::atomic<bool> done{false};
    std::thread hammer([&] {
        om_vad_config c = cfg;
        for (int i = 0; !done.load(); i++) {
            // Threshold cycles 0.0 to 1.0 in 11 steps, and silence cycles 0 to 0.12 s in 5.
            c.threshold = (i % 11) / 10.0;
            c.silence = (i % 5) * 0.03;
            c.debug = 0;
            om_vad_set_config(vad, &c);
        }
    });
    const std::vector<float> speech = buzz(16000, 0.6);
    // 0.3 s at 16000 Hz is 4800 samples; both parts are fed in 160-sample (10 ms) calls.
    const std::vector<float> pause(16000 * 3 / 10, 0.0f);
    for (int round = 0; round < 4; round++) {
        for (const std::vector<float>* part : {&speech, &pause})
            for (size_t at = 0; at + 160 <= part->size(); at += 160)
                om_vad_cubeb_process(nullptr, vad, part->data() + at, nullptr, 160);
    }
    // The flag is set only after all feeding, so set_config runs for the whole stream; join comes
    // before om_vad_free so the other thread never touches a freed detector.
    done = true;
    hammer.join();
    // Each round is 20 speech frames (9600 samples) plus 10 pause frames, so four rounds make 120.
    EXPECT_EQ(vad->framesSeen(), 4u * 30);
    om_vad_free(vad);
}

} // namespace
