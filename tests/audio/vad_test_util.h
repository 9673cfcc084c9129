// Test helpers for the detector: scripted frame decisions behind its two
// seams, frames whose samples carry their own number, and a collector of
// delivered utterances.
#ifndef ORMIX_TESTS_VAD_TEST_UTIL_H
#define ORMIX_TESTS_VAD_TEST_UTIL_H

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vad.h"

namespace vad_test {

// Every sample of frame k holds (k + 1) / 65536, exact in float, so a
// delivered buffer names its frames.
inline float frame_value(uint64_t k) {
    return static_cast<float>(k + 1) / 65536.0f;
}

// What the scripted seams saw, in order: "s<k>" for a scored frame k, "r"
// for a reset.
// The scorer's destruction (on whichever thread destroys the detector)
// is signalled under `mutex`.
struct SeamLog {
    std::vector<std::string> calls;
    std::vector<uint64_t> scored;
    std::mutex mutex;
    std::condition_variable cond;
    bool destroyed = false;
};

// Frame k is voiced when voice[k] is '1', refused by the layer for '-' and
// unvoiced otherwise (and beyond the script).
class ScriptedVoicing final : public VadVoicing {
  public:
    explicit ScriptedVoicing(std::string script) : voice(std::move(script)) {}
    int voiced(uint64_t frame, const int16_t*, size_t) override {
        if (frame >= voice.size()) return 0;
        return voice[frame] == '1' ? 1 : (voice[frame] == '-' ? -1 : 0);
    }

  private:
    std::string voice;
};

// Frame k scores p[k] (the last value beyond the script).
class ScriptedScorer final : public VadScorer {
  public:
    ScriptedScorer(std::vector<float> probabilities, SeamLog* log)
        : p(std::move(probabilities)), log(log) {}
    float score(const VadFrame& frame, const float*) override {
        log->calls.push_back("s" + std::to_string(frame.index));
        log->scored.push_back(frame.index);
        if (p.empty()) return 0.0f;
        return frame.index < p.size() ? p[frame.index] : p.back();
    }
    void reset() override { log->calls.push_back("r"); }
    ~ScriptedScorer() override {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->destroyed = true;
        log->cond.notify_all();
    }

  private:
    std::vector<float> p;
    SeamLog* log;
};

// Seconds that convert to exactly n frames of 30 ms.
inline double frames(uint32_t n) {
    return (n + 0.5) * 0.03;
}

// A delivered utterance: its samples, the frame numbers they carry (-1
// for a frame whose samples are not all alike), its sample count, and the
// thread it arrived on.
struct Utterance {
    std::vector<float> samples;
    std::vector<long> ids;
    int64_t count = 0;
    std::thread::id thread;
};

// Collects utterances of every detector of the test program; one test at
// a time uses it.
class Collector {
  public:
    static Collector& get() {
        static Collector c;
        return c;
    }
    static void callback(Vad* vad, const float* samples, int64_t count) {
        get().add(vad, samples, count);
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        got.clear();
    }
    // The first n utterances, once they have arrived (a generous bound
    // keeps a broken detector from hanging the test).
    std::vector<Utterance> wait(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait_for(lock, std::chrono::seconds(20), [&] { return got.size() >= n; });
        return got;
    }

  private:
    void add(Vad* vad, const float* samples, int64_t count) {
        Utterance u;
        u.samples.assign(samples, samples + count);
        u.count = count;
        u.thread = std::this_thread::get_id();
        const int64_t f = vad->frameLength();
        for (int64_t at = 0; at + f <= count; at += f) {
            long id = std::lround(samples[at] * 65536.0) - 1;
            for (int64_t i = 1; i < f; i++)
                if (samples[at + i] != samples[at]) id = -1;
            u.ids.push_back(id);
        }
        std::lock_guard<std::mutex> lock(mutex);
        got.push_back(u);
        cond.notify_all();
    }
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Utterance> got;
};

// The configuration of the scripted tests: 16 kHz (480-sample frames).
inline om_vad_config config(uint32_t preroll, uint32_t silence, uint32_t min_voice,
                            uint32_t cooldown, double threshold) {
    om_vad_config c{};
    c.sample_rate = 16000;
    c.mode = 0;
    c.preroll = frames(preroll);
    c.silence = frames(silence);
    c.min_voice = frames(min_voice);
    c.cooldown = frames(cooldown);
    c.threshold = threshold;
    return c;
}

// A configuration in seconds, as scripts give it.
inline om_vad_config seconds_config(uint32_t rate, int32_t mode, double preroll, double silence,
                                    double min_voice, double cooldown, double threshold) {
    om_vad_config c{};
    c.sample_rate = static_cast<int32_t>(rate);
    c.mode = mode;
    c.preroll = preroll;
    c.silence = silence;
    c.min_voice = min_voice;
    c.cooldown = cooldown;
    c.threshold = threshold;
    return c;
}

// Feeds `x` as a sound card would: whole 10 ms callbacks.
inline void feed_callbacks(Vad* vad, const std::vector<float>& x, uint32_t rate) {
    const size_t chunk = rate / 100;
    for (size_t at = 0; at + chunk <= x.size(); at += chunk)
        om_vad_cubeb_process(nullptr, vad, x.data() + at, nullptr, static_cast<long>(chunk));
}

// Feeds frame `k` (all samples frame_value(k)).
inline void feed_frame(Vad* vad, uint64_t k) {
    std::vector<float> x(vad->frameLength(), frame_value(k));
    vad->feed(x.data(), static_cast<int64_t>(x.size()));
}

} // namespace vad_test

#endif
