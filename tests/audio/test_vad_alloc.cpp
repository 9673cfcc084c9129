// Memory the detector cannot have: om_vad_new gives -3 and leaves nothing
// (no thread, no instance) whichever allocation fails; the stream thread
// drops a frame it has no memory for and goes on; and once warm, the
// stream thread allocates nothing at all.
//
// The program links the alloc_failure library (the replaced global
// allocation functions), so it is a program of its own.
#include <gtest/gtest.h>

#include "alloc_failure.h"

#include <dirent.h>

#include <cstdlib>
#include <new>

#include "vad_api.h"
#include "vad_seams.h"
#include "vad_signals.h"
#include "vad_test_util.h"

using namespace vad_test;

namespace {

int threads() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

TEST(VadAlloc, CreationFailsCleanlyAtEveryAllocation) {
    om_vad_config cfg = config(10, 10, 3, 3, 0.5);
    const int before = threads();
    long n = 0;
    for (;; n++) {
        ASSERT_LT(n, 10000);
        Vad* vad = reinterpret_cast<Vad*>(&vad);
        alloc_failure::arm(n);
        const int32_t r = om_vad_new(&vad, &cfg, &Collector::callback);
        alloc_failure::disarm();
        if (r == 0) {
            om_vad_free(vad);
            break;
        }
        ASSERT_EQ(r, -3) << "allocation " << n;
        EXPECT_EQ(vad, nullptr);
        EXPECT_EQ(threads(), before) << "allocation " << n;
    }
    EXPECT_GT(n, 3); // the seams, the detector and its thread each allocate
}

// Scores every frame 0.95; allocates nothing itself.
class Constant final : public VadScorer {
  public:
    float score(const VadFrame&, const float*) override { return 0.95f; }
    void reset() override {}
};

TEST(VadAlloc, StreamThreadDropsAFrameItHasNoMemoryFor) {
    Collector::get().clear();
    Vad* vad = nullptr;
    ASSERT_EQ(Vad::create(&vad, config(0, 1, 1, 0, 0.5), &Collector::callback,
                          std::make_unique<ScriptedVoicing>("1111"), std::make_unique<Constant>()),
              0);
    std::vector<float> frame(480, frame_value(0));
    alloc_failure::arm(0);
    EXPECT_EQ(om_vad_cubeb_process(nullptr, vad, frame.data(), nullptr, 480), 480);
    alloc_failure::disarm();
    EXPECT_EQ(vad->currentState(), static_cast<uint32_t>(VAD_LISTENING));
    EXPECT_EQ(vad->voicedFrames(), 0u);
    feed_frame(vad, 1);
    EXPECT_EQ(vad->currentState(), static_cast<uint32_t>(VAD_SPEAKING));
    Vad::destroy(vad);
}

// Holds the first delivery until released, so that the next utterances
// are made while the first is still out: the pool then holds enough for
// one utterance in delivery and one being made, which is all a warm
// detector needs whatever the delivery thread is doing.
struct FirstHeld {
    std::mutex mutex;
    std::condition_variable cond;
    bool released = false;
    int calls = 0;

    static FirstHeld& get() {
        static FirstHeld h;
        return h;
    }
    static void callback(Vad*, const float*, int64_t) {
        FirstHeld& h = get();
        std::unique_lock<std::mutex> lock(h.mutex);
        h.calls++;
        h.cond.notify_all();
        h.cond.wait(lock, [&] { return h.released; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        cond.notify_all();
    }
    void waitCalls(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait_for(lock, std::chrono::seconds(20), [&] { return calls >= n; });
    }
};

// The real network scores every frame the detector gives it, but what it
// says is not what this test is about: the detector is told voice wherever
// the frame holds sound, so each round is one utterance whatever the
// trained tables make of a buzz.
class NetworkCalledVoice final : public VadScorer {
  public:
    explicit NetworkCalledVoice(std::unique_ptr<VadScorer> network) : net(std::move(network)) {}
    float score(const VadFrame& frame, const float* input) override {
        net->score(frame, input);
        for (size_t i = 0; i < kVadNetworkInput; i++)
            if (input[i] != 0.0f) return 1.0f;
        return 0.0f;
    }
    void reset() override { net->reset(); }

  private:
    std::unique_ptr<VadScorer> net;
};

// The real network on a buzz, in rounds of whole frames with scripted
// frame decisions (16 voiced frames, 24 unvoiced), so that every round
// needs the same frames: once warm, a round allocates nothing on the
// stream thread.
TEST(VadAlloc, WarmDetectorAllocatesNothing) {
    FirstHeld& held = FirstHeld::get();
    om_vad_config cfg = config(3, 3, 2, 1, 0.0);
    cfg.sample_rate = 48000;
    std::string voice;
    for (int r = 0; r < 5; r++)
        voice += std::string(16, '1') + std::string(24, '0');
    Vad* vad = nullptr;
    ASSERT_EQ(Vad::create(&vad, cfg, &FirstHeld::callback, std::make_unique<ScriptedVoicing>(voice),
                          std::make_unique<NetworkCalledVoice>(vad_network_scorer(48000))),
              0);
    std::vector<float> round = vad_test::buzz(48000, 16 * 0.03);
    round.resize(round.size() + 24 * 1440, 0.0f);
    auto feed_round = [&] {
        const long before = alloc_failure::count();
        for (size_t at = 0; at + 480 <= round.size(); at += 480)
            om_vad_cubeb_process(nullptr, vad, round.data() + at, nullptr, 480);
        return alloc_failure::count() - before;
    };
    for (int r = 0; r < 3; r++)
        feed_round();
    held.release();
    held.waitCalls(3);
    EXPECT_EQ(feed_round(), 0);
    held.waitCalls(4);
    EXPECT_EQ(feed_round(), 0);
    EXPECT_EQ(vad->utterancesEnded(), 5u); // one per round: the pool was used
    om_vad_free(vad);
}

} // namespace
