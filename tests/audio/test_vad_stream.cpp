// End to end as the scripts do it: the detector and the audio library are
// both reached through libormix by name, a real capture stream is opened
// (ALSA's file device in a temporary HOME plays the spoken phrase as the
// microphone), om_vad_cubeb_process is its data callback, and the
// utterance arrives on the detector's delivery thread.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "vad_api.h"
#include "vad_wav.h"

using namespace vad_test;

namespace {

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

template <typename F> F find(void* lib, const char* name) {
    return reinterpret_cast<F>(dlsym(lib, name));
}

TEST(VadStream, CaptureStreamThroughLibormixDeliversTheUtterance) {
    namespace fs = std::filesystem;
    const std::string infile = fixture("phrase_16000.f32");
    ASSERT_TRUE(fs::exists(infile)) << "fixture missing: run through ctest";
    const fs::path home =
        fs::temp_directory_path() / ("ormix-vad-home-" + std::to_string(getpid()));
    fs::create_directories(home);
    std::ofstream(home / ".asoundrc") << "pcm.!default {\n"
                                         "  type file\n"
                                         "  slave.pcm \"null\"\n"
                                         "  file \"/dev/null\"\n"
                                         "  infile \""
                                      << infile
                                      << "\"\n"
                                         "  format \"raw\"\n"
                                         "}\n";
    setenv("HOME", home.c_str(), 1);

    void* lib = dlopen(ORMIX_PROGRAM_DIR "/libormix.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto vad_new = find<decltype(&om_vad_new)>(lib, "om_vad_new");
    auto vad_free = find<decltype(&om_vad_free)>(lib, "om_vad_free");
    auto process = find<cubeb_data_callback>(lib, "om_vad_cubeb_process");
    auto init = find<decltype(&cubeb_init)>(lib, "cubeb_init");
    auto stream_init = find<decltype(&cubeb_stream_init)>(lib, "cubeb_stream_init");
    auto start = find<decltype(&cubeb_stream_start)>(lib, "cubeb_stream_start");
    auto stop = find<decltype(&cubeb_stream_stop)>(lib, "cubeb_stream_stop");
    auto stream_destroy = find<decltype(&cubeb_stream_destroy)>(lib, "cubeb_stream_destroy");
    auto destroy = find<decltype(&cubeb_destroy)>(lib, "cubeb_destroy");
    ASSERT_TRUE(vad_new && vad_free && process && init && stream_init && start && stop &&
                stream_destroy && destroy);
    // The detector's internals stay inside.
    EXPECT_EQ(dlsym(lib, "fvad_new"), nullptr);
    EXPECT_EQ(dlsym(lib, "WebRtcVad_Process"), nullptr);

    om_vad_config cfg{};
    cfg.sample_rate = 16000;
    cfg.mode = 2;
    cfg.preroll = 0.3;
    cfg.silence = 0.5;
    cfg.min_voice = 0.1;
    cfg.cooldown = 0.3;
    cfg.threshold = 0.5;
    Vad* vad = nullptr;
    ASSERT_EQ(vad_new(&vad, &cfg, &on_utterance), 0);

    cubeb* ctx = nullptr;
    ASSERT_EQ(init(&ctx, "ormix-test", "alsa"), CUBEB_OK);
    cubeb_stream_params in{};
    in.format = CUBEB_SAMPLE_FLOAT32NE;
    in.rate = 16000;
    in.channels = 1;
    in.layout = CUBEB_LAYOUT_MONO;
    in.prefs = CUBEB_STREAM_PREF_NONE;
    cubeb_stream* stream = nullptr;
    ASSERT_EQ(stream_init(
                  ctx, &stream, "vad", nullptr, &in, nullptr, nullptr, 160, process,
                  [](cubeb_stream*, void*, cubeb_state) {}, vad),
              CUBEB_OK);
    ASSERT_EQ(start(stream), CUBEB_OK);
    {
        std::unique_lock<std::mutex> lock(heard.mutex);
        heard.cond.wait_for(lock, std::chrono::seconds(30), [] { return !heard.counts.empty(); });
    }
    stop(stream);
    stream_destroy(stream);
    destroy(ctx);
    vad_free(vad);
    dlclose(lib);
    fs::remove_all(home);

    std::lock_guard<std::mutex> lock(heard.mutex);
    ASSERT_GE(heard.counts.size(), 1u);
    // The phrase lasts about 4 s: the first utterance holds most of it, in
    // whole 480-sample frames.
    EXPECT_EQ(heard.counts[0] % 480, 0);
    EXPECT_GT(heard.counts[0], 16000 * 2);
    EXPECT_NE(heard.thread, std::this_thread::get_id());
}

} // namespace
