// Gaze samples through the USB link, against a bare libusb reader of the
// same simulated tracker.
//
// Latency: the simulator releases one sample per transfer at 1,000 per
// second; measured from its release (the time stamp inside the sample) to
// the return of the link's stream callback, which converts the payload
// with edata_to_bson_buf and reads the time stamp back; the peer's callback
// reads the time stamp at its fixed offset in the raw transfer. Median and
// 99th percentile, in microseconds.
//
// Rate: the simulator releases samples as fast as they are taken (at most
// four transfers ahead), one per transfer and then 16 per packet; samples
// per second over the run, with a check that none was lost.
#include <benchmark/benchmark.h>

#include <bson.h>
#include <libusb.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "edata_api.h"
#include "eye_device.h"
#include "eye_hotplug.h"
#include "sim_tracker.h"

namespace {

constexpr int kLatencySamples = 3000;
constexpr int kRate1Samples = 5000;
constexpr int kRate16Samples = 40000;

struct Record {
    std::mutex mu;
    std::vector<double> latency_us;
    uint32_t next_seq = 0;
    uint32_t count = 0;
    uint32_t lost = 0;
    void add(uint32_t seq, uint64_t released_ns) {
        uint64_t now = sim::now_ns();
        std::lock_guard<std::mutex> g(mu);
        latency_us.push_back(double(now - released_ns) / 1000.0);
        if (seq != next_seq) lost++;
        next_seq = seq + 1;
        count++;
    }
    uint32_t seen() {
        std::lock_guard<std::mutex> g(mu);
        return count;
    }
};

void report(benchmark::State& state, Record& r, double seconds, bool latency) {
    std::sort(r.latency_us.begin(), r.latency_us.end());
    if (latency && !r.latency_us.empty()) {
        state.counters["median_us"] = r.latency_us[r.latency_us.size() / 2];
        state.counters["p99_us"] = r.latency_us[r.latency_us.size() * 99 / 100];
    }
    if (!latency) state.counters["samples_per_s"] = r.count / seconds;
    state.counters["lost"] = r.lost;
}

void wait_count(Record& r, uint32_t n) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (r.seen() < n && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// ---- ours: the link, through its exports ----

Record* ours_record = nullptr;

void on_sample(EyeDevice*, uint32_t type, uint32_t, EdataBuf* payload) {
    if (type != sim::kGazeType) return;
    uint32_t len = 0;
    uint8_t* doc = edata_to_bson_buf(payload, &len);
    bson_t b;
    bson_iter_t it, items;
    uint32_t seq = 0;
    uint64_t released = 0;
    if (bson_init_static(&b, doc, len) && bson_iter_init_find(&it, &b, "$data") &&
        bson_iter_recurse(&it, &items)) {
        if (bson_iter_next(&items)) seq = uint32_t(bson_iter_int32(&items));
        if (bson_iter_next(&items)) released = uint64_t(bson_iter_int64(&items));
    }
    bson_free(doc);
    ours_record->add(seq, released);
}

libusb_device* found_device = nullptr;
uint8_t wanted_address = 0;
void find(libusb_device* dev, int arrived, uint16_t, uint16_t, uint8_t, uint8_t address) {
    if (arrived && address == wanted_address && !found_device) found_device = eye_hotplug_ref(dev);
}

void run_ours(benchmark::State& state, double rate, uint32_t per_packet, int samples,
              bool latency) {
    sim::Tracker* t = sim::Bus::get().plug();
    t->set_responder([](const sim::Request&) { return std::optional<sim::Reply>(sim::Reply{}); });
    found_device = nullptr;
    wanted_address = t->address();
    char* err = nullptr;
    eye_hotplug_poll(find, &err);
    EyeDevice* d = eye_open(found_device, 0);
    Record r;
    ours_record = &r;
    uint32_t out = 0;
    eye_setup(d, on_sample, nullptr, 0, &out);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        t->stream_gaze(uint32_t(samples), rate, per_packet);
        wait_count(r, uint32_t(samples));
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        t->wait_stream_done();
        report(state, r, seconds, latency);
    }
    eye_close(d);
    eye_hotplug_unref(found_device);
    sim::Bus::get().unplug(t);
}

// ---- peer: bare libusb, one asynchronous IN transfer resubmitted ----

struct Peer {
    Record* record;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false}; // the transfer is back and not resubmitted
    unsigned char buffer[16384];
};

uint64_t be64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; i++)
        v = v << 8 | p[i];
    return v;
}
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void LIBUSB_CALL peer_done(libusb_transfer* tr) {
    Peer* p = static_cast<Peer*>(tr->user_data);
    if (tr->status != LIBUSB_TRANSFER_COMPLETED) {
        p->ended = true;
        return;
    }
    // Packets of gaze messages: 8-byte packet header, then per message a
    // 24-byte header, the prefix, u32 element (9 bytes) and u64 element.
    const uint8_t* b = tr->buffer;
    int at = 0;
    while (at + 8 <= tr->actual_length) {
        int end = at + int(b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | b[at + 7] << 24);
        for (int m = at + 8; m + 74 <= end; m += 74)
            p->record->add(be32(b + m + 26 + 5), be64(b + m + 26 + 9 + 5));
        at = end;
    }
    if (p->stop.load() || libusb_submit_transfer(tr) != 0) p->ended = true;
}

void run_peer(benchmark::State& state, double rate, uint32_t per_packet, int samples,
              bool latency) {
    sim::Tracker* t = sim::Bus::get().plug();
    libusb_context* ctx = nullptr;
    libusb_init(&ctx);
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(ctx, &list);
    libusb_device_handle* h = nullptr;
    for (ssize_t i = 0; i < n; i++)
        if (libusb_get_device_address(list[i]) == t->address()) libusb_open(list[i], &h);
    libusb_free_device_list(list, 1);
    if (!h) {
        state.SkipWithError("peer: cannot open the simulated tracker");
        return;
    }
    libusb_claim_interface(h, 0);
    Record r;
    Peer p;
    p.record = &r;
    libusb_transfer* tr = libusb_alloc_transfer(0);
    libusb_fill_bulk_transfer(tr, h, 0x83, p.buffer, sizeof p.buffer, peer_done, &p, 0);
    libusb_submit_transfer(tr);
    std::thread events([&] {
        while (!p.ended.load()) {
            struct timeval tv = {0, 100000};
            libusb_handle_events_timeout_completed(ctx, &tv, nullptr);
        }
    });
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        t->stream_gaze(uint32_t(samples), rate, per_packet);
        wait_count(r, uint32_t(samples));
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        t->wait_stream_done();
        report(state, r, seconds, latency);
    }
    p.stop = true;
    libusb_cancel_transfer(tr);
    events.join();
    libusb_free_transfer(tr);
    libusb_release_interface(h, 0);
    libusb_close(h);
    sim::Bus::get().unplug(t);
}

void BM_Latency_Link(benchmark::State& s) {
    run_ours(s, 1000, 1, kLatencySamples, true);
}
void BM_Latency_BareLibusb(benchmark::State& s) {
    run_peer(s, 1000, 1, kLatencySamples, true);
}
void BM_Rate1_Link(benchmark::State& s) {
    run_ours(s, 0, 1, kRate1Samples, false);
}
void BM_Rate1_BareLibusb(benchmark::State& s) {
    run_peer(s, 0, 1, kRate1Samples, false);
}
void BM_Rate16_Link(benchmark::State& s) {
    run_ours(s, 0, 16, kRate16Samples, false);
}
void BM_Rate16_BareLibusb(benchmark::State& s) {
    run_peer(s, 0, 16, kRate16Samples, false);
}

// Each pair runs three times; the medians of the runs' figures are the ones
// to compare (the simulator shares the machine with everything else).
#define EYE_BENCH(fn)                                                                              \
    BENCHMARK(fn)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond)
EYE_BENCH(BM_Latency_BareLibusb);
EYE_BENCH(BM_Latency_Link);
EYE_BENCH(BM_Rate1_BareLibusb);
EYE_BENCH(BM_Rate1_Link);
EYE_BENCH(BM_Rate16_BareLibusb);
EYE_BENCH(BM_Rate16_Link);

} // namespace

int main(int argc, char** argv) {
    // The simulated tracker lives in a umockdev testbed: run under its
    // preload, set here so the program runs like every other benchmark.
    const char* preload = getenv("LD_PRELOAD");
    if (!preload || !strstr(preload, "libumockdev-preload")) {
        std::string value = "libumockdev-preload.so.0";
        if (preload && *preload) value = std::string(preload) + ":" + value;
        setenv("LD_PRELOAD", value.c_str(), 1);
        execv("/proc/self/exe", argv);
        perror("execv");
        return 1;
    }
    sim::Bus::get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
