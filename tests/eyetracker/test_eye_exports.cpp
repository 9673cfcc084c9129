// A script's view of the eye tracker: libormix.so loaded by name, and only
// its exported functions called, against the simulated tracker. This
// program holds no copy of the link; its simulator uses the codec alone.
#include <gtest/gtest.h>

#include <bson.h>
#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "bson_to_edata.h"
#include "edata_test_util.h"
#include "sim_tracker.h"

using sim::Bytes;

namespace {

struct libusb_device;
struct EyeDevice;
typedef void (*stream_cb_t)(EyeDevice*, uint32_t, uint32_t, EdataBuf*);
typedef void (*hotplug_cb_t)(libusb_device*, int, uint16_t, uint16_t, uint8_t, uint8_t);

// The exported names, looked up as a script would.
struct Api {
    void* lib = nullptr;
    EyeDevice* (*open)(libusb_device*, int);
    const char* (*error)(EyeDevice*);
    const char* (*serial)(EyeDevice*);
    void (*setup)(EyeDevice*, stream_cb_t, const uint32_t*, uint32_t, uint32_t*);
    uint8_t* (*cmd)(EyeDevice*, uint32_t, const uint8_t*, uint32_t, uint32_t*);
    void (*close)(EyeDevice*);
    int (*hotplug_register)(hotplug_cb_t, char**);
    void (*hotplug_unregister)(int);
    libusb_device* (*hotplug_ref)(libusb_device*);
    void (*hotplug_unref)(libusb_device*);
    void (*hotplug_poll)(hotplug_cb_t, char**);
    uint8_t* (*to_bson)(EdataBuf*, uint32_t*);
    void (*bson_free)(void*);

    template <typename F> void bind(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(lib, name));
        ASSERT_NE(reinterpret_cast<void*>(f), nullptr) << name;
    }
    void load() {
        lib = dlopen(ORMIX_PROGRAM_DIR "/libormix.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        bind(open, "eye_open");
        bind(error, "eye_error");
        bind(serial, "eye_serial");
        bind(setup, "eye_setup");
        bind(cmd, "eye_cmd");
        bind(close, "eye_close");
        bind(hotplug_register, "eye_hotplug_register");
        bind(hotplug_unregister, "eye_hotplug_unregister");
        bind(hotplug_ref, "eye_hotplug_ref");
        bind(hotplug_unref, "eye_hotplug_unref");
        bind(hotplug_poll, "eye_hotplug_poll");
        bind(to_bson, "edata_to_bson_buf");
        bind(bson_free, "bson_free");
    }
};
Api api;

// What the script's callbacks saw.
struct Seen {
    std::mutex mu;
    std::thread::id main_thread;
    std::thread::id stream_thread;
    // Kept devices of our trackers by address, and where each event came.
    std::vector<std::pair<uint8_t, libusb_device*>> kept;
    std::vector<std::string> events; // "arrived 2 main", "left 2 event"...
    uint32_t next_seq = 0;
    uint32_t samples = 0;
    uint32_t out_of_order = 0;
};
Seen seen;

void on_hotplug(libusb_device* dev, int arrived, uint16_t vendor, uint16_t product, uint8_t bus,
                uint8_t address) {
    if (vendor != sim::kVendor || product != sim::kProduct || bus != 1) return;
    std::lock_guard<std::mutex> g(seen.mu);
    bool main = std::this_thread::get_id() == seen.main_thread;
    seen.events.push_back(std::string(arrived ? "arrived " : "left ") + std::to_string(address) +
                          (main ? " main" : " event"));
    if (arrived) seen.kept.push_back({address, api.hotplug_ref(dev)});
}

libusb_device* kept(uint8_t address) {
    std::lock_guard<std::mutex> g(seen.mu);
    for (auto& k : seen.kept)
        if (k.first == address) return k.second;
    return nullptr;
}

bool has_event(const std::string& e) {
    std::lock_guard<std::mutex> g(seen.mu);
    return std::find(seen.events.begin(), seen.events.end(), e) != seen.events.end();
}

// Reads each gaze sample's sequence number from its BSON form.
void on_stream(EyeDevice*, uint32_t type, uint32_t command, EdataBuf* payload) {
    if (type != sim::kGazeType || command != sim::kGazeCommand) return;
    uint32_t len = 0;
    uint8_t* doc = api.to_bson(payload, &len);
    bson_t b;
    bson_iter_t it, items;
    int32_t seq = -1;
    if (bson_init_static(&b, doc, len) && bson_iter_init_find(&it, &b, "$data") &&
        bson_iter_recurse(&it, &items) && bson_iter_next(&items) && BSON_ITER_HOLDS_INT32(&items))
        seq = bson_iter_int32(&items);
    api.bson_free(doc);
    std::lock_guard<std::mutex> g(seen.mu);
    seen.stream_thread = std::this_thread::get_id();
    if (uint32_t(seq) != seen.next_seq) seen.out_of_order++;
    seen.next_seq = uint32_t(seq) + 1;
    seen.samples++;
}

std::string command(EyeDevice* d, uint32_t cmd, const std::string& json) {
    auto doc = edata_test::from_json(json);
    uint32_t len = 0;
    uint8_t* reply = api.cmd(d, cmd, bson_get_data(doc.get()), doc.get()->len, &len);
    if (!reply) return "null";
    std::string text = edata_test::bson_text(reply, len);
    api.bson_free(reply);
    return text;
}

bool wait_for(const std::function<bool()>& ready, int seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The tracker's answers: command 1000 gives 60 (its rate), others echo.
std::optional<sim::Reply> answer(const sim::Request& r) {
    if (r.command == 1000) {
        auto doc = edata_test::from_json(R"({"$data": [60]})");
        EdataBuf buf = nullptr;
        bson_buf_to_edata(&buf, doc.get());
        Bytes p = edata_test::view_bytes(&buf);
        edata_buf_free(&buf);
        return sim::Reply{0, p, true};
    }
    return sim::Reply{0, r.payload, !r.payload.empty()};
}

TEST(EyeExports, AScriptFindsOpensStreamsLosesAndReopensATracker) {
    seen.main_thread = std::this_thread::get_id();
    sim::Tracker* first = sim::Bus::get().plug("SN-A");
    first->set_responder(answer);
    api.load();

    // Present devices arrive on the caller's thread, before register returns.
    char* err = nullptr;
    int handle = api.hotplug_register(on_hotplug, &err);
    ASSERT_NE(handle, 0) << (err ? err : "");
    EXPECT_TRUE(has_event("arrived 2 main"));
    libusb_device* dev = kept(first->address());
    ASSERT_NE(dev, nullptr);

    EyeDevice* d = api.open(dev, 0);
    ASSERT_EQ(api.error(d), nullptr);
    EXPECT_STREQ(api.serial(d), "SN-A");
    uint32_t rate = 0;
    api.setup(d, on_stream, nullptr, 0, &rate);
    EXPECT_EQ(rate, 60u);
    EXPECT_EQ(command(d, 1001, R"({"$data": [{"$f16": 0.5}, "smoothing"]})"),
              "{$data:[0.5,\"smoothing\"],success:true}");

    // 10,000 samples, read in the callback: none lost, in order.
    first->stream_gaze(10000, 0, 4);
    first->wait_stream_done();
    ASSERT_TRUE(wait_for([] {
        std::lock_guard<std::mutex> g(seen.mu);
        return seen.samples == 10000;
    }));
    EXPECT_EQ(seen.out_of_order, 0u);
    EXPECT_NE(seen.stream_thread, seen.main_thread);

    // Unplugged mid-stream while a command waits for an answer.
    first->set_responder([](const sim::Request&) { return std::optional<sim::Reply>(); });
    first->stream_gaze(1000000, 2000, 1);
    std::string reply;
    std::thread waiter([&] { reply = command(d, 1002, R"({"$data": [1]})"); });
    ASSERT_TRUE(wait_for([&] { return first->requests().size() == 3; }));
    sim::Bus::get().unplug(first);
    waiter.join();
    EXPECT_EQ(reply, "{success:false}");
    // The transfer in flight ends with the device gone, or the next one
    // cannot be submitted any more, whichever comes first.
    std::string text = api.error(d) ? api.error(d) : "";
    EXPECT_TRUE(text == "device disconnected" ||
                text.rfind("error submitting transfer (LIBUSB_ERROR_NO_DEVICE)", 0) == 0)
        << text;
    ASSERT_TRUE(wait_for([] { return has_event("left 2 event"); }));
    api.close(d);
    first->wait_stream_done();

    // Plugged again: it arrives on the event thread, under a new address.
    sim::Tracker* second = sim::Bus::get().plug("SN-B");
    second->set_responder(answer);
    ASSERT_TRUE(wait_for([&] { return kept(second->address()) != nullptr; }));
    EXPECT_TRUE(has_event("arrived " + std::to_string(second->address()) + " event"));
    d = api.open(kept(second->address()), 0);
    ASSERT_EQ(api.error(d), nullptr);
    EXPECT_STREQ(api.serial(d), "SN-B");

    // Closed while a request's packet is in flight: the command returns the
    // closed outcome (null).
    second->hold_out(true);
    uint8_t* closed_reply = reinterpret_cast<uint8_t*>(1);
    std::thread sender([&] {
        auto doc = edata_test::from_json(R"({"$data": [2]})");
        uint32_t len = 0;
        closed_reply = api.cmd(d, 1003, bson_get_data(doc.get()), doc.get()->len, &len);
    });
    ASSERT_TRUE(wait_for([&] { return second->held_out() == 1; }));
    api.close(d);
    sender.join();
    EXPECT_EQ(closed_reply, nullptr);

    api.hotplug_unregister(handle);
    for (auto& k : seen.kept)
        api.hotplug_unref(k.second);
    // Polling still lists the attached tracker, on this thread.
    seen.events.clear();
    seen.kept.clear();
    api.hotplug_poll(on_hotplug, &err);
    EXPECT_TRUE(has_event("arrived " + std::to_string(second->address()) + " main"));
    for (auto& k : seen.kept)
        api.hotplug_unref(k.second);
}

} // namespace
