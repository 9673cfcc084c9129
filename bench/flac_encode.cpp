// Encodes 600 s of 48 kHz mono synthetic audio (a few drifting tones,
// noise and silence gaps) with our FLAC encoders and with the flac command
// line on the same 16-bit PCM, at levels 0, 5 and 8. Before timing, the
// program checks that both outputs of every level decode to the same
// samples (libFLAC's decoder), and fails without timing anything when not.
// After the runs it prints, per level, MB/s of 16-bit PCM, our time divided
// by the command line's and both sizes. Goal: at most 1.3 times the
// command line's time at each level and sizes within 1 %.
//
// ORMIX_FLAC_BENCH_SECONDS changes the length of the audio (default 600).
#include "bench_report.h"
#include "flac_api.h"
#include "flac_decode.h"
#include "flac_encode.h"

#include <benchmark/benchmark.h>

#include <math.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

// Declared here so that run_cli can hand the benchmark's own environment, including PATH, to the
// flac process it spawns.
extern char** environ;

namespace {

// Each level gets three benchmarks, a check in prepare and one row of the closing table.
const uint32_t kLevels[] = {0, 5, 8};

// Filled once by prepare before any benchmark is registered; the benchmark functions only read it.
struct Setup {
    std::string dir;
    std::vector<float> audio;
    std::vector<int32_t> pcm; // the values both encoders are given
    std::string raw;          // the same as 16-bit little-endian PCM
    double pcm_mb = 0;
    bool have_cli = false; // the flac command line runs here
};
Setup setup;

// Deterministic: the linear congruential generator always starts from seed 7, so every run encodes
// the same audio. The noise term takes the top 24 bits of the state, so s >> 8 spans 0 to 2^24 -
// 1; dividing by 2^23 and subtracting 1 maps that to [-1, 1). Phases are accumulated per sample,
// so a tone whose frequency drifts stays continuous. The tone amplitudes are 0.25, 0.125 and
// 0.083, which sum to about 0.458. With the 0.6 to 1.0 envelope and the 0.02 noise, the peak stays
// under about 0.48.
std::vector<float> make_audio(size_t count) {
    std::vector<float> x(count);
    uint32_t s = 7;
    double phase[3] = {0, 0, 0};
    for (size_t n = 0; n < count; ++n) {
        const double t = double(n) / 48000.0;
        s = s * 1664525u + 1013904223u;
        const double noise = double(s >> 8) / double(1u << 23) - 1.0;
        const double f[3] = {220 + 40 * sin(0.05 * t), 660 + 90 * sin(0.031 * t),
                             1800 + 300 * sin(0.017 * t)};
        double v = 0;
        for (int k = 0; k < 3; ++k) {
            phase[k] += 2 * M_PI * f[k] / 48000.0;
            v += sin(phase[k]) * (0.25 / (k + 1));
        }
        const double gate = fmod(t, 7.0) < 6.0 ? 1.0 : 0.0; // a second of silence in seven
        x[n] = float(gate * (v * (0.6 + 0.4 * sin(2 * M_PI * 0.5 * t)) + 0.02 * noise));
    }
    return x;
}

// Gives -1 when stat fails, for example when the file was never written.
off_t file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The raw-format flags describe the headerless file prepare writes: 16-bit signed little-endian
// mono at 48 kHz. -f lets each run overwrite the previous output. The function returns true only
// if the process started and exited with status 0.
bool run_cli(uint32_t level, const std::string& out) {
    const std::string lvl = "-" + std::to_string(level);
    const std::string out_arg = "--output-name=" + out;
    const char* argv[] = {"flac",
                          "-s",
                          "-f",
                          lvl.c_str(),
                          "--force-raw-format",
                          "--endian=little",
                          "--sign=signed",
                          "--channels=1",
                          "--bps=16",
                          "--sample-rate=48000",
                          out_arg.c_str(),
                          setup.raw.c_str(),
                          nullptr};
    pid_t pid;
    // The const_cast only matches posix_spawnp's char* const[] parameter; the strings are not
    // written.
    if (posix_spawnp(&pid, "flac", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every iteration of a level overwrites the same file, so the size the table reports is the last
// run's.
std::string ours_path(uint32_t level) {
    return setup.dir + "/ours" + std::to_string(level) + ".flac";
}
std::string cli_path(uint32_t level) {
    return setup.dir + "/cli" + std::to_string(level) + ".flac";
}

// kIsRate divides the total megabytes by the run's time. With 600 s of audio, each iteration is
// 57.6 MB, so two iterations count 115.2 MB.
void set_rate(benchmark::State& state) {
    state.counters["MB_per_s"] =
        benchmark::Counter(setup.pcm_mb * double(state.iterations()), benchmark::Counter::kIsRate);
}

void OursFile(benchmark::State& state, uint32_t level) {
    for (auto _ : state)
        if (flac_encode_file(ours_path(level).c_str(), 48000, 1, level, setup.audio.data(),
                             setup.audio.size()) != 0)
            state.SkipWithError("encoding failed");
    set_rate(state);
}

// The buffer is freed inside the timed loop, so its release is part of the measured time.
void OursBuffer(benchmark::State& state, uint32_t level) {
    for (auto _ : state) {
        uint8_t* out = nullptr;
        uint64_t len = 0;
        if (flac_encode_buffer(&out, &len, 48000, 1, level, setup.audio.data(),
                               setup.audio.size()) != 0)
            state.SkipWithError("encoding failed");
        free(out);
    }
    set_rate(state);
}

void Cli(benchmark::State& state, uint32_t level) {
    for (auto _ : state)
        if (!run_cli(level, cli_path(level))) state.SkipWithError("flac failed");
    set_rate(state);
}

// Returns false on the first failure. main then registers nothing and exits with status 1.
bool prepare() {
    const char* env = getenv("ORMIX_FLAC_BENCH_SECONDS");
    // A value atof cannot read gives 0 seconds, which means empty audio.
    const double seconds = env ? atof(env) : 600.0;
    setup.audio = make_audio(size_t(seconds * 48000));
    char templ[] = "/tmp/ormix_flac_bench_XXXXXX";
    if (mkdtemp(templ) == nullptr) return false;
    setup.dir = templ;
    setup.raw = setup.dir + "/audio.raw";
    std::vector<int16_t> le;
    for (float f : setup.audio) {
        setup.pcm.push_back(flac_sample_from_float(f));
        le.push_back(int16_t(setup.pcm.back())); // x86-64: little-endian already
    }
    // There are two bytes per 16-bit sample, in decimal megabytes: 600 s × 48000 = 28.8 million
    // samples, or 57.6 MB.
    setup.pcm_mb = double(le.size()) * 2 / 1e6;
    FILE* f = fopen(setup.raw.c_str(), "wb");
    if (f == nullptr || fwrite(le.data(), 2, le.size(), f) != le.size() || fclose(f) != 0)
        return false;

    // The probe also writes cli0.flac; the level loop below writes it again.
    setup.have_cli = run_cli(0, cli_path(0));
    if (!setup.have_cli)
        printf("the flac command line does not run here: timing ours only "
               "(bench/flac_vs_cli.sh installs it)\n");
    for (uint32_t level : kLevels) {
        uint8_t* out = nullptr;
        uint64_t len = 0;
        if (flac_encode_file(ours_path(level).c_str(), 48000, 1, level, setup.audio.data(),
                             setup.audio.size()) != 0 ||
            flac_encode_buffer(&out, &len, 48000, 1, level, setup.audio.data(),
                               setup.audio.size()) != 0 ||
            (setup.have_cli && !run_cli(level, cli_path(level)))) {
            fprintf(stderr, "level %u: an encoder failed\n", level);
            free(out);
            return false;
        }
        // Each output is compared with the integer samples both encoders were given, not with the
        // float audio. The command line's output is compared only when it runs here.
        const bool same =
            flac_decode_file(ours_path(level)).values == setup.pcm &&
            flac_decode_memory(out, len).values == setup.pcm &&
            (!setup.have_cli || flac_decode_file(cli_path(level)).values == setup.pcm);
        free(out);
        if (!same) {
            fprintf(stderr, "level %u: the outputs do not decode to the same samples\n", level);
            return false;
        }
    }
    printf("%.0f s of 48 kHz mono, %.1f MB of 16-bit PCM; every output decodes to it\n", seconds,
           setup.pcm_mb);
    return true;
}

} // namespace

// prepare runs after flag parsing but regardless of any filter, so the decode check happens on
// every invocation.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const bool ready = prepare();
    int status = ready ? 0 : 1;
    if (ready) {
        for (uint32_t level : kLevels) {
            const std::string l = "/" + std::to_string(level);
            // Iterations(2) is fixed, so each run encodes the whole audio exactly twice. Wall time
            // is used because part of the work is file and process I/O.
            benchmark::RegisterBenchmark(("OursFile" + l).c_str(), OursFile, level)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("OursBuffer" + l).c_str(), OursBuffer, level)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("Cli" + l).c_str(), Cli, level)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2)
                ->UseRealTime();
        }
        // Each run's wall time per iteration (ms), for the closing table.
        bench_report::Recorder reporter("", bench_report::Clock::Real, benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        printf("\n%5s %12s %12s %10s %10s %14s %14s %8s\n", "level", "ours_MB/s", "cli_MB/s",
               "file/cli", "buf/cli", "ours_bytes", "cli_bytes", "size_%");
        for (uint32_t level : kLevels) {
            const std::string l = "/" + std::to_string(level);
            // The times are looked up by the names registered above, in milliseconds per
            // iteration.
            const double f = reporter.times["OursFile" + l], b = reporter.times["OursBuffer" + l],
                         c = reporter.times["Cli" + l];
            const off_t so = file_size(ours_path(level)), sc = file_size(cli_path(level));
            if (f <= 0 || b <= 0 || c <= 0) continue; // filtered out
            // For example, f = 400 ms gives 57.6 / 0.4 = 144 MB/s. size_% is 100 × (ours − cli) /
            // cli, and the goal is within ±1.
            printf("%5u %12.1f %12.1f %10.3f %10.3f %14lld %14lld %+8.3f\n", level,
                   setup.pcm_mb / (f / 1e3), setup.pcm_mb / (c / 1e3), f / c, b / c, (long long)so,
                   (long long)sc, 100.0 * double(so - sc) / double(sc));
        }
    }
    // Runs whether or not prepare succeeded, and removes the raw audio and every .flac output.
    std::system(("rm -rf '" + setup.dir + "'").c_str());
    benchmark::Shutdown();
    return status;
}
