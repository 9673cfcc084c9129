// The pitch search on signals whose period is known, and on noise.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "signals.h"
#include "voicenet_features.h"
#include "voicenet_fixture.h"
#include "voicenet_pitch.h"

namespace {

// Runs whole blocks through the network and returns each block's period
// and gain as the instance recorded them.
struct Track {
    // One entry per whole block, in the order the blocks were processed, read from the instance
    // straight after that block.
    std::vector<int> period;
    std::vector<float> gain;
};

// Each call makes a fresh instance at `rate`, so no pitch history carries over from one signal to
// the next. The loop stops once less than a whole block remains, so a shorter tail is never read
// or recorded.
Track track(const std::vector<float>& x, float rate) {
    VoiceNetPtr net = make_voicenet(rate);
    Track out;
    for (size_t at = 0; at + VOICENET_BLOCK <= x.size(); at += VOICENET_BLOCK) {
        voicenet_process_frame(net.get(), nullptr, &x[at]);
        out.period.push_back(net->prev_pitch_period);
        out.gain.push_back(net->prev_pitch_gain);
    }
    return out;
}

TEST(VoicenetPitch, PeriodicSignalsGiveTheirPeriodOnceTheHistoryFills) {
    struct Case {
        const char* name;
        std::vector<float> signal;
        float rate;
        int period;
    };
    // The expected period is the sample rate over the buzz frequency. For example, 48000 / 150 =
    // 320 and 16000 / 125 = 128. The pulse trains give their period directly.
    const Case cases[] = {
        {"pulse train, period 200", pulse_train(20 * VOICENET_BLOCK, 200), 48000.0f, 200},
        {"pulse train, period 97", pulse_train(20 * VOICENET_BLOCK, 97), 16000.0f, 97},
        {"buzz at 150 Hz, 48 kHz", buzz(20 * VOICENET_BLOCK, 150.0, 48000), 48000.0f, 320},
        {"buzz at 125 Hz, 16 kHz", buzz(20 * VOICENET_BLOCK, 125.0, 16000), 16000.0f, 128},
    };
    for (const Case& c : cases) {
        const Track t = track(c.signal, c.rate);
        // 1728 samples of history fill after four blocks.
        for (size_t b = 4; b < t.period.size(); ++b) {
            // A tolerance of one sample allows a period that falls between two integer lags.
            EXPECT_NEAR(t.period[b], c.period, 1) << c.name << " block " << b;
            EXPECT_GT(t.gain[b], 0.8f) << c.name << " block " << b;
            EXPECT_LE(t.gain[b], 1.0f) << c.name << " block " << b;
        }
    }
}

TEST(VoicenetPitch, WhiteNoiseHasALowGain) {
    // Three seeds, so that a single noise sequence cannot pass by chance.
    for (unsigned seed : {1u, 2u, 3u}) {
        const Track t = track(noise(30 * VOICENET_BLOCK, seed), 48000.0f);
        double mean = 0.0;
        // The first four blocks are skipped, as in the periodic test, because the history is not
        // yet full.
        for (size_t b = 4; b < t.gain.size(); ++b) {
            mean += t.gain[b];
            EXPECT_GE(t.period[b], VOICENET_PITCH_MIN);
            EXPECT_LT(t.period[b], VOICENET_PITCH_MAX);
        }
        // The mean is taken only over the blocks that were summed: 30 blocks give 26.
        mean /= static_cast<double>(t.gain.size() - 4);
        EXPECT_LT(mean, 0.3) << "seed " << seed;
    }
}

// The range that keeps the delayed window inside the history.
TEST(VoicenetPitch, PeriodStaysWithinItsRangeOnSilenceAndExtremes) {
    struct Case {
        const char* name;
        std::vector<float> history;
    };
    // The sign flips on every sample, the shortest period a signal can have, which checks that the
    // search does not report a lag below its range.
    std::vector<float> alternating(VOICENET_HISTORY);
    for (int t = 0; t < VOICENET_HISTORY; ++t)
        alternating[t] = t % 2 ? 30000.0f : -30000.0f;
    const Case cases[] = {
        {"zeros", std::vector<float>(VOICENET_HISTORY, 0.0f)},
        {"constant", std::vector<float>(VOICENET_HISTORY, 20000.0f)},
        {"alternating at full scale", alternating},
        {"one click", pulse_train(VOICENET_HISTORY, 100000)},
        {"slow pulses", pulse_train(VOICENET_HISTORY, 700)},
    };
    for (const Case& c : cases) {
        // Starting at -1 makes a call that never writes the period fail the range check.
        int period = -1;
        const float gain = voicenet_pitch(c.history.data(), 0, 0.0f, &period);
        EXPECT_GE(period, VOICENET_PITCH_MIN) << c.name;
        EXPECT_LE(period, VOICENET_PITCH_MAX - 1) << c.name;
        // Zeros and the constant give no variation to measure, yet the gain must still come out as
        // a number.
        EXPECT_FALSE(std::isnan(gain)) << c.name;
        EXPECT_LE(gain, 1.0f) << c.name;
    }
}

} // namespace
