// The voice network per block of 480 samples on a harmonic buzz: the whole
// step, then its parts (high-pass and the two 960-point transforms with
// their windows, the pitch search, the three layers), and RealFft at 512
// and 960 points beside FFTW's single-precision real transform (planned
// with FFTW_MEASURE, so at its best). The summary prints our transform time
// divided by FFTW's and the block time against its 50 us budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#ifdef ORMIX_BENCH_FFTW
#include <fftw3.h>
#endif

#include "bench_report.h"
#include "real_fft.h"
#include "voicenet.h"
#include "voicenet_features.h"
#include "voicenet_pitch.h"

namespace {

// The sample rate of the test signal, also handed to the network as its parameter 2 in the Net
// constructor, so the buzz and the network agree on time.
constexpr int kRate = 16000;
// Blocks of input held in memory; block() wraps its index modulo this count, so timed loops cycle
// through the same 64 blocks however many iterations run.
constexpr int kBlocks = 64;

// Ten harmonics of 140 Hz with amplitudes falling as 1/h, scaled by 3000; the highest, at 1400 Hz,
// stays well below the 8 kHz Nyquist limit of 16 kHz audio.
std::vector<float> buzz() {
    std::vector<float> x(kBlocks * VOICENET_BLOCK);
    for (size_t t = 0; t < x.size(); ++t) {
        double s = 0.0;
        for (int h = 1; h <= 10; ++h)
            s += std::sin(2.0 * M_PI * 140.0 * h * t / kRate) / h;
        x[t] = static_cast<float>(3000.0 * s);
    }
    return x;
}

// Owns one network with state already run in: the constructor feeds all 64 blocks once, so the
// histories that the part benchmarks read are filled before any timing starts.
struct Net {
    // The members start in declaration order, net before input; both exist before the body runs,
    // and block() in the body needs input.
    Net() : net(voicenet_create(nullptr)), input(buzz()) {
        voicenet_set_param(net, 2, static_cast<float>(kRate));
        for (int b = 0; b < kBlocks; ++b)
            voicenet_process_frame(net, nullptr, block(b));
    }
    ~Net() { voicenet_destroy(net); }
    // The index wraps, so b = 64 gives block 0 and b = 65 gives block 1.
    const float* block(int b) const { return &input[(b % kBlocks) * VOICENET_BLOCK]; }
    VoiceNet* net;
    std::vector<float> input;
};

void whole_block(benchmark::State& state) {
    Net n;
    int b = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(voicenet_process_frame(n.net, nullptr, n.block(b++)));
}

// The filter state advances with each block, but the two windows come from pitch_history at
// offsets 0 and 100 as the constructor left it. Copying into window first leaves pitch_history as
// it was, whatever voicenet_window does to its buffer, so every iteration transforms the same
// input.
void highpass_and_transforms(benchmark::State& state) {
    Net n;
    float filtered[VOICENET_BLOCK];
    float window[VOICENET_WINDOW];
    std::complex<float> spectrum[VOICENET_BINS];
    int b = 0;
    for (auto _ : state) {
        voicenet_highpass(filtered, n.net->highpass_state, n.block(b++), voicenet_highpass_b,
                          voicenet_highpass_a, VOICENET_BLOCK);
        for (int w = 0; w < 2; ++w) {
            std::copy(n.net->pitch_history + 100 * w,
                      n.net->pitch_history + 100 * w + VOICENET_WINDOW, window);
            voicenet_window(n.net, window);
            voicenet_spectrum(n.net, spectrum, window);
            benchmark::DoNotOptimize(spectrum);
        }
    }
}

// Each iteration searches the same history with the same previous period and gain, so the timing
// is of one repeated search, not of a sequence.
void pitch_search(benchmark::State& state) {
    Net n;
    int period = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(voicenet_pitch(n.net->pitch_history, n.net->prev_pitch_period,
                                                n.net->prev_pitch_gain, &period));
    }
}

// Features are computed once, outside the timed loop, from block 0; this also advances the
// network's state by one block. The loop then times only the layers, on those same features.
void layers(benchmark::State& state) {
    Net n;
    float features[VOICENET_FEATURES];
    int silent = 0;
    voicenet_process_features(n.net, n.block(0), features, &silent);
    float prob = 0.0f;
    for (auto _ : state) {
        voicenet_run_layers(n.net, &prob, features);
        benchmark::DoNotOptimize(prob);
    }
}

void real_fft(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    RealFft* fft = RealFft::create(size);
    const std::vector<float> x = buzz();
    std::vector<float> in(x.begin(), x.begin() + size);
    // A real transform of size points has size / 2 + 1 complex bins: 481 at 960, 257 at 512.
    std::vector<std::complex<float>> out(size / 2 + 1);
    for (auto _ : state) {
        fft->forward(in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    RealFft::destroy(fft);
}

#ifdef ORMIX_BENCH_FFTW
void fftw(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    float* in = fftwf_alloc_real(size);
    fftwf_complex* out = fftwf_alloc_complex(size / 2 + 1);
    // The plan is made before the input is filled, because FFTW_MEASURE planning may overwrite the
    // arrays it is given.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(size, in, out, FFTW_MEASURE);
    const std::vector<float> x = buzz();
    std::copy(x.begin(), x.begin() + size, in);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
#endif

// The summary takes the best of five repetitions' wall times.
benchmark::internal::Benchmark* add(const char* name, void (*fn)(benchmark::State&)) {
    // The name given here is the key main reads from recorder.times; benchmarks registered with
    // Arg are looked up with a slash and the size after it, as in "RealFft/512".
    return bench_report::best_of(benchmark::RegisterBenchmark(name, fn), 5, benchmark::kMicrosecond,
                                 bench_report::Clock::Real);
}

} // namespace

int main(int argc, char** argv) {
    add("voicenet block", whole_block);
    add("voicenet high-pass + 2 transforms", highpass_and_transforms);
    add("voicenet pitch search", pitch_search);
    add("voicenet layers", layers);
    add("RealFft", real_fft)->Arg(512)->Arg(960);
#ifdef ORMIX_BENCH_FFTW
    add("FFTW r2c", fftw)->Arg(512)->Arg(960);
#endif
    benchmark::Initialize(&argc, argv);
    bench_report::Recorder recorder("min", bench_report::Clock::Real, benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks(&recorder);

    auto& t = recorder.times;
    // The summary prints only if the whole-block benchmark ran, for example when a command-line
    // filter did not exclude it.
    if (t.count("voicenet block"))
        std::printf("block: %.1f us (goal: under 50 us); high-pass + transforms %.1f, pitch %.1f, "
                    "layers %.1f\n",
                    t["voicenet block"], t["voicenet high-pass + 2 transforms"],
                    t["voicenet pitch search"], t["voicenet layers"]);
#ifdef ORMIX_BENCH_FFTW
    // Ours over FFTW at each size: 3.0 us against 1.0 us prints 3.00, inside the goal of 5.
    for (const char* size : {"512", "960"}) {
        const std::string ours = std::string("RealFft/") + size;
        const std::string peer = std::string("FFTW r2c/") + size;
        if (t.count(ours) && t.count(peer))
            std::printf("RealFft %s / FFTW %s: %.2f (goal: within 5)\n", size, size,
                        t[ours] / t[peer]);
    }
#else
    std::printf("FFTW is not installed: run bench/voicenet_vs_fftw.sh for the comparison\n");
#endif
    return 0;
}
