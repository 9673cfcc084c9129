// Delivery of utterances on the detector's own thread: order, what
// om_vad_free waits for and what it drops, freeing from inside the
// callback, and a process that exits while a callback is blocked.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "vad_test_util.h"

using namespace vad_test;

namespace {

// Every frame voiced at 0.95 with silence 0 and cooldown 0: frames 3u and
// 3u+1 make utterance u, frame 3u+2 is the cooldown frame.
Vad* three_frame_cycle(om_vad_utterance_cb cb, SeamLog* log) {
    Vad* vad = nullptr;
    EXPECT_EQ(Vad::create(&vad, config(0, 0, 1, 0, 0.5), cb,
                          std::make_unique<ScriptedVoicing>(std::string(100, '1')),
                          std::make_unique<ScriptedScorer>(std::vector<float>{.95f}, log)),
              0);
    return vad;
}

void feed_frames(Vad* vad, uint64_t from, uint64_t to) {
    for (uint64_t k = from; k < to; k++)
        feed_frame(vad, k);
}

// A gate the first callback waits at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable cond;
    bool entered = false, open = false;
    std::atomic<int> calls{0};
    std::atomic<int> sequence{0};
    int callbackReturned = 0, freeReturned = 0; // positions in `sequence`
    Vad* freeFromCallback = nullptr;

    void arrive() {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        cond.notify_all();
        cond.wait(lock, [&] { return open; });
    }
    void waitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return entered; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cond.notify_all();
    }
};

Gate* gate = nullptr;

void gated_callback(Vad* vad, const float* samples, int64_t count) {
    gate->calls++;
    Collector::callback(vad, samples, count);
    gate->arrive();
    if (gate->freeFromCallback) om_vad_free(gate->freeFromCallback);
    gate->callbackReturned = ++gate->sequence;
}

TEST(VadDelivery, UtterancesArriveInOrderOnTheDetectorsThread) {
    Collector::get().clear();
    SeamLog log;
    Vad* vad = three_frame_cycle(&Collector::callback, &log);
    feed_frames(vad, 0, 9);
    ASSERT_EQ(vad->utterancesEnded(), 3u);
    const std::vector<Utterance> got = Collector::get().wait(3);
    Vad::destroy(vad);
    ASSERT_EQ(got.size(), 3u);
    for (size_t u = 0; u < 3; u++) {
        const long first = static_cast<long>(3 * u);
        EXPECT_EQ(got[u].ids, (std::vector<long>{first, first + 1}));
        EXPECT_EQ(got[u].count, 960);
        EXPECT_EQ(got[u].thread, got[0].thread);
    }
    EXPECT_NE(got[0].thread, std::this_thread::get_id());
}

// A null callback is kept: utterances still end (and the detector goes on
// through cooldown to the next one), and nobody is called.
TEST(VadDelivery, NullCallbackDropsUtterances) {
    SeamLog log;
    Vad* vad = three_frame_cycle(nullptr, &log);
    feed_frames(vad, 0, 9);
    EXPECT_EQ(vad->utterancesEnded(), 3u);
    EXPECT_EQ(vad->voicedFrames(), 0u);
    EXPECT_EQ(vad->currentState(), static_cast<uint32_t>(VAD_LISTENING));
    Vad::destroy(vad);
}

// The first callback is held while two more utterances queue up; free on
// another thread waits for the held callback and drops the queued ones.
TEST(VadDelivery, FreeWaitsForTheRunningCallbackAndDropsTheQueue) {
    Collector::get().clear();
    Gate g;
    gate = &g;
    SeamLog log;
    Vad* vad = three_frame_cycle(&gated_callback, &log);
    feed_frames(vad, 0, 2);
    g.waitEntered();
    feed_frames(vad, 2, 9);
    ASSERT_EQ(vad->utterancesEnded(), 3u);

    std::thread freer([&] {
        om_vad_free(vad);
        g.freeReturned = ++g.sequence;
    });
    // A free that did not wait would return while the gate is shut.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g.release();
    freer.join();
    gate = nullptr;

    EXPECT_EQ(g.calls.load(), 1);
    EXPECT_LT(g.callbackReturned, g.freeReturned);
    const std::vector<Utterance> got = Collector::get().wait(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].ids, (std::vector<long>{0, 1}));
}

// Freeing from inside the callback: the call returns, the callback
// finishes, the delivery thread destroys the detector and delivers
// nothing more.
TEST(VadDelivery, FreeFromInsideTheCallback) {
    Collector::get().clear();
    Gate g;
    gate = &g;
    SeamLog log;
    Vad* vad = three_frame_cycle(&gated_callback, &log);
    g.freeFromCallback = vad;
    feed_frames(vad, 0, 9); // the stream stops before the free
    g.waitEntered();
    g.release();
    {
        std::unique_lock<std::mutex> lock(log.mutex);
        log.cond.wait_for(lock, std::chrono::seconds(20), [&] { return log.destroyed; });
        EXPECT_TRUE(log.destroyed);
    }
    gate = nullptr;
    EXPECT_EQ(g.calls.load(), 1);
    EXPECT_GT(g.callbackReturned, 0);
}

// At exit a live detector's thread is only told to stop: a callback that
// never returns does not hold the process, and nothing aborts.
TEST(VadDeliveryDeathTest, ExitWithALiveDetectorAndABlockedCallback) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Never destroyed: the blocked thread waits on the gate.
            gate = new Gate;
            Vad* vad = three_frame_cycle(&gated_callback, new SeamLog);
            feed_frames(vad, 0, 5);
            gate->waitEntered();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// Registered before the first detector exists, so it runs after the
// detectors' own exit handler: the held callback returns into a process
// that is exiting, and the utterance queued behind it is not delivered.
void release_and_report() {
    gate->release();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    fprintf(stderr, "calls=%d\n", gate->calls.load());
}

TEST(VadDeliveryDeathTest, NothingIsDeliveredOnceExitHasBegun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            gate = new Gate;
            atexit(&release_and_report);
            Vad* vad = three_frame_cycle(&gated_callback, new SeamLog);
            feed_frames(vad, 0, 5);
            gate->waitEntered();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "calls=1\n");
}

} // namespace
