// End to end as the scripts do it: the detector and the audio library are
// both reached through libormix by name, a real capture stream is opened
// (ALSA's file device in a temporary HOME plays the spoken phrase as the
// microphone), om_vad_cubeb_process is its data callback, and the
// utterance arrives on the detector's delivery thread. A script that stops
// listening at its first utterance stops the stream and frees the detector
// from that callback.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "alsa_file_home.h"
#include "vad_api.h"
#include "vad_wav.h"

using namespace vad_test;

namespace {

template <typename F> F find(void* lib, const char* name) {
    return reinterpret_cast<F>(dlsym(lib, name));
}

// The calls a script makes, looked up by name in libormix.
struct Ormix {
    void* lib = dlopen(ORMIX_PROGRAM_DIR "/libormix.so", RTLD_NOW | RTLD_LOCAL);
    decltype(&om_vad_new) vad_new = find<decltype(&om_vad_new)>(lib, "om_vad_new");
    decltype(&om_vad_free) vad_free = find<decltype(&om_vad_free)>(lib, "om_vad_free");
    cubeb_data_callback process = find<cubeb_data_callback>(lib, "om_vad_cubeb_process");
    decltype(&cubeb_init) init = find<decltype(&cubeb_init)>(lib, "cubeb_init");
    decltype(&cubeb_stream_init) stream_init =
        find<decltype(&cubeb_stream_init)>(lib, "cubeb_stream_init");
    decltype(&cubeb_stream_start) start =
        find<decltype(&cubeb_stream_start)>(lib, "cubeb_stream_start");
    decltype(&cubeb_stream_stop) stop =
        find<decltype(&cubeb_stream_stop)>(lib, "cubeb_stream_stop");
    decltype(&cubeb_stream_destroy) stream_destroy =
        find<decltype(&cubeb_stream_destroy)>(lib, "cubeb_stream_destroy");
    decltype(&cubeb_destroy) destroy = find<decltype(&cubeb_destroy)>(lib, "cubeb_destroy");

    bool complete() const {
        return vad_new && vad_free && process && init && stream_init && start && stop &&
               stream_destroy && destroy;
    }
    Ormix() = default;
    ~Ormix() {
        if (lib) dlclose(lib);
    }
    Ormix(const Ormix&) = delete;
    Ormix& operator=(const Ormix&) = delete;
};

// The settings the detector's tests use on spoken phrases, at 16 kHz.
om_vad_config phrase_config() {
    om_vad_config cfg{};
    cfg.sample_rate = 16000;
    cfg.mode = 2;
    cfg.preroll = 0.3;
    cfg.silence = 0.5;
    cfg.min_voice = 0.1;
    cfg.cooldown = 0.3;
    cfg.threshold = 0.5;
    return cfg;
}

// A 16 kHz mono float capture stream on the default device, fed to `vad`.
cubeb_stream* open_capture(const Ormix& ormix, cubeb* ctx, Vad* vad) {
    cubeb_stream_params in = mono_float_input(16000);
    cubeb_stream* stream = nullptr;
    EXPECT_EQ(ormix.stream_init(
                  ctx, &stream, "vad", nullptr, &in, nullptr, nullptr, 160, ormix.process,
                  [](cubeb_stream*, void*, cubeb_state) {}, vad),
              CUBEB_OK);
    return stream;
}

struct Heard {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<int64_t> counts;
    std::thread::id thread;
};
Heard heard;

void on_utterance(Vad*, const float*, int64_t count) {
    std::lock_guard<std::mutex> lock(heard.mutex);
    heard.counts.push_back(count);
    heard.thread = std::this_thread::get_id();
    heard.cond.notify_all();
}

TEST(VadStream, CaptureStreamThroughLibormixDeliversTheUtterance) {
    const std::string infile = fixture("phrase_16000.f32");
    ASSERT_TRUE(std::filesystem::exists(infile)) << "fixture missing: run through ctest";
    const AlsaFileHome microphone("vad", infile);
    const Ormix ormix;
    ASSERT_TRUE(ormix.complete()) << dlerror();
    // The detector's internals stay inside.
    EXPECT_EQ(dlsym(ormix.lib, "fvad_new"), nullptr);
    EXPECT_EQ(dlsym(ormix.lib, "WebRtcVad_Process"), nullptr);

    const om_vad_config cfg = phrase_config();
    Vad* vad = nullptr;
    ASSERT_EQ(ormix.vad_new(&vad, &cfg, &on_utterance), 0);
    cubeb* ctx = nullptr;
    ASSERT_EQ(ormix.init(&ctx, "ormix-test", "alsa"), CUBEB_OK);
    cubeb_stream* stream = open_capture(ormix, ctx, vad);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(ormix.start(stream), CUBEB_OK);
    {
        std::unique_lock<std::mutex> lock(heard.mutex);
        heard.cond.wait_for(lock, std::chrono::seconds(30), [] { return !heard.counts.empty(); });
    }
    ormix.stop(stream);
    ormix.stream_destroy(stream);
    ormix.destroy(ctx);
    ormix.vad_free(vad);

    std::lock_guard<std::mutex> lock(heard.mutex);
    ASSERT_GE(heard.counts.size(), 1u);
    // The phrase lasts about 4 s: the first utterance holds most of it, in
    // whole 480-sample frames.
    EXPECT_EQ(heard.counts[0] % 480, 0);
    EXPECT_GT(heard.counts[0], 16000 * 2);
    EXPECT_NE(heard.thread, std::this_thread::get_id());
}

// The utterance callback stops the stream (it runs on the delivery thread,
// not in the stream's data callback, so it may) and frees its detector, in
// either order: the detector goes once the callback has returned, and the
// stream has stopped by then (cubeb_stream_stop returns once no data
// callback is under way). Under the sanitizer build a stream call that
// reached the freed detector would end the test with a report.
struct StopOrder {
    const char* name;
    bool free_first;
};

void PrintTo(const StopOrder& o, std::ostream* os) {
    *os << o.name;
}

struct Listener {
    std::mutex mutex;
    std::condition_variable cond;
    const Ormix* ormix = nullptr;
    cubeb_stream* stream = nullptr;
    bool free_first = false;
    int utterances = 0;
    bool done = false; // the first utterance has stopped the stream
    int stop_result = CUBEB_ERROR;
};
Listener listener;

void stop_at_first_utterance(Vad* vad, const float*, int64_t) {
    std::unique_lock<std::mutex> lock(listener.mutex);
    if (++listener.utterances > 1) return;
    if (listener.free_first) listener.ormix->vad_free(vad);
    listener.stop_result = listener.ormix->stop(listener.stream);
    if (!listener.free_first) listener.ormix->vad_free(vad);
    listener.done = true;
    listener.cond.notify_all();
}

class VadStreamStopped : public ::testing::TestWithParam<StopOrder> {};

TEST_P(VadStreamStopped, ByItsUtteranceCallbackThatFreesTheDetector) {
    const std::string infile = fixture("phrase_16000.f32");
    ASSERT_TRUE(std::filesystem::exists(infile)) << "fixture missing: run through ctest";
    const AlsaFileHome microphone("vad-stop", infile);
    const Ormix ormix;
    ASSERT_TRUE(ormix.complete()) << dlerror();

    const om_vad_config cfg = phrase_config();
    Vad* vad = nullptr;
    ASSERT_EQ(ormix.vad_new(&vad, &cfg, &stop_at_first_utterance), 0);
    cubeb* ctx = nullptr;
    ASSERT_EQ(ormix.init(&ctx, "ormix-test", "alsa"), CUBEB_OK);
    cubeb_stream* stream = open_capture(ormix, ctx, vad);
    ASSERT_NE(stream, nullptr);
    {
        std::lock_guard<std::mutex> lock(listener.mutex);
        listener.ormix = &ormix;
        listener.stream = stream;
        listener.free_first = GetParam().free_first;
        listener.utterances = 0;
        listener.done = false;
    }
    ASSERT_EQ(ormix.start(stream), CUBEB_OK);
    bool stopped;
    {
        std::unique_lock<std::mutex> lock(listener.mutex);
        stopped =
            listener.cond.wait_for(lock, std::chrono::seconds(30), [] { return listener.done; });
    }
    if (!stopped) {
        ormix.stop(stream);
        ormix.vad_free(vad);
    }
    ormix.stream_destroy(stream);
    ormix.destroy(ctx);

    std::lock_guard<std::mutex> lock(listener.mutex);
    EXPECT_EQ(listener.utterances, 1);
    EXPECT_EQ(listener.stop_result, CUBEB_OK);
}

INSTANTIATE_TEST_SUITE_P(Orders, VadStreamStopped,
                         ::testing::Values(StopOrder{"StopThenFree", false},
                                           StopOrder{"FreeThenStop", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
