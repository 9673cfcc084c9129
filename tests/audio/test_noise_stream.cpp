// A real capture stream whose detector's callback frees the detector at the
// first noise, as a script does that stops listening then: the stream's
// data callback hands every call to noise_cubeb_process unchanged and
// notes what it returns. The freeing call returns 0, fewer than the frames
// it was given. By the audio library's contract that data callback is then
// called no more, but its ALSA backend (the one in use here, ALSA's file
// device playing a tone as the microphone) goes on calling an input stream
// all the same: those calls return 0 too, and under the sanitizer build any
// touch of the freed detector ends the test with a report.
#include <gtest/gtest.h>

#include <cubeb/cubeb.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "alsa_file_home.h"
#include "noise_api.h"
#include "noise_signals.h"

namespace {

// Calls the library makes after the freeing one before the test ends (when
// the stream does not stop by itself first).
constexpr size_t kLaterCalls = 20;

struct StreamLog {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<int32_t> freeing_flags; // one entry per call of the freeing callback
    long freeing_return = -1;           // what the freeing call returned
    std::vector<long> later_returns;    // what each call after it returned
    bool stream_ended = false;          // stopped, drained or failed after the free
};
StreamLog stream_log;
bool freed_in_this_call = false; // the stream's thread only

void free_at_first_noise(NoiseDetector* d, int32_t flags) {
    noise_free(d);
    freed_in_this_call = true;
    std::lock_guard<std::mutex> lock(stream_log.mutex);
    stream_log.freeing_flags.push_back(flags);
}

long data_callback(cubeb_stream* stream, void* user, const void* input, void* output, long frames) {
    const long r = noise_cubeb_process(stream, user, input, output, frames);
    std::lock_guard<std::mutex> lock(stream_log.mutex);
    if (freed_in_this_call) {
        freed_in_this_call = false;
        stream_log.freeing_return = r;
    } else if (stream_log.freeing_return >= 0) {
        stream_log.later_returns.push_back(r);
    }
    stream_log.cond.notify_all();
    return r;
}

void state_callback(cubeb_stream*, void*, cubeb_state state) {
    std::lock_guard<std::mutex> lock(stream_log.mutex);
    if (state != CUBEB_STATE_STARTED && stream_log.freeing_return >= 0)
        stream_log.stream_ended = true;
    stream_log.cond.notify_all();
}

TEST(NoiseStream, CaptureStreamIsNotFedItsFreedDetector) {
    const AlsaFileHome microphone("noise", noise_tone(90, 0.5, 48000));

    NoiseDetector* d = noise_new(free_at_first_noise);
    ASSERT_NE(d, nullptr);
    cubeb* ctx = nullptr;
    ASSERT_EQ(cubeb_init(&ctx, "ormix-test", "alsa"), CUBEB_OK);
    cubeb_stream_params in = mono_float_input(48000);
    cubeb_stream* stream = nullptr;
    ASSERT_EQ(cubeb_stream_init(ctx, &stream, "noise", nullptr, &in, nullptr, nullptr, 441,
                                data_callback, state_callback, d),
              CUBEB_OK);
    ASSERT_EQ(cubeb_stream_start(stream), CUBEB_OK);
    {
        std::unique_lock<std::mutex> lock(stream_log.mutex);
        stream_log.cond.wait_for(lock, std::chrono::seconds(60), [] {
            return stream_log.stream_ended || stream_log.later_returns.size() >= kLaterCalls;
        });
    }
    cubeb_stream_stop(stream);
    cubeb_stream_destroy(stream);
    cubeb_destroy(ctx);

    std::lock_guard<std::mutex> lock(stream_log.mutex);
    EXPECT_EQ(stream_log.freeing_flags, std::vector<int32_t>{NOISE_BAND_START});
    EXPECT_EQ(stream_log.freeing_return, 0);
    EXPECT_EQ(stream_log.later_returns, std::vector<long>(stream_log.later_returns.size(), 0));
}

} // namespace
