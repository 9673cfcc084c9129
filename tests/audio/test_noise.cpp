/* The noise detector on signals made here: band sounds (and the mirrored
 * spectrum that keeps bins 40..76 from ever starting one), the run logic,
 * staging, the overflow guard, the pattern match and its counter, the
 * templates and the stored pattern. */
#include "noise_api.h"
#include "noise_burst.h"
#include "noise_detector.h"
#include "noise_signals.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <complex>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Detector {
    NoiseDetector* d;
    explicit Detector(noise_cb cb = nullptr) : d(noise_new(cb)) {}
    ~Detector() { noise_free(d); }
    Detector(const Detector&) = delete;
    Detector& operator=(const Detector&) = delete;
};

/* The flags of every whole block of x, through noise_process. */
std::vector<int32_t> block_flags(NoiseDetector* d, const std::vector<float>& x) {
    std::vector<int32_t> flags;
    for (size_t i = 0; i + NOISE_BLOCK <= x.size(); i += NOISE_BLOCK)
        flags.push_back(noise_process(d, x.data() + i));
    return flags;
}

/* The flags of each frame of x (frames 128 apart), analysed one by one. */
std::vector<int32_t> frame_flags(NoiseDetector* d, const std::vector<float>& x) {
    std::vector<int32_t> flags;
    for (size_t i = 0; i + NOISE_BLOCK <= x.size(); i += NOISE_HOP)
        flags.push_back(noise_analyse_frame(d, x.data() + i));
    return flags;
}

/* Index of the first entry holding flag, or -1. */
int first_with(const std::vector<int32_t>& flags, int32_t flag) {
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i] & flag) return int(i);
    return -1;
}

int count_with(const std::vector<int32_t>& flags, int32_t flag) {
    int n = 0;
    for (int32_t f : flags)
        n += (f & flag) != 0;
    return n;
}

TEST(NoiseDetector, SilenceNeverFlags) {
    Detector det;
    ASSERT_NE(det.d, nullptr);
    const std::vector<int32_t> flags = block_flags(det.d, std::vector<float>(512 * 200, 0.0f));
    EXPECT_EQ(count_with(flags, NOISE_BAND_START | NOISE_BAND_END | NOISE_PATTERN), 0);
    EXPECT_EQ(det.d->run_length, 0);
}

struct ToneCase {
    double bin;
    bool starts;                 // START at the 20th frame of the tone; otherwise never
    float ratio_low, ratio_high; // the ratio once the smoothing has settled
};

void PrintTo(const ToneCase& c, std::ostream* os) {
    *os << "bin " << c.bin;
}

std::string tone_name(const ::testing::TestParamInfo<ToneCase>& info) {
    std::string name = "Bin" + std::to_string(int(info.param.bin));
    if (info.param.bin != double(int(info.param.bin))) name += "_5";
    return name;
}

class NoiseTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(NoiseTone, BandSoundFromTheToneBin) {
    const ToneCase p = GetParam();
    Detector det;
    const std::vector<int32_t> flags = frame_flags(det.d, noise_tone(p.bin, 0.5, 128 * 120 + 384));
    ASSERT_EQ(flags.size(), 120u);
    if (p.starts) {
        EXPECT_EQ(first_with(flags, NOISE_BAND_START), 19); // the 20th frame
        EXPECT_EQ(count_with(flags, NOISE_BAND_START), 1);
    } else {
        EXPECT_EQ(first_with(flags, NOISE_BAND_START), -1);
    }
    EXPECT_EQ(count_with(flags, NOISE_BAND_END), 0);
    const NoiseBands b = noise_band_levels(det.d->smoothed);
    EXPECT_GE(b.ratio, p.ratio_low);
    EXPECT_LE(b.ratio, p.ratio_high);
}

INSTANTIATE_TEST_SUITE_P(Bins, NoiseTone,
                         ::testing::Values(
                             // Bins 40..76 are counted in the band and again, through the
                             // mirrored upper half of the spectrum, in the side level: the
                             // ratio stays near 2 and no band sound ever starts (kept as tuned).
                             // At the edges a neighbouring bin falls outside one of the sums.
                             ToneCase{40, false, 1.4f, 1.45f}, ToneCase{41, false, 1.99f, 2.01f},
                             ToneCase{50, false, 1.99f, 2.01f}, ToneCase{63.5, false, 1.99f, 2.01f},
                             ToneCase{75, false, 1.99f, 2.01f}, ToneCase{76, false, 2.35f, 2.45f},
                             // Beyond the mirror's reach the band stands alone.
                             ToneCase{80, true, 1e3f, 1e12f}, ToneCase{90, true, 1e3f, 1e12f},
                             ToneCase{98, true, 1e3f, 1e12f},
                             // Outside the band.
                             ToneCase{20, false, 0.0f, 1e-3f}),
                         tone_name);

/* A run-logic step: the frame's ratio, band and side level, and the flags
 * and run length after it. */
struct RunStep {
    float q, band, side;
    int32_t flags;
    int32_t run;
};

struct RunCase {
    const char* name;
    std::vector<RunStep> steps;
};

std::vector<RunStep> qualifying(int n, float side = 1.0f) {
    std::vector<RunStep> s;
    for (int i = 1; i <= n; ++i)
        s.push_back({6.0f, 6.0f, side, i == 20 ? NOISE_BAND_START : 0, i});
    return s;
}

std::vector<RunStep> operator+(std::vector<RunStep> a, const std::vector<RunStep>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class NoiseRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(NoiseRun, Steps) {
    Detector det;
    const RunCase& c = GetParam();
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const RunStep& s = c.steps[i];
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(noise_run_update(det.d, s.q, s.band, s.side), s.flags);
        EXPECT_EQ(det.d->run_length, s.run);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoiseRun,
    ::testing::Values(
        RunCase{"NineteenThenADropReportNothing",
                qualifying(19) + std::vector<RunStep>{{1.9f, 1, 1, 0, 0}}},
        RunCase{"TwentyStart", qualifying(20)},
        RunCase{"BelowTheHoldRightAfterTheStartEndsAtOnce",
                // B is far above the saved level, yet the saved-level test
                // is not made at the 21st frame.
                qualifying(20) + std::vector<RunStep>{{1.9f, 100, 1, NOISE_BAND_END, 0}}},
        RunCase{"HoldLevelKeepsARunGoing",
                std::vector<RunStep>{{5.0f, 5, 1, 0, 1}, {2.0f, 2, 1, 0, 2}, {1.99f, 2, 1, 0, 0}}},
        RunCase{"HoldLevelNeedsARun", std::vector<RunStep>{{4.9f, 5, 1, 0, 0}}},
        RunCase{"EstablishedSoundHeldByItsSavedLevel",
                // Saved level 0.5 (the side level at the 20th frame); from
                // the 22nd frame on a ratio below 2 still extends while
                // B / saved >= 1.
                qualifying(20, 0.5f) + std::vector<RunStep>{{3.0f, 3, 1, 0, 21},
                                                            {1.0f, 0.5f, 9, 0, 22},
                                                            {0.1f, 0.6f, 9, 0, 23},
                                                            {0.1f, 0.49f, 9, NOISE_BAND_END, 0},
                                                            {0.1f, 0.49f, 9, 0, 0}}},
        RunCase{"RestartAfterAnEnd", qualifying(20) +
                                         std::vector<RunStep>{{0, 0, 1, NOISE_BAND_END, 0}} +
                                         qualifying(20)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoiseStaging, HundredFrameCallsAnalyseOnTheSixth) {
    Detector det;
    const std::vector<float> x = noise_tone(90, 0.5, 100 * 11);
    std::vector<float> out(100, -1.0f);
    for (int call = 1; call <= 11; ++call) {
        SCOPED_TRACE(call);
        const float* in = x.data() + 100 * (call - 1);
        EXPECT_EQ(noise_cubeb_process(nullptr, det.d, in, out.data(), 100), 100);
        EXPECT_EQ(memcmp(out.data(), in, sizeof(float) * 100), 0);
        const int analysed_blocks = call * 100 / NOISE_BLOCK;
        EXPECT_EQ(det.d->template_counter, uint32_t(4 * analysed_blocks));
        EXPECT_EQ(det.d->staging_fill, call * 100 % NOISE_BLOCK);
        if (call == 6) { // the first block analysed is the first 512 samples
            EXPECT_EQ(det.d->staging_fill, 88);
            EXPECT_EQ(memcmp(det.d->history + NOISE_BLOCK, x.data(), sizeof(float) * 512), 0);
        }
    }
}

TEST(NoiseStaging, OddInputs) {
    Detector det;
    const std::vector<float> x = noise_tone(90, 0.5, 300);
    std::vector<float> out(300, -1.0f);

    // Null output: analysed all the same.
    EXPECT_EQ(noise_cubeb_process(nullptr, det.d, x.data(), nullptr, 300), 300);
    EXPECT_EQ(det.d->staging_fill, 300);

    // Null input (an output-only stream): silence out, nothing analysed.
    EXPECT_EQ(noise_cubeb_process(nullptr, det.d, nullptr, out.data(), 300), 300);
    EXPECT_EQ(out, std::vector<float>(300, 0.0f));
    EXPECT_EQ(det.d->staging_fill, 300);

    // No frames: nothing at all.
    std::fill(out.begin(), out.end(), -1.0f);
    EXPECT_EQ(noise_cubeb_process(nullptr, det.d, x.data(), out.data(), 0), 0);
    EXPECT_EQ(noise_cubeb_process(nullptr, det.d, x.data(), out.data(), -5), -5);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(det.d->staging_fill, 300);

    // No detector: the samples are only copied.
    EXPECT_EQ(noise_cubeb_process(nullptr, nullptr, x.data(), out.data(), 300), 300);
    EXPECT_EQ(out, x);

    // noise_process reads its own block and leaves the staged samples.
    EXPECT_EQ(noise_process(det.d, noise_tone(90, 0.5, 512).data()), 0);
    EXPECT_EQ(det.d->staging_fill, 300);
    EXPECT_EQ(det.d->template_counter, 4u);

    EXPECT_EQ(noise_process(nullptr, x.data()), 0);
    EXPECT_EQ(noise_process(det.d, nullptr), 0);
    EXPECT_EQ(det.d->template_counter, 4u);
    noise_free(nullptr);
}

/* S[k] of a windowed sinusoid against a double-precision DFT, with the
 * upper half of the spectrum mirroring bins 127..1. */
TEST(NoiseSpectrum, PowerMatchesADoubleDft) {
    Detector det;
    const std::vector<float> x = noise_tone(20.3, 0.7, 512, 0, 1.1);
    noise_frame_power(det.d, x.data());
    std::vector<double> ref(NOISE_BINS);
    double peak = 0;
    for (int k = 0; k < NOISE_BINS; ++k) {
        const int bin = k < 128 ? k : k == 128 ? 256 : 256 - k;
        std::complex<double> sum = 0;
        for (int n = 0; n < 512; ++n) {
            const double w = 0.5 - 0.5 * cos(2 * M_PI * n / 511.0);
            sum += double(x[size_t(n)]) * w * std::polar(1.0, -2 * M_PI * bin * n / 512.0);
        }
        ref[size_t(k)] = std::norm(sum) / 131072.0;
        peak = std::max(peak, ref[size_t(k)]);
    }
    for (int k = 0; k < NOISE_BINS; ++k)
        EXPECT_NEAR(det.d->power[k], ref[size_t(k)], 1e-5 * peak) << "index " << k;
}

/* One bad sample poisons the smoothed spectrum for the frames that hold
 * it; the guard resets the smoothing and the detector works again. */
class NoiseBadSample : public ::testing::TestWithParam<float> {};

TEST_P(NoiseBadSample, ToneStartsOnceTheSampleHasLeftTheHistory) {
    Detector det;
    std::vector<float> x = noise_tone(90, 0.5, 512 * 10);
    x[100] = GetParam();
    const std::vector<int32_t> flags = block_flags(det.d, x);
    // Frames 1..4 (block 0) hold sample 100; frames 5..24 qualify, so the
    // band sound starts at frame 24, in block 5.
    EXPECT_EQ(first_with(flags, NOISE_BAND_START), 5);
    EXPECT_TRUE(std::isfinite(noise_band_levels(det.d->smoothed).b));
}

INSTANTIATE_TEST_SUITE_P(Values, NoiseBadSample,
                         ::testing::Values(std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::infinity(), 3e38f),
                         [](const auto& info) {
                             return std::string(std::isnan(info.param)   ? "NaN"
                                                : std::isinf(info.param) ? "Infinity"
                                                                         : "Huge");
                         });

TEST(NoiseCallback, NullCallbackReturnsTheSameFlags) {
    static std::vector<std::pair<NoiseDetector*, int32_t>> calls;
    calls.clear();
    Detector with([](NoiseDetector* d, int32_t flags) { calls.push_back({d, flags}); });
    Detector without;
    std::vector<float> x = noise_tone(90, 0.5, 512 * 12);
    x.resize(512 * 20, 0.0f);
    const std::vector<int32_t> a = block_flags(with.d, x);
    const std::vector<int32_t> b = block_flags(without.d, x);
    EXPECT_EQ(a, b);
    std::vector<std::pair<NoiseDetector*, int32_t>> want;
    for (int32_t f : a)
        if (f != 0) want.push_back({with.d, f});
    EXPECT_EQ(calls, want);
    EXPECT_EQ(count_with(a, NOISE_BAND_START), 1);
    EXPECT_EQ(count_with(a, NOISE_BAND_END), 1);
}

TEST(NoiseCallback, StreamCallbackGetsEachBlocksFlags) {
    static std::vector<int32_t> calls;
    calls.clear();
    Detector det([](NoiseDetector*, int32_t flags) { calls.push_back(flags); });
    const std::vector<float> x = noise_tone(90, 0.5, 512 * 8);
    for (size_t i = 0; i < x.size(); i += 256)
        noise_cubeb_process(nullptr, det.d, x.data() + i, nullptr, 256);
    EXPECT_EQ(calls, std::vector<int32_t>{NOISE_BAND_START});
}

/* A callback that frees its own detector, as a script does that stops
 * listening at the first noise. Through noise_process (call size 0) the
 * script makes no further call. Through noise_cubeb_process the test calls
 * as the audio library does: again with the same user pointer while a call
 * returns the frames it was given, no more once one returns fewer; then
 * `later` calls more, as Debian's ALSA backend makes to an input stream
 * whatever the return. The freeing call and every later one return 0
 * (noise_process: the block's flags), each stream call copies its input,
 * the callback is not called again, and nothing of the freed detector is
 * touched (the sanitizer build reports any touch, a leak too). The tone
 * starts its band sound in the fifth block, so the whole signal in one
 * call leaves seven blocks after the freeing one. */
struct FreeCase {
    const char* name;
    long step;
    int later;
};

void PrintTo(const FreeCase& c, std::ostream* os) {
    *os << c.name;
}

class NoiseFreedByItsCallback : public ::testing::TestWithParam<FreeCase> {};

std::vector<int32_t> freeing_flags;
bool freed_by_callback = false;

void free_own_detector(NoiseDetector* d, int32_t flags) {
    freeing_flags.push_back(flags);
    noise_free(d);
    freed_by_callback = true;
}

TEST_P(NoiseFreedByItsCallback, FeedingCallReturnsAndTouchesItNoMore) {
    freeing_flags.clear();
    freed_by_callback = false;
    NoiseDetector* d = noise_new(free_own_detector);
    ASSERT_NE(d, nullptr);
    const std::vector<float> x = noise_tone(90, 0.5, 512 * 12);
    const long step = GetParam().step;
    std::vector<float> out(x.size(), -1.0f);
    size_t at = 0;
    if (step == 0) {
        while (at < x.size() && !freed_by_callback) {
            const int32_t flags = noise_process(d, x.data() + at);
            EXPECT_EQ(flags, freed_by_callback ? NOISE_BAND_START : 0);
            at += NOISE_BLOCK;
        }
    } else {
        std::vector<long> returned, want;
        auto call = [&] {
            const long n = std::min(step, long(x.size() - at));
            returned.push_back(noise_cubeb_process(nullptr, d, x.data() + at, out.data() + at, n));
            want.push_back(freed_by_callback ? 0 : n);
            at += size_t(n);
            return returned.back() == n;
        };
        while (at < x.size() && call()) {
        }
        for (int i = 0; i < GetParam().later && at < x.size(); ++i)
            call();
        EXPECT_EQ(returned, want);
        EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + long(at)),
                  std::vector<float>(x.begin(), x.begin() + long(at)));
    }
    EXPECT_TRUE(freed_by_callback);
    EXPECT_EQ(freeing_flags, std::vector<int32_t>{NOISE_BAND_START});
}

INSTANTIATE_TEST_SUITE_P(Calls, NoiseFreedByItsCallback,
                         ::testing::Values(FreeCase{"Process", 0, 0}, FreeCase{"Stream441", 441, 0},
                                           FreeCase{"Stream700", 700, 0},
                                           FreeCase{"StreamAllInOneCall", 512 * 12, 0},
                                           FreeCase{"Stream441CalledOnRegardless", 441, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

/* A callback that feeds its own detector is refused like any overlapping
 * feeder: both calls return at once (the stream call still copying its
 * input), the callback is not entered again and the detector goes on as if
 * they had never been made. */
TEST(NoiseCallback, FeedingItsOwnDetectorIsRefused) {
    static int depth = 0;
    static std::vector<int32_t> nested;
    nested.clear();
    Detector feeding([](NoiseDetector* d, int32_t) {
        EXPECT_EQ(++depth, 1);
        const std::vector<float> loud = noise_pink(NOISE_BLOCK, 0.5, 7);
        std::vector<float> out(300, -1.0f);
        nested.push_back(noise_process(d, loud.data()));
        nested.push_back(int32_t(noise_cubeb_process(nullptr, d, loud.data(), out.data(), 300)));
        EXPECT_EQ(out, std::vector<float>(loud.begin(), loud.begin() + 300));
        --depth;
    });
    Detector plain;
    std::vector<float> x = noise_tone(90, 0.5, 512 * 12);
    x.resize(512 * 20, 0.0f);
    const std::vector<int32_t> flags = block_flags(feeding.d, x);
    EXPECT_EQ(flags, block_flags(plain.d, x));
    EXPECT_EQ(nested, (std::vector<int32_t>{0, 300, 0, 300}));
    EXPECT_EQ(feeding.d->staging_fill, 0);
    EXPECT_EQ(feeding.d->template_counter, plain.d->template_counter);
}

/* With every distance counted as a match, the counter alone decides: the
 * first report at the 16th analysed frame, then every 16th. */
TEST(NoisePattern, CounterSpacesReports) {
    Detector det;
    det.d->distance_limit = 2e7f; // above even the "nothing compared" distance
    const std::vector<int32_t> frames = frame_flags(det.d, std::vector<float>(128 * 63 + 512));
    ASSERT_EQ(frames.size(), 64u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i], (i + 1) % 16 == 0 ? NOISE_PATTERN : 0) << "frame " << i + 1;

    Detector blocks;
    blocks.d->distance_limit = 2e7f;
    const std::vector<int32_t> b = block_flags(blocks.d, std::vector<float>(512 * 8));
    EXPECT_EQ(b, (std::vector<int32_t>{0, 0, 0, NOISE_PATTERN, 0, 0, 0, NOISE_PATTERN}));
}

TEST(NoisePattern, BurstMatchesOtherSoundsDoNot) {
    const size_t length = 512 * 120;
    // The burst on the frame grid, well after the counter's first 16 frames.
    const std::vector<float> burst = noise_pattern_burst(length, 128.0 * 200 + 256);
    const std::vector<float> pink = noise_pink(length, 0.05, 7);
    const std::vector<float> buzz = noise_buzz(length, 0.5);
    const std::vector<float> floor = noise_pattern_burst(length, -1e6);
    struct Case {
        const char* name;
        const std::vector<float>* x;
        int patterns;
    } cases[] = {{"burst", &burst, 1},
                 {"pink noise", &pink, 0},
                 {"buzz", &buzz, 0},
                 {"noise floor", &floor, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Detector det;
        EXPECT_EQ(count_with(block_flags(det.d, *c.x), NOISE_PATTERN), c.patterns);
    }
}

TEST(NoisePattern, BurstMatchesOffTheFrameGrid) {
    Detector det;
    const std::vector<float> x = noise_pattern_burst(512 * 60, 128.0 * 100 + 256 + 50);
    EXPECT_EQ(count_with(block_flags(det.d, x), NOISE_PATTERN), 1);
}

TEST(NoiseMatch, DistanceOfOddWindows) {
    const NoiseTemplates& t = noise_templates();
    std::vector<float> w(NOISE_WINDOW, 0.0f);
    // Silence has no shape: nothing is compared.
    EXPECT_EQ(noise_match_distance(w.data(), t), 1e7f);
    w[5] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(noise_match_distance(w.data(), t), 1e7f);
    w[5] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(noise_match_distance(w.data(), t), 1e7f);
    // A scaled copy of a template is at distance 0 from it.
    for (int i = 0; i < NOISE_WINDOW; ++i)
        w[size_t(i)] = t.t[2][i] * 3.0f;
    EXPECT_NEAR(noise_match_distance(w.data(), t), 0.0f, 1e-4f);

    // A detector fed silence keeps counting frames.
    Detector det;
    block_flags(det.d, std::vector<float>(512 * 3, 0.0f));
    EXPECT_EQ(det.d->template_counter, 12u);
}

struct TemplateCase {
    int t, r, j;
    int stored; // index into the stored pattern, or -1 for a masked 0
};

TEST(NoiseTemplates, ShiftsAndTheModulo24Mask) {
    std::vector<float> stored(NOISE_PATTERN_VALUES);
    for (int i = 0; i < NOISE_PATTERN_VALUES; ++i)
        stored[size_t(i)] = float(i + 1);
    NoiseTemplates out;
    noise_build_templates(stored.data(), &out);
    const TemplateCase cases[] = {
        {2, 0, 0, 2},   // shift 0: row 0, column 2
        {0, 0, 0, 0},   // shift -2 reaches column 0
        {5, 0, 0, 5},   // shift +3
        {0, 0, 22, -1}, // k = 24: k mod 24 = 0, shifted below 0
        {1, 0, 22, -1}, // ... by -1 as well
        {2, 0, 22, 24}, // shift 0 keeps it
        {5, 0, 20, -1}, // k = 22: 22 + 3 > 24
        {4, 0, 20, 24}, // 22 + 2 = 24 is kept
        {2, 1, 0, 28},  // row 1, column 2 (rows are 26 wide)
        {0, 1, 20, -1}, // k = 48: mod 24 = 0, although column 22 of row 1
        {5, 39, 23, 2}, // k = 1039 + 3 wraps to the start
        {3, 16, 8, 26 * 16 + 11},
    };
    for (const TemplateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "t " << c.t << " r " << c.r << " j " << c.j);
        const float want = c.stored < 0 ? 0.0f : float(c.stored + 1) / 358.876f;
        EXPECT_EQ(out.t[c.t][24 * c.r + c.j], want);
    }
    // The process-wide table is this construction over the stored pattern.
    NoiseTemplates fresh;
    noise_build_templates(noise_stored_pattern, &fresh);
    EXPECT_EQ(memcmp(&fresh, &noise_templates(), sizeof fresh), 0);
}

TEST(NoiseStoredPattern, Invariants) {
    const float* p = noise_stored_pattern;
    const float row16[26] = {0.3467f,   1.046f,     0.9339f,   0.3149f,   0.7072f,   1.544f,
                             0.39f,     4.877f,     1.031f,    61.93f,    358.876f,  290.9f,
                             29.74f,    1.401f,     0.02764f,  0.009709f, 0.002093f, 0.001397f,
                             0.001361f, 0.0002205f, 0.002328f, 0.001943f, 0.001798f, 0.003037f,
                             0.003759f, 0.09533f};
    int max_at = 0;
    float min = p[0];
    double total = 0, inside = 0;
    for (int i = 0; i < NOISE_PATTERN_VALUES; ++i) {
        EXPECT_GT(p[i], 0.0f) << "index " << i;
        if (p[i] > p[max_at]) max_at = i;
        min = std::min(min, p[i]);
        total += p[i];
        const int r = i / 26, c = i % 26;
        if (r >= 12 && r <= 22 && c >= 6 && c <= 12) inside += p[i];
    }
    EXPECT_EQ(max_at, 16 * 26 + 10);
    EXPECT_EQ(p[max_at], 358.876f);
    for (int c = 0; c < 26; ++c)
        EXPECT_NEAR(p[16 * 26 + c], row16[c], 5e-4 * row16[c]) << "column " << c;
    EXPECT_GT(inside / total, 0.99);
    EXPECT_GT(min, 7.5e-7f / 2);
    EXPECT_LT(min, 7.5e-7f * 2);
}

} // namespace
