/* The FLAC encoders, checked by decoding their output with libFLAC's own
 * decoder: round trips at several counts, levels and channel layouts, the
 * 16-bit conversion, the result codes of bad input, and the failures of the
 * memory variant's two allocations. */
#include "flac_api.h"
#include "flac_decode.h"
#include "flac_encode.h"
#include "flac_sink.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Tests the FLAC encoders by decoding their output with libFLAC's decoder and comparing it with
// the samples that flac_sample_from_float gives. TempDir gives each test its own scratch folder,
// and the helpers make a deterministic chirp, read files back and wrap the memory variant.
// Parameterised suites run round trips over counts, channels and levels, and check that bad input
// returns its code before any file or out-value is touched. The other tests compare settings with
// libFLAC's own initialisation status, cover null arguments and unopenable or null paths, and use
// a size-limited FlacSink or a refusing allocator to make each allocation of the memory variant
// fail.
class TempDir {
  public:
    TempDir() {
        std::string templ = ::testing::TempDir() + "ormix_flac_XXXXXX";
        path_ = mkdtemp(templ.data()) ? templ : std::string();
    }
    ~TempDir() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    std::string file(const char* name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A successful stat shows the path exists; the refusal tests use it to show that no file was
// created.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A missing or unreadable file gives an empty vector.
std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

/* A chirp with a little deterministic noise, on the scale -0.9..0.9. */
std::vector<float> test_signal(uint64_t count) {
    std::vector<float> x(count);
    uint32_t seed = 12345;
    for (uint64_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double t = double(i) / 48000.0;
        // (seed >> 8) / 2^24 lies in [0, 1), so the noise stays within ±0.025; with the 0.85
        // chirp, every sample stays inside ±0.875.
        const double noise = (double(seed >> 8) / double(1u << 24) - 0.5) * 0.05;
        x[i] = float(0.85 * std::sin(2 * M_PI * (200 + 2000 * t) * t) + noise);
    }
    return x;
}

// The values the decoder must return: the library's own float-to-16-bit conversion applied to each
// input value.
std::vector<int32_t> converted(const std::vector<float>& x) {
    std::vector<int32_t> v;
    for (float f : x)
        v.push_back(flac_sample_from_float(f));
    return v;
}

/* Encodes with the memory variant; the stream, or empty on failure. */
std::vector<uint8_t> encode_buffer(const std::vector<float>& x, uint32_t channels, uint32_t level,
                                   int32_t* code) {
    // out starts null, so a failed call yields an empty vector and free is a no-op.
    uint8_t* out = nullptr;
    uint64_t len = 0;
    *code = flac_encode_buffer(&out, &len, 48000, channels, level, x.data(), x.size());
    std::vector<uint8_t> stream(out, out + len);
    free(out);
    return stream;
}

// count is the total of interleaved values, not frames: 1400 values in stereo are 700 frames.
struct RoundTrip {
    uint64_t count;
    uint32_t channels;
    uint32_t level;
};

// Lets googletest print a parameter readably in failure messages.
void PrintTo(const RoundTrip& p, std::ostream* os) {
    *os << p.count << " values, " << p.channels << " channels, level " << p.level;
}

class FlacRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(FlacRoundTrip, BothVariantsDecodeToTheConvertedSamples) {
    const RoundTrip p = GetParam();
    const std::vector<float> x = test_signal(p.count);
    TempDir dir;
    const std::string path = dir.file("out.flac");

    ASSERT_EQ(flac_encode_file(path.c_str(), 48000, p.channels, p.level, x.data(), x.size()), 0);
    int32_t code = -1;
    const std::vector<uint8_t> memory = encode_buffer(x, p.channels, p.level, &code);
    ASSERT_EQ(code, 0);

    const DecodedFlac from_file = flac_decode_file(path);
    const DecodedFlac from_memory = flac_decode_memory(memory.data(), memory.size());
    for (const DecodedFlac* d : {&from_file, &from_memory}) {
        ASSERT_TRUE(d->ok);
        EXPECT_EQ(d->channels, p.channels);
        EXPECT_EQ(d->sample_rate, 48000u);
        EXPECT_EQ(d->bits_per_sample, 16u);
        // Frames per channel, e.g. 3000 values over 3 channels is 1000.
        EXPECT_EQ(d->total_samples, p.count / p.channels);
        EXPECT_EQ(d->values, converted(x));
    }
    // Only the file variant can go back and sign the stream (libFLAC 1.4 on
    // a write-only stream leaves the MD5 signature zero).
    EXPECT_TRUE(from_file.has_md5);
    // The memory variant cannot seek back to fill the signature, so it reports none.
    EXPECT_FALSE(from_memory.has_md5);
    // The audio frames are the same bytes; only the metadata differs.
    EXPECT_EQ(flac_audio_frames(read_bytes(path)), flac_audio_frames(memory));
}

// Counts 0 (a complete stream with no audio frames), 6 (less than a block)
// and 1000 (two blocks: 512 + 488) at levels 0, 5 and 8; then several
// libFLAC frames, and interleaved layouts whose blocks hold whole frames
// (stereo: 256 frames; three channels: 170 frames, 510 values).
INSTANTIATE_TEST_SUITE_P(CountsLevelsChannels, FlacRoundTrip,
                         ::testing::Values(RoundTrip{0, 1, 0}, RoundTrip{0, 1, 5},
                                           RoundTrip{0, 1, 8}, RoundTrip{6, 1, 0},
                                           RoundTrip{6, 1, 5}, RoundTrip{6, 1, 8},
                                           RoundTrip{1000, 1, 0}, RoundTrip{1000, 1, 5},
                                           RoundTrip{1000, 1, 8}, RoundTrip{20000, 1, 8},
                                           RoundTrip{1400, 2, 5}, RoundTrip{3000, 3, 5},
                                           RoundTrip{64, 8, 0}),
                         [](const auto& info) {
                             // Builds names such as Count1000Channels1Level5; googletest requires
                             // names that are unique within the suite.
                             const RoundTrip& p = info.param;
                             return "Count" + std::to_string(p.count) + "Channels" +
                                    std::to_string(p.channels) + "Level" + std::to_string(p.level);
                         });

TEST(FlacConversion, ValuesOnTheSixteenBitScale) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> x = {1.0f,  -1.0f, 0.5f,         -0.00001f,    2.0f,
                                  -3.0f, nan,   inf,          -inf,         0.99999994f,
                                  0.0f,  -0.5f, 1.0f / 32768, -1.5f / 32768};
    // The ends are asymmetric: 1.0 gives 32767 but -1.0 gives -32768. Out-of-range values, both
    // infinities and NaN land on the ends, and -0.00001 rounds to 0.
    const std::vector<int32_t> want = {32767, -32768, 16384, 0, 32767,  -32768, -32768,
                                       32767, -32768, 32767, 0, -16384, 1,      -1};
    EXPECT_EQ(converted(x), want);

    int32_t code = -1;
    const std::vector<uint8_t> stream = encode_buffer(x, 1, 5, &code);
    ASSERT_EQ(code, 0);
    // The converted values survive an encode and decode unchanged.
    EXPECT_EQ(flac_decode_memory(stream.data(), stream.size()).values, want);
}

// code is the result both variants must return for this input.
struct BadInput {
    const char* name;
    uint32_t rate;
    uint32_t channels;
    uint64_t count;
    bool null_samples;
    int32_t code;
};

void PrintTo(const BadInput& p, std::ostream* os) {
    *os << p.name;
}

class FlacBadInput : public ::testing::TestWithParam<BadInput> {};

/* Every refusal happens before the path is opened: a recording already
 * there stays byte for byte, and where there was none, none appears. */
TEST_P(FlacBadInput, BothVariantsReturnTheCodeAndTouchNothing) {
    const BadInput p = GetParam();
    // One value more than count, so the buffer is never empty when samples are wanted non-null.
    const std::vector<float> x(p.count + 1, 0.25f);
    const float* samples = p.null_samples ? nullptr : x.data();
    TempDir dir;
    const std::string fresh = dir.file("fresh.flac");
    const std::string kept = dir.file("kept.flac");
    const std::vector<float> recording = test_signal(3000);
    // A valid recording is written first so that a refused overwrite can be compared byte for
    // byte.
    ASSERT_EQ(flac_encode_file(kept.c_str(), 48000, 1, 5, recording.data(), recording.size()), 0);
    const std::vector<uint8_t> before = read_bytes(kept);

    EXPECT_EQ(flac_encode_file(fresh.c_str(), p.rate, p.channels, 5, samples, p.count), p.code);
    EXPECT_FALSE(exists(fresh));
    EXPECT_EQ(flac_encode_file(kept.c_str(), p.rate, p.channels, 5, samples, p.count), p.code);
    EXPECT_EQ(read_bytes(kept), before);

    // Sentinel out-values that a started encoder would overwrite.
    uint8_t sentinel = 0;
    uint8_t* out = &sentinel;
    uint64_t len = 77;
    EXPECT_EQ(flac_encode_buffer(&out, &len, p.rate, p.channels, 5, samples, p.count), p.code);
    EXPECT_EQ(out, &sentinel); // the encoder never started: out-values untouched
    EXPECT_EQ(len, 77u);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FlacBadInput,
    ::testing::Values(BadInput{"RateZero", 0, 1, 10, false, 6},
                      BadInput{"RateAboveTheFormat", 1048576, 1, 10, false, 6},
                      BadInput{"RateTwoMillion", 2000000, 1, 10, false, 6},
                      BadInput{"RateLargest", UINT32_MAX, 1, 10, false, 6},
                      BadInput{"RateOffTheTenHzGrid", 100001, 1, 10, false, 11},
                      BadInput{"RateJustPastSixteenBits", 65536, 1, 10, false, 11},
                      BadInput{"RateAboveTheSubset", 655360, 1, 10, false, 11},
                      BadInput{"RateTopOfTheFormat", 1048575, 2, 10, false, 11},
                      BadInput{"NineChannels", 48000, 9, 18, false, 4},
                      BadInput{"ZeroChannels", 48000, 0, 10, false, 4},
                      BadInput{"OddCountInStereo", 48000, 2, 7, false, 4},
                      BadInput{"NullSamples", 48000, 1, 10, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

/* The refusals are libFLAC's own: over a spread of rates, channel counts
 * and levels, each setting gives the status libFLAC's initialisation gives
 * it on this machine (asked with a stream that writes nowhere), and what
 * libFLAC accepts encodes. */
TEST(FlacSettings, RefusedExactlyAsLibFlacRefusesThem) {
    // Rates chosen on both sides of the boundaries the refusal cases probe: the 16-bit limit, the
    // ten-hertz grid and the format's top rate.
    const uint32_t rates[] = {0,      1,      8000,   44100,   48000,   48001,   65535,
                              65536,  65540,  96000,  100001,  192000,  655350,  655351,
                              655360, 700000, 999999, 1000000, 1048575, 1048576, UINT32_MAX};
    // The write callback accepts and drops every byte; only the initialisation status is wanted.
    const auto discard = [](const FLAC__StreamEncoder*, const FLAC__byte*, size_t, uint32_t,
                            uint32_t, void*) { return FLAC__STREAM_ENCODER_WRITE_STATUS_OK; };
    for (uint32_t level : {0u, 2u, 3u, 5u, 8u, 9u}) {
        for (uint32_t channels : {1u, 2u, 8u, 9u}) {
            for (uint32_t rate : rates) {
                FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
                ASSERT_NE(e, nullptr);
                FLAC__stream_encoder_set_sample_rate(e, rate);
                FLAC__stream_encoder_set_channels(e, channels);
                FLAC__stream_encoder_set_bits_per_sample(e, 16);
                FLAC__stream_encoder_set_compression_level(e, level);
                const int32_t libflac = FLAC__stream_encoder_init_stream(e, discard, nullptr,
                                                                         nullptr, nullptr, nullptr);
                // The encoder is deleted straight after initialisation; the status is all that is
                // compared.
                FLAC__stream_encoder_delete(e);

                uint8_t* out = nullptr;
                uint64_t len = 0;
                // No samples and a count of 0, so only the rate, channels and level decide the
                // result; out is freed whether or not a stream was made.
                EXPECT_EQ(flac_encode_buffer(&out, &len, rate, channels, level, nullptr, 0),
                          libflac)
                    << rate << " Hz, " << channels << " channels, level " << level;
                free(out);
            }
        }
    }
}

TEST(FlacNullArguments, ReturnOneWithoutStarting) {
    const float x[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    uint8_t* out = nullptr;
    uint64_t len = 0;
    // A null out or length pointer returns 1, and the other out-value stays as it was.
    EXPECT_EQ(flac_encode_buffer(nullptr, &len, 48000, 1, 5, x, 4), 1);
    EXPECT_EQ(flac_encode_buffer(&out, nullptr, 48000, 1, 5, x, 4), 1);
    EXPECT_EQ(out, nullptr);
    // Null samples are fine when there is nothing to read.
    EXPECT_EQ(flac_encode_buffer(&out, &len, 48000, 1, 5, nullptr, 0), 0);
    // Even an empty input gives a complete stream, so a buffer is returned.
    EXPECT_NE(out, nullptr);
    free(out);
}

TEST(FlacFile, UnopenablePathGivesAnErrorAndNoFile) {
    TempDir dir;
    // Two directory levels that do not exist; the encoder must not create them.
    const std::string path = dir.file("missing/dir/out.flac");
    const std::vector<float> x = test_signal(100);
    EXPECT_NE(flac_encode_file(path.c_str(), 48000, 1, 5, x.data(), x.size()), 0);
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(exists(dir.file("missing")));
}

// A child process writes with its standard output sent into a pipe, so any byte written on a null
// path would be seen.
TEST(FlacFile, NullPathWritesNothingToStandardOutput) {
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(pipefd[1], STDOUT_FILENO);
        close(pipefd[0]);
        close(pipefd[1]);
        const float x[64] = {0.5f};
        const int32_t code = flac_encode_file(nullptr, 48000, 1, 5, x, 64);
        // _exit skips stdio flushing, so stdout is flushed by hand before the child ends.
        fflush(stdout);
        _exit(code);
    }
    // The parent closes its write end; without this, read would never see end of file and the loop
    // below would block.
    close(pipefd[1]);
    std::string written;
    char buf[256];
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;)
        written.append(buf, size_t(n));
    close(pipefd[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(written, "");
}

/* A sink that may hold at most `limit` bytes fails cleanly wherever the
 * limit falls: before the stream starts (the encoder cannot initialise,
 * out-values untouched) or later (client error 5, out-values cleared). */
TEST(FlacSinkGrowth, EveryLimitGivesSuccessOrACleanError) {
    const std::vector<float> x = test_signal(20000);
    int32_t code = -1;
    // The size of the unlimited stream; the limits below are set from it.
    const size_t full = encode_buffer(x, 1, 5, &code).size();
    ASSERT_EQ(code, 0);

    bool saw_client_error = false;
    for (size_t limit :
         {size_t(0), size_t(4), size_t(42), size_t(100), size_t(2000), full / 2, full - 1, full}) {
        SCOPED_TRACE(limit);
        // limit caps how many bytes the sink may hold; growth past it fails.
        FlacSink sink;
        sink.limit = limit;
        uint8_t sentinel = 0;
        uint8_t* out = &sentinel;
        uint64_t len = 77;
        code = flac_encode_to_sink(&sink, realloc, &out, &len, 48000, 1, 5, x.data(), x.size());
        // The limit fits the stream, so it must succeed with the full length.
        if (limit >= full) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(len, full);
            free(out);
        } else if (code == FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR) {
            EXPECT_EQ(out, &sentinel);
            EXPECT_EQ(len, 77u);
        } else {
            // The limit fell after the stream started: client error, and both out-values cleared.
            EXPECT_EQ(code, FLAC__STREAM_ENCODER_CLIENT_ERROR);
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(len, 0u);
            saw_client_error = true;
        }
        // Whatever the outcome, the sink never held or reserved more than its limit.
        EXPECT_LE(sink.size, limit);
        EXPECT_LE(sink.capacity, limit);
    }
    // At least one limit must fall after initialisation, or the client-error path went untested.
    EXPECT_TRUE(saw_client_error);
}

TEST(FlacResultBuffer, AllocationFailureGivesEightAndClearsTheOutValues) {
    const std::vector<float> x = test_signal(1000);
    FlacSink sink;
    uint8_t sentinel = 0;
    uint8_t* out = &sentinel;
    uint64_t len = 77;
    // Every allocation through the passed function fails. Unlike an initialisation failure, both
    // out-values are cleared.
    auto refuse = [](void*, size_t) -> void* { return nullptr; };
    EXPECT_EQ(flac_encode_to_sink(&sink, refuse, &out, &len, 48000, 1, 5, x.data(), x.size()),
              FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(len, 0u);
}

} // namespace
