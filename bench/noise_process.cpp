// Times the noise detector on blocks of 512 samples of pink-ish noise with
// bursts of tone (so runs start and end and the match always runs), and
// reports the time per block and the real-time factor at 48 kHz (time spent
// per second of audio, printed in time units: "3.5ms" is 0.0035). The goal
// is under 40 us per block, an RTF of at most 0.004. The same audio also
// goes through the stream's data callback in calls of 441 frames. Beside
// them, the 512-point real transform the detector makes four times per
// block: ours (the FFT stand-in over KissFFT) and FFTW's r2c with a
// measured plan, the peer, when FFTW is installed.
#include "ipps.h"
#include "noise_api.h"

#include <benchmark/benchmark.h>

#include <math.h>

#include <vector>

#ifdef ORMIX_BENCH_FFTW
#include <fftw3.h>
#endif

namespace {

constexpr int kBlocks = 256;

std::vector<float> test_audio() {
    std::vector<float> x(size_t(512) * kBlocks);
    uint32_t s = 1;
    double lp = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        s = s * 1664525u + 1013904223u;
        lp = 0.95 * lp + 0.05 * (double(s >> 8) / double(1u << 23) - 1.0);
        const bool tone = (n / 12000) % 2 == 1;
        x[n] = float(0.2 * lp + (tone ? 0.3 * sin(2 * M_PI * 90 * double(n) / 512) : 0.0));
    }
    return x;
}

void NoiseProcess(benchmark::State& state) {
    const std::vector<float> x = test_audio();
    NoiseDetector* d = noise_new(nullptr);
    size_t block = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(noise_process(d, x.data() + 512 * block));
        block = (block + 1) % kBlocks;
    }
    noise_free(d);
    const double audio_seconds = double(state.iterations()) * 512.0 / 48000.0;
    state.counters["RTF"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate |
                                                                  benchmark::Counter::kInvert);
}
BENCHMARK(NoiseProcess)->Unit(benchmark::kMicrosecond);

// The same audio as an input stream delivers it: calls of 441 frames, so
// that most blocks straddle two calls, each analysed as it completes.
void NoiseStreamCall(benchmark::State& state) {
    constexpr long kFrames = 441;
    const std::vector<float> x = test_audio();
    NoiseDetector* d = noise_new(nullptr);
    size_t at = 0;
    for (auto _ : state) {
        if (at + kFrames > x.size()) at = 0;
        benchmark::DoNotOptimize(noise_cubeb_process(nullptr, d, x.data() + at, nullptr, kFrames));
        at += kFrames;
    }
    noise_free(d);
    const double audio_seconds = double(state.iterations()) * double(kFrames) / 48000.0;
    state.counters["RTF"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate |
                                                                  benchmark::Counter::kInvert);
}
BENCHMARK(NoiseStreamCall)->Unit(benchmark::kMicrosecond);

void Transform512Ours(benchmark::State& state) {
    int spec_size = 0, setup_size = 0, work_size = 0;
    ippsFFTGetSize_R_32f(9, ippFftNoScaling, ippAlgHintNone, &spec_size, &setup_size, &work_size);
    Ipp8u* spec_mem = ippsMalloc_8u(spec_size);
    Ipp8u* work = ippsMalloc_8u(work_size);
    IppsFFTSpec_R_32f* spec = nullptr;
    ippsFFTInit_R_32f(&spec, 9, ippFftNoScaling, ippAlgHintNone, spec_mem, nullptr);
    const std::vector<float> x = test_audio();
    Ipp32f* out = ippsMalloc_32f(512);
    for (auto _ : state) {
        ippsFFTFwd_RToPerm_32f(x.data(), out, spec, work);
        benchmark::DoNotOptimize(out[1]);
    }
    ippsFree(out);
    ippsFree(work);
    ippsFree(spec_mem);
}
BENCHMARK(Transform512Ours);

#ifdef ORMIX_BENCH_FFTW
void Transform512Fftw(benchmark::State& state) {
    float* in = fftwf_alloc_real(512);
    fftwf_complex* out = fftwf_alloc_complex(257);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(512, in, out, FFTW_MEASURE);
    const std::vector<float> x = test_audio();
    for (int i = 0; i < 512; ++i)
        in[i] = x[size_t(i)];
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out[1][0]);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
}
BENCHMARK(Transform512Fftw);
#endif

} // namespace

BENCHMARK_MAIN();
