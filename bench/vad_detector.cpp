// The voice detector's cost on the stream thread, against the WebRTC-only
// segmenter as the peer: the same detector (framing, preroll, hangover,
// state machine) with the network replaced by the WebRTC frame detector, on
// the same audio in the same run.
//
// 48 kHz audio goes in 10 ms callbacks (480 samples), as an input stream
// delivers it. Per scenario: the real-time factor (processing time over
// audio time) of each detector, their ratio, and the slowest single
// callback, all in the stream thread's CPU time. Scenarios: digital
// silence (the frame detector only), a continuous voice-like buzz (the
// network on every frame), and quiet noise the WebRTC detector calls voice
// (listening passes, once the network calls such noise quiet), whose cost
// per minute must stay flat over ten minutes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <random>
#include <vector>

#include "vad.h"
#include "vad_seams.h"

namespace {

constexpr int kRate = 48000;
constexpr long kCallback = 480; // 10 ms

om_vad_config config() {
    om_vad_config c{};
    c.sample_rate = kRate;
    c.mode = 0;
    c.preroll = 0.3;
    c.silence = 0.5;
    c.min_voice = 0.1;
    c.cooldown = 0.3;
    c.threshold = 0.5;
    return c;
}

std::vector<float> buzz(double seconds) {
    std::vector<float> x(static_cast<size_t>(kRate * seconds));
    for (size_t i = 0; i < x.size(); i++) {
        const double t = static_cast<double>(i) / kRate;
        double s = 0;
        for (int k = 1; k * 140.0 < 3800.0; k++)
            s += std::sin(2 * M_PI * 140.0 * k * t) / k;
        x[i] = static_cast<float>(0.15 * (0.6 + 0.4 * std::sin(2 * M_PI * 4.0 * t)) * s);
    }
    return x;
}

Vad* detector(bool network) {
    const om_vad_config c = config();
    std::unique_ptr<VadVoicing> voicing;
    vad_fvad_voicing(c.sample_rate, c.mode, &voicing);
    std::unique_ptr<VadScorer> scorer =
        network ? vad_network_scorer(kRate) : vad_webrtc_scorer(c.sample_rate, c.mode);
    Vad* vad = nullptr;
    Vad::create(&vad, c, nullptr, std::move(voicing), std::move(scorer));
    // Warm: the network sets up its transforms at its first block, and the
    // first long utterance (cut at 4000 frames, 120 s) grows the frame pool
    // from fresh memory; neither is timed, the steady state is.
    static const std::vector<float> warm = buzz(121.0);
    for (size_t at = 0; at + kCallback <= warm.size(); at += kCallback)
        om_vad_cubeb_process(nullptr, vad, warm.data() + at, nullptr, kCallback);
    static const std::vector<float> quiet(kRate, 0.0f);
    for (size_t at = 0; at + kCallback <= quiet.size(); at += kCallback)
        om_vad_cubeb_process(nullptr, vad, quiet.data() + at, nullptr, kCallback);
    return vad;
}

std::vector<float> noise(double seconds, double rms) {
    std::mt19937 gen(7);
    std::normal_distribution<double> d(0.0, rms);
    std::vector<float> x(static_cast<size_t>(kRate * seconds));
    for (float& v : x)
        v = static_cast<float>(d(gen));
    return x;
}

struct Cost {
    double seconds = 0; // processing time
    double slowest = 0; // s, one callback
    long over = 0;      // callbacks above 0.5 ms
    double audio = 0;   // s of audio
};

// This thread's CPU time in seconds: the cost of a callback without the
// time the machine spent on other work meanwhile.
double cpu_now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Feeds `clip` `times` times over to both detectors in step, one 10 ms
// callback at a time, so both see the same moments of a busy machine.
void feed(Vad* vad, Vad* peer, const std::vector<float>& clip, int times, Cost* full, Cost* other) {
    for (int r = 0; r < times; r++) {
        for (size_t at = 0; at + kCallback <= clip.size(); at += kCallback) {
            const double t0 = cpu_now();
            om_vad_cubeb_process(nullptr, vad, clip.data() + at, nullptr, kCallback);
            const double t1 = cpu_now();
            if (peer) om_vad_cubeb_process(nullptr, peer, clip.data() + at, nullptr, kCallback);
            const double t2 = cpu_now();
            full->seconds += t1 - t0;
            full->slowest = std::max(full->slowest, t1 - t0);
            full->over += t1 - t0 > 0.5e-3;
            other->seconds += t2 - t1;
            other->slowest = std::max(other->slowest, t2 - t1);
            other->over += t2 - t1 > 0.5e-3;
        }
        full->audio += static_cast<double>(clip.size()) / kRate;
        other->audio += static_cast<double>(clip.size()) / kRate;
    }
}

void report(benchmark::State& state, const Cost& full, const Cost& peer) {
    const double rtf = full.seconds / full.audio, peerRtf = peer.seconds / peer.audio;
    state.counters["rtf"] = rtf;
    state.counters["rtf_webrtc_only"] = peerRtf;
    state.counters["ratio"] = rtf / peerRtf;
    state.counters["slowest_ms"] = full.slowest * 1e3;
    state.counters["slowest_webrtc_only_ms"] = peer.slowest * 1e3;
    state.counters["over_0.5ms"] = static_cast<double>(full.over);
    state.counters["over_0.5ms_webrtc_only"] = static_cast<double>(peer.over);
}

void run(benchmark::State& state, const std::vector<float>& clip) {
    Cost full, peer;
    for (auto _ : state) {
        Vad* a = detector(true);
        Vad* b = detector(false);
        const double before = full.seconds;
        feed(a, b, clip, 1, &full, &peer);
        Vad::destroy(a);
        Vad::destroy(b);
        state.SetIterationTime(full.seconds - before);
    }
    report(state, full, peer);
}

void BM_Silence(benchmark::State& state) {
    static const std::vector<float> clip(kRate * 60, 0.0f);
    run(state, clip);
}

void BM_Speech(benchmark::State& state) {
    static const std::vector<float> clip = buzz(60);
    run(state, clip);
}

// Ten minutes of quiet noise; the first and the last minute are timed
// apart, so growth with time shows as their ratio.
void BM_QuietNoiseTenMinutes(benchmark::State& state) {
    static const std::vector<float> minute = noise(60, 0.01);
    Cost first, middle, last, peer;
    for (auto _ : state) {
        Vad* a = detector(true);
        Vad* b = detector(false);
        first = middle = last = peer = Cost{};
        feed(a, b, minute, 1, &first, &peer);
        feed(a, b, minute, 8, &middle, &peer);
        feed(a, b, minute, 1, &last, &peer);
        Vad::destroy(a);
        Vad::destroy(b);
        state.SetIterationTime(first.seconds + middle.seconds + last.seconds);
    }
    Cost all = first;
    all.seconds += middle.seconds + last.seconds;
    all.audio += middle.audio + last.audio;
    all.slowest = std::max({first.slowest, middle.slowest, last.slowest});
    all.over = first.over + middle.over + last.over;
    report(state, all, peer);
    state.counters["last_over_first_minute"] = last.seconds / first.seconds;
}

BENCHMARK(BM_Silence)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Speech)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QuietNoiseTenMinutes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
