// A simulated eye tracker for tests: a USB device in a umockdev testbed
// whose usbfs node is served by an ioctl handler, driven by real libusb in
// the test process (which runs under libumockdev-preload).
//
// The device: interface 0, bulk OUT 0x05, bulk IN 0x83, string 3 the
// serial. It records vendor control requests, reassembles the request
// messages of the OUT packets, answers them through a responder the test
// sets, and sends whatever IN bytes the test queues, one queued piece per
// IN transfer. Faults: a busy interface, a stalled control request or
// serial read, OUT packets held or failed, malformed framing (queue raw
// bytes), unplugging and plugging again.
//
// The handler runs on umockdev's thread and never blocks: a reap with
// nothing ready answers EAGAIN. Every piece of state shared with the test
// thread is under the tracker's mutex. Framing here follows the wire
// tables, independently of the link's code.
#pragma once

#include <umockdev.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kVendor = 0xF055;
constexpr uint16_t kProduct = 0xE7E1;
constexpr uint32_t kGazeType = 0x53;
constexpr uint32_t kGazeCommand = 2000;

// Wire helpers: a message (24-byte big-endian header, then when has_payload
// a u16 prefix and the payload) and a received packet (little-endian
// channel and whole-packet length, then the body).
Bytes message(uint32_t type, uint32_t tid, uint32_t command, uint32_t error, const Bytes& payload,
              bool has_payload);
Bytes packet(const Bytes& body, uint32_t channel = 1, int64_t length = -1);

// A gaze sample's payload: u32 sequence number, u64 release time (steady
// clock, ns), f42 x, f42 y.
Bytes gaze_payload(uint32_t seq, uint64_t time_ns, double x, double y);
uint64_t now_ns();

struct Request {
    uint32_t type, tid, reserved, command, error, length;
    Bytes payload; // after the prefix
};

struct Control {
    uint8_t request_type, request;
    uint16_t value, index;
    Bytes data;
};

struct Reply {
    Reply(uint32_t error = 0, Bytes payload = {}, bool has_payload = false)
        : error(error), payload(std::move(payload)), has_payload(has_payload) {}
    uint32_t error;
    Bytes payload;
    bool has_payload;
    // IN bytes sent just before the reply, as one piece of their own (say
    // the late replies the tracker still owed a closed session).
    Bytes preceded_by;
};

class Tracker {
  public:
    // Set before the device is opened.
    void set_claim_busy(bool busy);
    void set_stalled_request(int request); // a vendor request that stalls; -1 none
    void set_serial_fails(bool fails);

    // Called on the handler thread, under the tracker's lock, for every
    // request message; nullopt leaves it unanswered.
    void set_responder(std::function<std::optional<Reply>(const Request&)> responder);
    // OUT packets stay in flight while held; releasing completes them.
    void hold_out(bool hold);
    // The next OUT packet completes with this (negative errno) status.
    void fail_next_out(int status);
    // The next count IN transfers complete with this status, without data.
    void fail_in(int count, int status);

    // One IN transfer's bytes (a piece longer than the transfer continues
    // in the next one).
    void queue_in(const Bytes& bytes);
    // Streams count gaze samples, per_packet to a packet (one packet per IN
    // transfer), at rate samples per second (0: as fast as taken), never
    // more than a few transfers ahead. Runs on its own thread.
    void stream_gaze(uint32_t count, double rate, uint32_t per_packet);
    void wait_stream_done();

    std::vector<Request> requests();
    std::vector<Control> controls();
    std::vector<uint32_t> out_packet_sizes(); // payload bytes of each OUT packet
    int framing_errors();
    bool wait_for(const std::function<bool()>& ready,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
    size_t pending_in();
    bool in_queue_empty();
    size_t held_out();
    bool claimed();

    const std::string& syspath() const { return syspath_; }
    uint8_t bus() const { return 1; }
    uint8_t address() const { return address_; }

    ~Tracker();

  private:
    friend class Bus;
    // URBs belong to the open file (client) that submitted them: only that
    // one reaps or discards them.
    struct Urb {
        UMockdevIoctlClient* client = nullptr; // owned reference
        UMockdevIoctlData* urb = nullptr;      // resolved URB (owned reference)
        UMockdevIoctlData* buffer = nullptr;   // its resolved buffer, or null
        int status = 0;
        int actual = 0;
    };
    static gboolean on_ioctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
    static void on_vanished(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
    static Urb* first_of(std::deque<Urb>& list, UMockdevIoctlClient* client);
    static void erase(std::deque<Urb>& list, const Urb* urb);
    void handle(UMockdevIoctlClient* client);
    void submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void control(Urb& u);
    void out_done(Urb& u);
    bool fill_in(Urb& u);
    void release(Urb& u);
    void unplug_locked();

    std::mutex mu_;
    std::condition_variable changed_;
    std::string syspath_, devnode_, serial_;
    uint8_t address_ = 0;
    UMockdevIoctlBase* handler_ = nullptr;
    bool gone_ = false, claim_busy_ = false, serial_fails_ = false, hold_ = false, claimed_ = false;
    int stalled_request_ = -1, fail_next_out_ = 0, framing_errors_ = 0;
    int fail_in_count_ = 0, fail_in_status_ = 0;
    std::function<std::optional<Reply>(const Request&)> responder_;
    std::deque<Urb> pending_in_, held_out_, completed_;
    std::deque<Bytes> in_queue_;
    Bytes out_stream_;
    std::vector<Request> requests_;
    std::vector<Control> controls_;
    std::vector<uint32_t> out_sizes_;
    std::thread streamer_;
};

// The testbed: one per process, made before anything initialises libusb
// and kept to the end of the process.
class Bus {
  public:
    static Bus& get();
    // Adds a tracker at the next address and announces it ("add").
    Tracker* plug(const std::string& serial = "SN-0001");
    // Fails its pending transfers with ENODEV and announces "remove".
    void unplug(Tracker* tracker);
    UMockdevTestbed* testbed() { return testbed_; }

  private:
    Bus();
    UMockdevTestbed* testbed_ = nullptr;
    uint8_t next_address_ = 2;
    std::vector<std::unique_ptr<Tracker>> trackers_;
};

} // namespace sim
