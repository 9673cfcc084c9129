/*
 * Simulates a USB eye tracker under umockdev for the tests. Bus registers a device record for each
 * Tracker and attaches the Tracker as the ioctl handler of its node, so usbfs calls from the code
 * under test arrive in handle on umockdev's thread. Submitted URBs wait in pending_in_, held_out_
 * or completed_ until a reap hands them back. OUT transfers are unframed into request messages,
 * which are recorded and may be answered by the responder into in_queue_, and IN reaps drain that
 * queue. Tests steer failures and read results through setters and getters that lock mu_, and
 * changed_ wakes the gaze streamer.
 */
#include "sim_tracker.h"

#include <errno.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "edata.h"

#if defined(__SANITIZE_THREAD__)
// libusb, libudev, GLib and umockdev are not instrumented and synchronise
// their threads in ways the sanitizer cannot see; what they do through its
// interceptors is not reported. Our code, callbacks included, is checked.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}
#endif

namespace sim {

namespace {

// Message headers are big-endian and packet headers little-endian; these helpers append or read
// one 32-bit word in either order.
void be32(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; i--)
        b.push_back(uint8_t(v >> (8 * i)));
}
void le32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b.push_back(uint8_t(v >> (8 * i)));
}
uint32_t get_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t get_le32(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Device descriptor, then configuration 1: interface 0 (vendor class)
// with bulk OUT 0x05 and bulk IN 0x83, 512-byte packets.
const char* kDescriptors = "12010002000000405"
                           "5f0e1e7"
                           "0001"
                           "000003"
                           "01"
                           "09022000010100803209040000"
                           "02ff000000"
                           "07050502000200"
                           "07058302000200";

} // namespace

// Six header words: type, tid, a zero word, command, error and length. The length counts two zero
// bytes written ahead of the payload, so a 3-byte payload gives length 5 and 29 bytes in all;
// without a payload the length is 0 and nothing follows.
Bytes message(uint32_t type, uint32_t tid, uint32_t command, uint32_t error, const Bytes& payload,
              bool has_payload) {
    Bytes b;
    be32(b, type);
    be32(b, tid);
    be32(b, 0);
    be32(b, command);
    be32(b, error);
    be32(b, has_payload ? uint32_t(payload.size() + 2) : 0);
    if (has_payload) {
        b.push_back(0);
        b.push_back(0);
        b.insert(b.end(), payload.begin(), payload.end());
    }
    return b;
}

Bytes packet(const Bytes& body, uint32_t channel, int64_t length) {
    Bytes b;
    le32(b, channel);
    // A negative length writes the body size plus the 8 header bytes; any other value is written
    // as given, so tests can build packets with wrong lengths.
    le32(b, length < 0 ? uint32_t(body.size() + 8) : uint32_t(length));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

uint64_t now_ns() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

Bytes gaze_payload(uint32_t seq, uint64_t time_ns, double x, double y) {
    EdataBuf buf = nullptr;
    edata_put_u32(&buf, seq);
    edata_put_u64(&buf, time_ns);
    edata_put_f42(&buf, x);
    edata_put_f42(&buf, y);
    // A null buf gives an empty result; otherwise every available byte is read out before the
    // buffer is freed.
    Bytes out(buf ? buf->available : 0);
    edata_buf_read(&buf, out.data(), out.size());
    edata_buf_free(&buf);
    return out;
}

// ---- Tracker: test side ----

void Tracker::set_claim_busy(bool busy) {
    std::lock_guard<std::mutex> g(mu_);
    claim_busy_ = busy;
}
void Tracker::set_stalled_request(int request) {
    std::lock_guard<std::mutex> g(mu_);
    stalled_request_ = request;
}
void Tracker::set_serial_fails(bool fails) {
    std::lock_guard<std::mutex> g(mu_);
    serial_fails_ = fails;
}
void Tracker::set_responder(std::function<std::optional<Reply>(const Request&)> responder) {
    std::lock_guard<std::mutex> g(mu_);
    responder_ = std::move(responder);
}
// One-shot: submit fails the next OUT URB with this status and then clears it.
void Tracker::fail_next_out(int status) {
    std::lock_guard<std::mutex> g(mu_);
    fail_next_out_ = status;
}

// The next count reaps that find a pending IN URB complete it with status and no data, before any
// queued bytes are used.
void Tracker::fail_in(int count, int status) {
    std::lock_guard<std::mutex> g(mu_);
    fail_in_count_ = count;
    fail_in_status_ = status;
}

void Tracker::hold_out(bool hold) {
    std::lock_guard<std::mutex> g(mu_);
    hold_ = hold;
    // Releasing the hold completes the held OUT URBs in submission order and runs out_done on
    // each, so their requests are cut and answered only at this point.
    if (hold) return;
    while (!held_out_.empty()) {
        Urb u = held_out_.front();
        held_out_.pop_front();
        out_done(u);
        completed_.push_back(u);
    }
}

void Tracker::queue_in(const Bytes& bytes) {
    std::lock_guard<std::mutex> g(mu_);
    in_queue_.push_back(bytes);
}

void Tracker::stream_gaze(uint32_t count, double rate, uint32_t per_packet) {
    // Only one streamer runs at a time: a previous one is joined first, so this call blocks until
    // it ends.
    wait_stream_done();
    streamer_ = std::thread([this, count, rate, per_packet] {
        auto next = std::chrono::steady_clock::now();
        // The gap between packets is per_packet messages at rate per second, e.g. 4 per packet at
        // 1000 Hz gives 4 ms; a rate of 0 sends without pausing.
        auto step = rate > 0 ? std::chrono::nanoseconds(int64_t(1e9 * per_packet / rate))
                             : std::chrono::nanoseconds(0);
        uint32_t seq = 0;
        while (seq < count) {
            {
                std::unique_lock<std::mutex> lk(mu_);
                // Stay a few transfers ahead of the reader, no more.
                changed_.wait(lk, [&] { return gone_ || in_queue_.size() < 4; });
                // in_queue_ shrinks on reaps, which notify changed_; gone_ is set by unplug and by
                // the destructor, which notify as well.
                if (gone_) return;
            }
            if (rate > 0) {
                std::this_thread::sleep_until(next);
                next += step;
            }
            Bytes body;
            // The last packet may carry fewer messages, and seq also sets the coordinates, so
            // message 4 has x 1.0 and y -2.0.
            for (uint32_t i = 0; i < per_packet && seq < count; i++, seq++) {
                Bytes m = message(kGazeType, 0, kGazeCommand, 0,
                                  gaze_payload(seq, now_ns(), 0.25 * seq, -0.5 * seq), true);
                body.insert(body.end(), m.begin(), m.end());
            }
            // This is called outside the locked scope above, because queue_in takes mu_ itself.
            queue_in(packet(body));
        }
    });
}

void Tracker::wait_stream_done() {
    if (streamer_.joinable()) streamer_.join();
}

// The getters copy under mu_, so tests inspect a snapshot while umockdev's thread keeps running.
std::vector<Request> Tracker::requests() {
    std::lock_guard<std::mutex> g(mu_);
    return requests_;
}
std::vector<Control> Tracker::controls() {
    std::lock_guard<std::mutex> g(mu_);
    return controls_;
}
std::vector<uint32_t> Tracker::out_packet_sizes() {
    std::lock_guard<std::mutex> g(mu_);
    return out_sizes_;
}
int Tracker::framing_errors() {
    std::lock_guard<std::mutex> g(mu_);
    return framing_errors_;
}
size_t Tracker::pending_in() {
    std::lock_guard<std::mutex> g(mu_);
    return pending_in_.size();
}
bool Tracker::in_queue_empty() {
    std::lock_guard<std::mutex> g(mu_);
    return in_queue_.empty();
}
size_t Tracker::held_out() {
    std::lock_guard<std::mutex> g(mu_);
    return held_out_.size();
}
bool Tracker::claimed() {
    std::lock_guard<std::mutex> g(mu_);
    return claimed_;
}

bool Tracker::wait_for(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    // Polls every millisecond without holding mu_, so ready may call the locking getters; ready is
    // tried at least once, even with a zero timeout.
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Tracker::~Tracker() {
    {
        std::lock_guard<std::mutex> g(mu_);
        gone_ = true;
    }
    // gone_ is set under the lock before the notify, so a streamer waiting on changed_ sees it and
    // returns, which lets the join finish.
    changed_.notify_all();
    wait_stream_done();
}

// ---- Tracker: the usbfs side, on umockdev's thread ----

gboolean Tracker::on_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    static_cast<Tracker*>(self)->handle(client);
    // TRUE tells umockdev this handler took the ioctl; handle completes the client on every path.
    return TRUE;
}

void Tracker::release(Urb& u) {
    if (u.buffer) g_object_unref(u.buffer);
    if (u.urb) g_object_unref(u.urb);
    if (u.client) g_object_unref(u.client);
    // The pointers are cleared so that releasing the same Urb again does nothing.
    u.buffer = u.urb = nullptr;
    u.client = nullptr;
}

Tracker::Urb* Tracker::first_of(std::deque<Urb>& list, UMockdevIoctlClient* client) {
    for (Urb& u : list)
        if (u.client == client) return &u;
    return nullptr;
}

void Tracker::erase(std::deque<Urb>& list, const Urb* urb) {
    list.erase(list.begin() + (urb - &list[0]));
}

// A closed file's URBs go with it.
void Tracker::on_vanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    Tracker* t = static_cast<Tracker*>(self);
    std::lock_guard<std::mutex> g(t->mu_);
    for (auto* list : {&t->pending_in_, &t->held_out_, &t->completed_}) {
        while (Urb* u = first_of(*list, client)) {
            // The URB is copied first because erase invalidates u; the loop repeats until the
            // client has none left in each of the three lists.
            Urb copy = *u;
            erase(*list, u);
            t->release(copy);
        }
    }
}

void Tracker::handle(UMockdevIoctlClient* client) {
    unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // Everything below runs under mu_, including the responder calls made from out_done.
    std::unique_lock<std::mutex> lk(mu_);
    if (request == USBDEVFS_SUBMITURB) {
        submit(client, arg);
        return;
    }
    // Both reap forms are served without blocking. In order of preference the reply is this
    // client's oldest completed URB, then a pending IN URB failed by fail_in, then one filled from
    // in_queue_; otherwise EAGAIN, or ENODEV after unplug.
    if (request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB) {
        Urb u;
        Urb* in = first_of(pending_in_, client);
        if (Urb* done = first_of(completed_, client)) {
            u = *done;
            erase(completed_, done);
        } else if (in && fail_in_count_ > 0) {
            fail_in_count_--;
            u = *in;
            u.status = fail_in_status_;
            u.actual = 0;
            erase(pending_in_, in);
        } else if (in && !in_queue_.empty() && fill_in(*in)) {
            u = *in;
            erase(pending_in_, in);
        } else {
            umockdev_ioctl_client_complete(client, -1, gone_ ? ENODEV : EAGAIN);
            return;
        }
        auto* urb = reinterpret_cast<usbdevfs_urb*>(u.urb->data);
        urb->status = u.status;
        urb->actual_length = u.actual;
        // The argument points at the caller's URB pointer: make it point at
        // the URB, whose local changes travel back with the completion.
        GError* err = nullptr;
        UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), &err);
        g_clear_error(&err);
        if (slot) {
            umockdev_ioctl_data_set_ptr(slot, 0, u.urb);
            g_object_unref(slot);
        }
        umockdev_ioctl_client_complete(client, slot ? 0 : -1, slot ? 0 : EFAULT);
        release(u);
        // Unlocked before notifying: a reap may have shrunk in_queue_, and that is what the
        // streamer waits on.
        lk.unlock();
        changed_.notify_all();
        return;
    }
    if (request == USBDEVFS_DISCARDURB) {
        // The argument holds the caller's address of the URB to cancel, which is matched against
        // the client_addr recorded for each URB.
        unsigned long addr = *reinterpret_cast<unsigned long*>(arg->data);
        for (auto* list : {&pending_in_, &held_out_}) {
            for (auto it = list->begin(); it != list->end(); ++it) {
                if (it->client != client || it->urb->client_addr != addr) continue;
                Urb u = *it;
                list->erase(it);
                u.status = -ENOENT;
                u.actual = 0;
                // The cancelled URB is completed with -ENOENT and collected by a later reap; an
                // address that is not pending gives EINVAL.
                completed_.push_back(u);
                umockdev_ioctl_client_complete(client, 0, 0);
                return;
            }
        }
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    // Reap and discard above still work after unplug, so outstanding URBs can be collected; every
    // other request now fails with ENODEV.
    if (gone_) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    GError* err = nullptr;
    if (request == USBDEVFS_CLAIMINTERFACE || request == USBDEVFS_RELEASEINTERFACE) {
        UMockdevIoctlData* n = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned int), &err);
        // An argument that cannot be resolved becomes 99, which then fails the interface-0 check.
        unsigned int iface = n ? *reinterpret_cast<unsigned int*>(n->data) : 99;
        if (n) g_object_unref(n);
        g_clear_error(&err);
        if (iface != 0) {
            umockdev_ioctl_client_complete(client, -1, EINVAL);
        } else if (request == USBDEVFS_CLAIMINTERFACE && claim_busy_) {
            umockdev_ioctl_client_complete(client, -1, EBUSY);
        } else {
            // Release clears claimed_ whatever claim_busy_ says; only a claim can be refused.
            claimed_ = request == USBDEVFS_CLAIMINTERFACE;
            umockdev_ioctl_client_complete(client, 0, 0);
        }
        return;
    }
    if (request == USBDEVFS_GET_CAPABILITIES) {
        UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), &err);
        g_clear_error(&err);
        if (caps) {
            *reinterpret_cast<uint32_t*>(caps->data) =
                USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
            g_object_unref(caps);
        }
        umockdev_ioctl_client_complete(client, caps ? 0 : -1, caps ? 0 : EFAULT);
        return;
    }
    umockdev_ioctl_client_complete(client, -1, ENOTTY);
}

void Tracker::submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    if (gone_) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    GError* err = nullptr;
    Urb u;
    // The client, URB and buffer references taken here are dropped in release, at reap, at vanish
    // or on rejection.
    u.client = static_cast<UMockdevIoctlClient*>(g_object_ref(client));
    u.urb = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &err);
    if (!u.urb) {
        g_clear_error(&err);
        release(u);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    auto* urb = reinterpret_cast<usbdevfs_urb*>(u.urb->data);
    if (urb->buffer_length > 0) {
        // Follows the buffer pointer inside the URB to buffer_length bytes of the caller's memory;
        // a zero length leaves buffer null.
        u.buffer = umockdev_ioctl_data_resolve(u.urb, offsetof(usbdevfs_urb, buffer),
                                               size_t(urb->buffer_length), &err);
        g_clear_error(&err);
    }
    // Control transfers finish at once and IN on 0x83 waits for data. OUT on 0x05 fails once if
    // told to, waits while held, or is otherwise accepted. Any other URB is refused.
    if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
        control(u);
        completed_.push_back(u);
    } else if (urb->type == USBDEVFS_URB_TYPE_BULK && urb->endpoint == 0x83) {
        pending_in_.push_back(u);
    } else if (urb->type == USBDEVFS_URB_TYPE_BULK && urb->endpoint == 0x05) {
        if (fail_next_out_) {
            u.status = fail_next_out_;
            fail_next_out_ = 0;
            completed_.push_back(u);
        } else if (hold_) {
            held_out_.push_back(u);
        } else {
            out_done(u);
            completed_.push_back(u);
        }
    } else {
        release(u);
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    // The submission itself succeeds even when the transfer failed; that status reaches the caller
    // at reap.
    umockdev_ioctl_client_complete(client, 0, 0);
}

// Control transfers: the buffer holds the 8-byte setup packet, then the
// data stage; the reported length counts the data stage only.
void Tracker::control(Urb& u) {
    uint8_t* b = u.buffer ? u.buffer->data : nullptr;
    size_t len = u.buffer ? size_t(u.buffer->data_len) : 0;
    if (len < 8) {
        u.status = -EPIPE;
        return;
    }
    // The setup fields are little-endian: request type, request, value and index, followed by
    // wLength.
    Control c{b[0], b[1], uint16_t(b[2] | b[3] << 8), uint16_t(b[4] | b[5] << 8), {}};
    uint16_t length = uint16_t(b[6] | b[7] << 8);
    // The data stage gets the smaller of wLength and the buffer left after the setup: wLength 255
    // with a 12-byte buffer gives 4.
    size_t room = std::min<size_t>(length, len - 8);
    Bytes reply;
    // A standard GET_DESCRIPTOR for a string descriptor, with the string index in the value's low
    // byte; index 0 is answered with the language list and index 3 with the serial.
    if (c.request_type == 0x80 && c.request == 6 && (c.value >> 8) == 3) {
        uint8_t index = uint8_t(c.value);
        if (index == 0) {
            reply = {4, 3, 0x09, 0x04};
        } else if (index == 3 && !serial_fails_) {
            // Length byte, type 3, then each serial character as a 16-bit little-endian unit: "AB"
            // gives 6 3 41 00 42 00.
            reply = {uint8_t(2 + 2 * serial_.size()), 3};
            for (char ch : serial_) {
                reply.push_back(uint8_t(ch));
                reply.push_back(0);
            }
        } else {
            u.status = -EPIPE;
            return;
        }
    } else if (c.request_type == 0x41) {
        // The data stage is recorded before the stall check, so a stalled request still shows up
        // in controls().
        c.data.assign(b + 8, b + 8 + room);
        controls_.push_back(c);
        if (c.request == stalled_request_) {
            u.status = -EPIPE;
            return;
        }
        u.actual = int(room);
        return;
    } else {
        u.status = -EPIPE;
        return;
    }
    // The reply is cut to room, so a short wLength reads only the descriptor's first bytes.
    size_t n = std::min(room, reply.size());
    memcpy(b + 8, reply.data(), n);
    u.actual = int(n);
}

// An OUT packet the device accepts: checked, and its payload joined to the
// request stream, which is cut into request messages.
void Tracker::out_done(Urb& u) {
    const uint8_t* b = u.buffer ? u.buffer->data : nullptr;
    size_t len = u.buffer ? size_t(u.buffer->data_len) : 0;
    // The whole transfer counts as sent even when its framing is wrong; the error is only counted.
    u.actual = int(len);
    // The channel must be 0, the length field must equal the payload size, and the payload may be
    // at most 8184 bytes; a 32-byte transfer needs length 24.
    if (len < 8 || get_le32(b) != 0 || get_le32(b + 4) != len - 8 || len - 8 > 8184) {
        framing_errors_++;
        return;
    }
    out_sizes_.push_back(uint32_t(len - 8));
    // Messages may span packets: the stream keeps a partial message until later packets complete
    // it.
    out_stream_.insert(out_stream_.end(), b + 8, b + len);
    while (out_stream_.size() >= 24) {
        const uint8_t* h = out_stream_.data();
        Request r{get_be32(h),
                  get_be32(h + 4),
                  get_be32(h + 8),
                  get_be32(h + 12),
                  get_be32(h + 16),
                  get_be32(h + 20),
                  {}};
        // Length 1 is counted as an error, yet 25 bytes are still consumed with no payload, which
        // keeps the stream aligned with what was sent.
        if (r.length == 1) framing_errors_++;
        size_t total = 24 + size_t(r.length);
        if (out_stream_.size() < total) break;
        // The payload starts after the header and the two bytes that follow it, so length 5 gives
        // 3 payload bytes.
        if (r.length >= 2) r.payload.assign(out_stream_.begin() + 26, out_stream_.begin() + total);
        out_stream_.erase(out_stream_.begin(), out_stream_.begin() + total);
        // Malformed requests are counted, but they are still recorded and offered to the
        // responder.
        if (r.type != 0x51 || r.reserved != 0 || r.error != 0) framing_errors_++;
        requests_.push_back(r);
        // The responder runs with mu_ held, so it must not call the locking Tracker methods.
        if (responder_) {
            if (std::optional<Reply> reply = responder_(r)) {
                // preceded_by goes into in_queue_ as given, ahead of the reply; the reply is
                // wrapped as a 0x52 message, with the request's tid and command, in a packet of
                // its own.
                if (!reply->preceded_by.empty()) in_queue_.push_back(reply->preceded_by);
                in_queue_.push_back(packet(message(0x52, r.tid, r.command, reply->error,
                                                   reply->payload, reply->has_payload)));
            }
        }
    }
}

bool Tracker::fill_in(Urb& u) {
    // A URB without a buffer is not filled, and the reap answers EAGAIN.
    if (!u.buffer) return false;
    Bytes& front = in_queue_.front();
    // One queued chunk at most per transfer: a 700-byte chunk read with 512-byte buffers arrives
    // as 512 then 188, and two chunks are never joined.
    size_t n = std::min(front.size(), size_t(u.buffer->data_len));
    memcpy(u.buffer->data, front.data(), n);
    front.erase(front.begin(), front.begin() + n);
    if (front.empty()) in_queue_.pop_front();
    u.status = 0;
    u.actual = int(n);
    return true;
}

// The caller holds mu_. Pending IN and held OUT URBs move to completed_ with -ENODEV so that reaps
// hand them back, and gone_ makes later submits fail.
void Tracker::unplug_locked() {
    gone_ = true;
    for (auto* list : {&pending_in_, &held_out_}) {
        while (!list->empty()) {
            Urb u = list->front();
            list->pop_front();
            u.status = -ENODEV;
            u.actual = 0;
            completed_.push_back(u);
        }
    }
}

// ---- Bus ----

Bus& Bus::get() {
    static Bus* bus = new Bus; // kept to the end of the process
    return *bus;
}

Bus::Bus() {
    testbed_ = umockdev_testbed_new();
    // umockdev_in_mock_environment tells whether the preload library is active; without it the
    // testbed's devices would not be seen, so the process stops with a hint.
    if (!umockdev_in_mock_environment()) {
        fprintf(stderr, "the simulated tracker needs LD_PRELOAD=libumockdev-preload.so.0\n");
        abort();
    }
}

Tracker* Bus::plug(const std::string& serial) {
    auto t = std::make_unique<Tracker>();
    // Each plug gets the next address, which names both the node and the port: address 2 gives
    // /dev/bus/usb/001/002 and a syspath ending in usb1/1-1.
    uint8_t address = next_address_++;
    char node[32], path[96];
    snprintf(node, sizeof node, "bus/usb/001/%03u", address);
    snprintf(path, sizeof path, "/devices/pci0000:00/0000:00:14.0/usb1/1-%u", address - 1u);
    t->serial_ = serial;
    t->address_ = address;
    t->devnode_ = std::string("/dev/") + node;
    t->syspath_ = std::string("/sys") + path;
    char text[1024];
    // A umockdev device record: P gives the path, N the node, E the properties, A the attributes
    // (the escaped \n ends each value with a newline) and H the descriptors in hex.
    snprintf(text, sizeof text,
             "P: %s\nN: %s\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=/dev/%s\n"
             "E: BUSNUM=001\nE: DEVNUM=%03u\nA: busnum=1\\n\nA: devnum=%u\\n\nA: speed=480\\n\n"
             "A: bConfigurationValue=1\\n\nA: idVendor=%04x\\n\nA: idProduct=%04x\\n\n"
             "H: descriptors=%s\n",
             path, node, node, address, address, kVendor, kProduct, kDescriptors);
    GError* err = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, text, &err)) {
        fprintf(stderr, "testbed: %s\n", err ? err->message : "?");
        abort();
    }
    t->handler_ = umockdev_ioctl_base_new();
    // The handlers get a raw Tracker pointer; trackers_ keeps each Tracker as long as the Bus
    // lives, so the pointer stays valid that long.
    g_signal_connect(t->handler_, "handle-ioctl", G_CALLBACK(&Tracker::on_ioctl), t.get());
    g_signal_connect(t->handler_, "client-vanished", G_CALLBACK(&Tracker::on_vanished), t.get());
    if (!umockdev_testbed_attach_ioctl(testbed_, t->devnode_.c_str(), t->handler_, &err)) {
        fprintf(stderr, "testbed: %s\n", err ? err->message : "?");
        abort();
    }
    // The add uevent is sent only once the ioctl handler is attached, so anything reacting to it
    // can already talk to the device.
    umockdev_testbed_uevent(testbed_, t->syspath_.c_str(), "add");
    trackers_.push_back(std::move(t));
    return trackers_.back().get();
}

void Bus::unplug(Tracker* t) {
    {
        std::lock_guard<std::mutex> g(t->mu_);
        // State changes under the lock, waiters are woken after it, and the remove uevent comes
        // last; the Tracker stays in trackers_, so its completed URBs can still be reaped.
        t->unplug_locked();
    }
    t->changed_.notify_all();
    umockdev_testbed_uevent(testbed_, t->syspath_.c_str(), "remove");
}

} // namespace sim
