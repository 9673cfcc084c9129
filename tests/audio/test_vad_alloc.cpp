// Memory the detector cannot have: om_vad_new gives -3 and leaves nothing
// (no thread, no instance) whichever allocation fails; the stream thread
// drops a frame it has no memory for and goes on; and once warm, the
// stream thread allocates nothing at all.
//
// This program replaces the global allocation functions with ones that
// count the calling thread's allocations and can be told to fail the Nth.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <new>

#include "vad_api.h"
#include "vad_signals.h"
#include "vad_test_util.h"

namespace {

thread_local long fail_countdown = -1; // -1: never fail; 0: fail the next
thread_local long allocations = 0;

void* allocate(size_t n) {
    allocations++;
    if (fail_countdown >= 0 && fail_countdown-- == 0) throw std::bad_alloc();
    void* p = malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

} // namespace

void* operator new(size_t n) {
    return allocate(n);
}
void* operator new[](size_t n) {
    return allocate(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    free(p);
}
void operator delete[](void* p) noexcept {
    free(p);
}
void operator delete(void* p, size_t) noexcept {
    free(p);
}
void operator delete[](void* p, size_t) noexcept {
    free(p);
}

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
        fail_countdown = n;
        const int32_t r = om_vad_new(&vad, &cfg, &Collector::callback);
        fail_countdown = -1;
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

// Frame k scores p[k] (0.95 beyond the table); allocates nothing itself.
class Table final : public VadScorer {
  public:
    explicit Table(std::vector<float> probabilities = {}) : p(std::move(probabilities)) {}
    float score(const VadFrame& f, const float*) override {
        return f.index < p.size() ? p[f.index] : 0.95f;
    }
    void reset() override {}

  private:
    std::vector<float> p;
};

TEST(VadAlloc, StreamThreadDropsAFrameItHasNoMemoryFor) {
    Collector::get().clear();
    Vad* vad = nullptr;
    ASSERT_EQ(Vad::create(&vad, config(0, 1, 1, 0, 0.5), &Collector::callback,
                          std::make_unique<ScriptedVoicing>("1111"), std::make_unique<Table>()),
              0);
    std::vector<float> frame(480, frame_value(0));
    fail_countdown = 0;
    EXPECT_EQ(om_vad_cubeb_process(nullptr, vad, frame.data(), nullptr, 480), 480);
    fail_countdown = -1;
    EXPECT_EQ(vad->currentState(), static_cast<uint32_t>(VAD_LISTENING));
    EXPECT_EQ(vad->voicedFrames(), 0u);
    feed_frame(vad, 1);
    EXPECT_EQ(vad->currentState(), static_cast<uint32_t>(VAD_SPEAKING));
    Vad::destroy(vad);
}

// Three identical utterances: once the first one's frames have come back
// from delivery, the third allocates nothing on the stream thread.
TEST(VadAlloc, WarmStreamThreadAllocatesNothing) {
    Collector::get().clear();
    Vad* vad = nullptr;
    const std::string voice = "0011110"
                              "0011110"
                              "0011110";
    std::vector<float> p(voice.size(), 0.95f);
    for (size_t k = 5; k < p.size(); k += 7)
        p[k] = 0.0f; // the quiet frame that ends each utterance
    ASSERT_EQ(Vad::create(&vad, config(2, 1, 2, 0, 0.5), &Collector::callback,
                          std::make_unique<ScriptedVoicing>(voice), std::make_unique<Table>(p)),
              0);
    for (uint64_t k = 0; k < 14; k++)
        feed_frame(vad, k);
    ASSERT_EQ(Collector::get().wait(2).size(), 2u);
    std::vector<std::vector<float>> frames;
    for (uint64_t k = 14; k < 21; k++)
        frames.emplace_back(480, frame_value(k));
    const long before = allocations;
    for (const std::vector<float>& f : frames)
        om_vad_cubeb_process(nullptr, vad, f.data(), nullptr, 480);
    EXPECT_EQ(allocations - before, 0);
    EXPECT_EQ(vad->utterancesEnded(), 3u);
    Vad::destroy(vad);
}

// The same with the real frame detector and network on a buzz. Rounds
// are whole frames long, so each needs the same frames: once the
// utterance before last has come back, the pool holds enough whatever the
// delivery thread is doing.
TEST(VadAlloc, WarmRealDetectorAllocatesNothing) {
    om_vad_config cfg = config(3, 3, 2, 1, 0.0);
    cfg.sample_rate = 48000;
    Vad* vad = nullptr;
    ASSERT_EQ(om_vad_new(&vad, &cfg, &Collector::callback), 0);
    std::vector<float> round = vad_test::buzz(48000, 16 * 0.03);
    round.resize(round.size() + 24 * 1440, 0.0f);
    long during = 0;
    for (int r = 0; r < 4; r++) {
        const long before = allocations;
        for (size_t at = 0; at + 480 <= round.size(); at += 480)
            om_vad_cubeb_process(nullptr, vad, round.data() + at, nullptr, 480);
        during = allocations - before;
        Collector::get().wait(static_cast<size_t>(vad->utterancesEnded()));
    }
    EXPECT_EQ(during, 0);
    EXPECT_EQ(vad->utterancesEnded(), 4u); // one per round: the pool was used
    om_vad_free(vad);
}

} // namespace
