// Several threads feeding one detector at once, as a script does that opens
// two input streams with one detector, or feeds a file from a worker while
// a stream runs: every call returns, a call that overlaps another is
// refused whole (each sample is either framed or refused), the detector
// frees cleanly, and a detector fed by one thread still hears. Run under
// ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "noise_api.h"
#include "noise_detector.h"
#include "noise_signals.h"
#include "vad.h"
#include "vad_api.h"
#include "vad_test_util.h"
#include "vad_wav.h"

namespace {

constexpr int kFeeders = 6;

// Runs body(0) .. body(kFeeders - 1) on threads of their own, released
// together. A feeder that never returns cannot be joined: after a generous
// bound the test program ends with a failure instead of hanging.
void run_feeders(const std::function<void(int)>& body) {
    std::mutex mutex;
    std::condition_variable cond;
    int finished = 0;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kFeeders; i++) {
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            body(i);
            std::lock_guard<std::mutex> lock(mutex);
            finished++;
            cond.notify_all();
        });
    }
    go = true;
    std::unique_lock<std::mutex> lock(mutex);
    if (!cond.wait_for(lock, std::chrono::seconds(120), [&] { return finished == kFeeders; })) {
        fprintf(stderr, "feeders still running after 120 s: %d of %d returned\n", finished,
                kFeeders);
        std::_Exit(1);
    }
    lock.unlock();
    for (std::thread& t : threads)
        t.join();
}

std::atomic<int> heard{0};

void count_utterance(Vad*, const float*, int64_t) {
    heard++;
}

// The utterances `vad` ends when one thread feeds it `x` in 10 ms calls.
uint64_t utterances_alone(Vad* vad, const std::vector<float>& x, uint32_t rate) {
    const uint64_t before = vad->utterancesEnded();
    vad_test::feed_callbacks(vad, x, rate);
    return vad->utterancesEnded() - before;
}

TEST(VadFeeders, SixThreadsOnOneDetectorReturnAndLeaveItWhole) {
    uint32_t rate = 0;
    // A spoken phrase with two seconds of silence on each side.
    const std::vector<float> x = vad_test::read_wav(vad_test::fixture("phrase_16000.wav"), &rate);
    ASSERT_FALSE(x.empty()) << "fixture missing: run through ctest";
    const om_vad_config cfg = vad_test::seconds_config(rate, 2, 0.3, 0.5, 0.1, 0.3, 0.5);
    Vad* shared = nullptr;
    ASSERT_EQ(om_vad_new(&shared, &cfg, count_utterance), 0);

    // Each feeder starts at its own offset and call size, so the calls
    // overlap anywhere in a frame.
    std::atomic<uint64_t> fed{0};
    run_feeders([&](int i) {
        const size_t step = 160 + 37 * static_cast<size_t>(i);
        for (int round = 0; round < 2; round++) {
            for (size_t at = 13 * static_cast<size_t>(i); at + step <= x.size(); at += step) {
                EXPECT_EQ(om_vad_cubeb_process(nullptr, shared, x.data() + at, nullptr,
                                               static_cast<long>(step)),
                          static_cast<long>(step));
                fed += step;
            }
        }
    });
    EXPECT_EQ(shared->framesSeen() * shared->frameLength() + shared->pendingSamples() +
                  shared->samplesRefused(),
              fed.load());

    // The detector the feeders shared hears a phrase again once one thread
    // feeds it (after a second of silence closes whatever they left open),
    // and so does a fresh one.
    const std::vector<float> quiet(static_cast<size_t>(rate), 0.0f);
    vad_test::feed_callbacks(shared, quiet, rate);
    EXPECT_EQ(utterances_alone(shared, x, rate), 1u);
    om_vad_free(shared);

    Vad* fresh = nullptr;
    ASSERT_EQ(om_vad_new(&fresh, &cfg, count_utterance), 0);
    EXPECT_EQ(utterances_alone(fresh, x, rate), 1u);
    om_vad_free(fresh);
}

std::atomic<int> noise_reports{0};

void count_flags(NoiseDetector*, int32_t) {
    noise_reports++;
}

// The band-sound starts a detector reports for a tone at bin 90 after a
// stretch of silence, fed block by block by one thread.
int tone_starts(NoiseDetector* d) {
    const std::vector<float> quiet(NOISE_BLOCK * 20, 0.0f);
    const std::vector<float> tone = noise_tone(90, 0.5, NOISE_BLOCK * 20);
    int starts = 0;
    for (const std::vector<float>* part : {&quiet, &tone})
        for (size_t at = 0; at + NOISE_BLOCK <= part->size(); at += NOISE_BLOCK)
            starts += (noise_process(d, part->data() + at) & NOISE_BAND_START) != 0;
    return starts;
}

TEST(NoiseFeeders, SixThreadsOnOneDetectorReturnAndLeaveItWhole) {
    NoiseDetector* shared = noise_new(count_flags);
    ASSERT_NE(shared, nullptr);
    const std::vector<float> x = noise_tone(90, 0.5, NOISE_BLOCK * 40);

    // Half the feeders are stream callbacks of odd sizes, half hand whole
    // blocks to noise_process.
    run_feeders([&](int i) {
        for (int round = 0; round < 20; round++) {
            if (i % 2 == 0) {
                const long step = 100 + 61 * i;
                std::vector<float> out(static_cast<size_t>(step));
                for (size_t at = 0; at + static_cast<size_t>(step) <= x.size(); at += step)
                    EXPECT_EQ(noise_cubeb_process(nullptr, shared, x.data() + at, out.data(), step),
                              step);
            } else {
                for (size_t at = 0; at + NOISE_BLOCK <= x.size(); at += NOISE_BLOCK)
                    noise_process(shared, x.data() + at);
            }
        }
    });
    EXPECT_GE(shared->staging_fill, 0);
    EXPECT_LT(shared->staging_fill, NOISE_BLOCK);
    EXPECT_EQ(shared->ring_pos % NOISE_ROW, 0);
    EXPECT_LT(shared->ring_pos, NOISE_WINDOW);

    EXPECT_EQ(tone_starts(shared), 1);
    noise_free(shared);
    NoiseDetector* fresh = noise_new(nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(tone_starts(fresh), 1);
    noise_free(fresh);
}

} // namespace
