// The USB link through real libusb against the simulated tracker: opening,
// transactions, streaming and the lifecycle of devices and the context.
#include <gtest/gtest.h>

#include <bson.h>

#include <atomic>
#include <future>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "bson_to_edata.h"
#include "edata_test_util.h"
#include "eye_device.h"
#include "eye_handles.h"
#include "eye_hotplug.h"
#include "eye_link.h"
#include "eye_usb.h"
#include "sim_tracker.h"

using edata_test::bson_text;
using edata_test::edata_text;
using edata_test::from_json;
using edata_test::stderr_of;
using sim::Bytes;

namespace {

// A failure "at once" is told from one after the wait period by a bound far
// below a period far longer than the default, so that a loaded machine's
// slowness never passes for the wait.
constexpr int64_t kLongPeriodMs = 120000;
constexpr auto kAtOnce = std::chrono::seconds(30);

std::atomic<libusb_device*> found{nullptr};
uint8_t wanted_address = 0;

void find_cb(libusb_device* dev, int arrived, uint16_t, uint16_t, uint8_t bus, uint8_t address) {
    if (arrived && bus == 1 && address == wanted_address && !found.load())
        found.store(eye_hotplug_ref(dev));
}

// The libusb device of a tracker, referenced (eye_hotplug_unref it).
libusb_device* device_of(sim::Tracker* t) {
    found.store(nullptr);
    wanted_address = t->address();
    char* err = nullptr;
    eye_hotplug_poll(find_cb, &err);
    EXPECT_EQ(err, nullptr);
    return found.load();
}

class EyeLink : public ::testing::Test {
  protected:
    void SetUp() override {
        // An idle event thread notices within this time that it may end.
        eye_usb_idle_ms.store(100);
        tracker = sim::Bus::get().plug();
        usb_device = device_of(tracker);
        ASSERT_NE(usb_device, nullptr);
    }
    void TearDown() override {
        if (usb_device) eye_hotplug_unref(usb_device);
        // Every reference is given back and the event thread ends.
        EXPECT_TRUE(tracker->wait_for([] {
            return eye_usb_context.refs.load() == 0 && !eye_usb_thread_running(&eye_usb_context);
        }));
    }
    sim::Tracker* tracker = nullptr;
    libusb_device* usb_device = nullptr;
};

TEST_F(EyeLink, OpenSendsTheControlSequenceAndReadsTheSerial) {
    EyeDevice* d = eye_open(usb_device, 0);
    EXPECT_EQ(eye_error(d), nullptr);
    EXPECT_STREQ(eye_serial(d), "SN-0001");
    auto controls = tracker->controls();
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].request, 0x42);
    EXPECT_EQ(controls[1].request, 0x41);
    for (auto& c : controls) {
        EXPECT_EQ(c.request_type, 0x41);
        EXPECT_EQ(c.value, 0);
        EXPECT_EQ(c.index, 0);
        EXPECT_TRUE(c.data.empty());
    }
    EXPECT_TRUE(tracker->claimed());
    EXPECT_TRUE(tracker->wait_for([&] { return tracker->pending_in() == 1; }));
    eye_close(d);
}

// The edata payload of a request document, made with the codec.
Bytes edata_of(const std::string& json) {
    auto doc = from_json(json);
    EdataBuf buf = nullptr;
    EXPECT_EQ(bson_buf_to_edata(&buf, doc.get()), 0);
    Bytes out = edata_test::view_bytes(&buf);
    edata_buf_free(&buf);
    return out;
}

// eye_cmd with the request's bytes: the reply's text, or "null".
std::string command(EyeDevice* d, uint32_t cmd, const Bytes& request) {
    uint32_t len = 0;
    uint8_t* reply = eye_cmd(d, cmd, request.data(), uint32_t(request.size()), &len);
    if (!reply) return "null";
    std::string text = bson_text(reply, len);
    bson_free(reply);
    return text;
}

Bytes bytes_of(const std::string& json) {
    auto doc = from_json(json);
    const uint8_t* data = bson_get_data(doc.get());
    return Bytes(data, data + doc.get()->len);
}

// eye_cmd with a JSON request.
std::string command(EyeDevice* d, uint32_t cmd, const std::string& json) {
    return command(d, cmd, bytes_of(json));
}

sim::Reply echo(const sim::Request& r) {
    return {0, r.payload, !r.payload.empty()};
}

struct Stream {
    std::mutex mu;
    std::vector<std::string> got;
    bool close_in_callback = false;
    bool command_in_callback = false;
    std::string command_reply;
    int lock_held_elsewhere = 0; // calls during which another thread could not take the lock
    int null_after_close = 0;    // eye_cmd on the closed handle gave null, length untouched
    EyeDevice* handle = nullptr; // what eye_open returned for the streaming device
    int other_handle = 0;        // calls that passed anything else
};
// What stream_cb saw; points at the running test's fixture member, and is
// reset only once its device is closed (no callback runs after eye_close).
Stream* stream_state = nullptr;

class EyeLinkOpen : public EyeLink {
  protected:
    void SetUp() override {
        EyeLink::SetUp();
        eye_wait_period_ms.store(5000);
        tracker->set_responder(
            [](const sim::Request& r) { return std::optional<sim::Reply>(echo(r)); });
        stream_state = &stream;
        d = eye_open(usb_device, 0);
        stream.handle = d;
        ASSERT_EQ(eye_error(d), nullptr);
    }
    void TearDown() override {
        eye_close(d);
        stream_state = nullptr;
        EyeLink::TearDown();
        eye_wait_period_ms.store(5000);
    }
    EyeDevice* d = nullptr;
    Stream stream;
};

TEST_F(EyeLink, OpenFailuresLeaveAHandleWithTheirText) {
    struct Row {
        const char* name;
        std::function<void(sim::Tracker*)> fault;
        const char* text;
        size_t controls; // vendor requests the tracker saw
    } rows[] = {
        {"interface busy", [](sim::Tracker* t) { t->set_claim_busy(true); },
         "error claiming interface (LIBUSB_ERROR_BUSY): Resource busy", 0},
        {"serial unreadable", [](sim::Tracker* t) { t->set_serial_fails(true); },
         "error reading serial descriptor (LIBUSB_ERROR_PIPE): Pipe error", 0},
        {"0x42 stalls", [](sim::Tracker* t) { t->set_stalled_request(0x42); },
         "error sending control message (LIBUSB_ERROR_PIPE): Pipe error", 1},
        {"0x41 stalls", [](sim::Tracker* t) { t->set_stalled_request(0x41); },
         "error sending control message (LIBUSB_ERROR_PIPE): Pipe error", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim::Tracker* t = sim::Bus::get().plug();
        libusb_device* dev = device_of(t);
        ASSERT_NE(dev, nullptr);
        row.fault(t);
        EyeDevice* d = eye_open(dev, 0);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(eye_error(d), row.text);
        EXPECT_EQ(t->controls().size(), row.controls);
        if (row.controls) {
            // A failed control request still leaves the stream received.
            EXPECT_TRUE(t->wait_for([&] { return t->pending_in() == 1; }));
        }
        // Commands on such a device send nothing.
        EXPECT_EQ(command(d, 5, R"({"$data": [1]})"), "{success:false}");
        EXPECT_TRUE(t->requests().empty());
        eye_close(d);
        eye_hotplug_unref(dev);
    }
}

std::atomic<int> departures{0};
void count_departures(libusb_device*, int arrived, uint16_t, uint16_t, uint8_t, uint8_t) {
    if (!arrived) departures++;
}

TEST_F(EyeLink, OpeningADeviceThatIsGoneFails) {
    char* err = nullptr;
    int handle = eye_hotplug_register(count_departures, &err);
    ASSERT_NE(handle, 0);
    departures = 0;
    sim::Bus::get().unplug(tracker);
    ASSERT_TRUE(tracker->wait_for([] { return departures.load() > 0; }));
    EyeDevice* d = eye_open(usb_device, 0);
    EXPECT_STREQ(eye_error(d), "error opening device");
    EXPECT_STREQ(eye_serial(d), "");
    eye_close(d);
    eye_hotplug_unregister(handle);
}

TEST_F(EyeLinkOpen, CommandRoundTripAndReplyDocuments) {
    // The request's elements reach the device; ids grow by 1 per request.
    EXPECT_EQ(command(d, 77, R"({"$data": [1, "ab", 2.5]})"),
              "{$data:[1,\"ab\",2.5],success:true}");
    tracker->set_responder([](const sim::Request& r) {
        if (r.command == 5) return std::optional<sim::Reply>(sim::Reply{5, {}, false});
        return std::optional<sim::Reply>(sim::Reply{0, {}, false});
    });
    EXPECT_EQ(command(d, 5, R"({"$data": [1]})"), "{$data:[],success:false,err:5}");
    EXPECT_EQ(command(d, 6, R"({"$data": []})"), "{$data:[],success:true}");
    auto reqs = tracker->requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(edata_text(reqs[0].payload), "u32:1 str:'ab' f42:2.5");
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(reqs[i].tid, reqs[0].tid + i);
    EXPECT_EQ(reqs[0].command, 77u);
    // A request without payload is one 24-byte message in one packet.
    EXPECT_EQ(reqs[2].length, 0u);
    EXPECT_EQ(tracker->out_packet_sizes().back(), 24u);
    EXPECT_EQ(tracker->framing_errors(), 0);
}

TEST_F(EyeLinkOpen, SetupSendsItsValuesAndReadsTheFirstReplyValue) {
    // The device answers with what the test put in the setup values' place.
    static std::vector<Bytes> replies;
    static size_t answered; // by the responder, under the tracker's lock
    answered = 0;
    replies = {edata_of(R"({"$data": [123, 4]})"),
               {},
               edata_of(R"({"$data": ["x", 5]})"),
               edata_of(R"({"$data": [7]})")};
    tracker->set_responder([](const sim::Request&) {
        Bytes p = replies[answered++];
        return std::optional<sim::Reply>(sim::Reply{0, p, !p.empty()});
    });
    const uint32_t values[2] = {7, 9};
    uint32_t out = 99;
    eye_setup(d, nullptr, nullptr, 3, &out); // null values: the eight defaults, whatever the count
    EXPECT_EQ(out, 123u);
    out = 99;
    eye_setup(d, nullptr, values, 0, &out); // count 0: an empty array; no reply payload
    EXPECT_EQ(out, 0u);
    out = 99;
    eye_setup(d, nullptr, values, 2, &out); // a reply that starts with a string
    EXPECT_EQ(out, 0u);
    auto reqs = tracker->requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].command, 1000u);
    EXPECT_EQ(edata_text(reqs[0].payload), "u32[65536,65537,65538,65539,65540,65541,65542,65543]");
    EXPECT_EQ(edata_text(reqs[1].payload), "u32[]");
    EXPECT_EQ(edata_text(reqs[2].payload), "u32[7,9]");
}

TEST_F(EyeLinkOpen, LongRequestGoesOutIn8184BytePackets) {
    std::string json = R"({"$data": [{"$binary": {"base64": ")";
    // 15,000 bytes of binary: a message of 24 + 2 + 5 + 4 + 15,000 bytes.
    std::string b64;
    for (int i = 0; i < 5000; i++)
        b64 += "AAEC";
    json += b64 + R"(", "subType": "00"}}]})";
    tracker->set_responder(
        [](const sim::Request&) { return std::optional<sim::Reply>(sim::Reply{}); });
    EXPECT_EQ(command(d, 3, json), "{$data:[],success:true}");
    auto reqs = tracker->requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].payload.size(), 15009u);
    EXPECT_EQ(tracker->out_packet_sizes(), (std::vector<uint32_t>{8184, 6851}));
    // 20,000 message bytes: 8184 + 8184 + the rest.
    Bytes big(20000 - 24 - 2 - 9);
    json = R"({"$data": [{"$binary": {"base64": ")";
    std::string zeros;
    for (size_t i = 0; i < big.size() / 3; i++)
        zeros += "AAAA";
    json += zeros + R"(", "subType": "00"}}]})";
    EXPECT_EQ(command(d, 3, json), "{$data:[],success:true}");
    auto sizes = tracker->out_packet_sizes();
    EXPECT_EQ(std::vector<uint32_t>(sizes.begin() + 2, sizes.end()),
              (std::vector<uint32_t>{8184, 8184, 20000 - 2 * 8184}));
}

TEST_F(EyeLinkOpen, TwoRequestsNeverShareOrInterleavePackets) {
    tracker->hold_out(true);
    std::string first, second;
    std::string b64;
    for (int i = 0; i < 4000; i++)
        b64 += "AQID";
    std::thread a([&] {
        first = command(
            d, 1, R"({"$data": [{"$binary": {"base64": ")" + b64 + R"(", "subType": "00"}}]})");
    });
    ASSERT_TRUE(tracker->wait_for([&] { return tracker->held_out() == 1; }));
    std::thread b([&] { second = command(d, 2, R"({"$data": [42]})"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(tracker->held_out(), 1u); // the second waits for the first's packets
    tracker->hold_out(false);
    a.join();
    b.join();
    EXPECT_EQ(second, "{$data:[42],success:true}");
    auto reqs = tracker->requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].command, 1u);
    EXPECT_EQ(reqs[0].payload.size(), 9u + 12000u); // one bytes element
    EXPECT_EQ(reqs[1].command, 2u);
    EXPECT_EQ(tracker->out_packet_sizes(), (std::vector<uint32_t>{8184, 12035 - 8184, 35}));
    EXPECT_EQ(tracker->framing_errors(), 0);
}

TEST_F(EyeLinkOpen, ManyThreadsEachGetTheirOwnAnswers) {
    std::atomic<int> matched{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; i++) {
                int v = t * 1000 + i;
                std::string want = "{$data:[" + std::to_string(v) + "],success:true}";
                if (command(d, 100 + t, "{\"$data\": [" + std::to_string(v) + "]}") == want)
                    matched++;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(matched.load(), 400);
    std::vector<bool> seen(400);
    auto reqs = tracker->requests();
    uint32_t first = reqs[0].tid;
    for (auto& r : reqs)
        first = std::min(first, r.tid);
    for (auto& r : reqs) {
        ASSERT_LT(r.tid - first, 400u);
        seen[r.tid - first] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 400);
}

TEST_F(EyeLinkOpen, InvalidRequestBytesAnswerFalseAndSendNothing) {
    const uint8_t junk[8] = {8, 0, 0, 0, 1, 2, 3, 4};
    const uint8_t short_doc[5] = {5, 0, 0, 0, 0};
    struct Row {
        const uint8_t* bytes;
        uint32_t len;
    } rows[] = {{nullptr, 5}, {junk, 8}, {short_doc, 4}, {short_doc, 6}};
    for (const Row& row : rows) {
        uint32_t len = 0;
        uint8_t* reply = eye_cmd(d, 1, row.bytes, row.len, &len);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(len, 15u);
        EXPECT_EQ(bson_text(reply, len), "{success:false}");
        bson_free(reply);
    }
    EXPECT_TRUE(tracker->requests().empty());
    EXPECT_EQ(eye_error(d), nullptr);
    // A null handle: null, out length untouched.
    uint32_t len = 123;
    EXPECT_EQ(eye_cmd(nullptr, 1, short_doc, 5, &len), nullptr);
    EXPECT_EQ(len, 123u);
}

TEST_F(EyeLinkOpen, PartlyConvertedRequestIsSentAsFarAsItConverted) {
    // A boolean has no edata form: the elements before it are sent.
    eye_close(d);
    d = eye_open(usb_device, 1);
    std::string err = stderr_of([&] {
        EXPECT_EQ(command(d, 1, R"({"$data": [1, 2], "flag": true, "after": 3})"),
                  "{$data:[1,2],success:true}");
    });
    EXPECT_NE(err.find("eye_cmd: request converted only in part"), std::string::npos) << err;
    EXPECT_EQ(edata_text(tracker->requests().back().payload), "u32:1 u32:2");
}

TEST_F(EyeLinkOpen, RequestsBrokenInsideAreRefusedAndNothingIsSent) {
    using edata_test::bson_document;
    using edata_test::bson_element;
    using edata_test::hex;
    // Each holds its outer frame (length field, final zero byte); what
    // breaks is inside.
    Bytes unended = hex("0c000000 10 6100 01000000 01"); // {"a": 1} without its final zero
    const Bytes past_end = hex("ffffff7f 616200");       // a string of 0x7fffffff bytes
    struct Row {
        const char* name;
        Bytes bytes;
    } rows[] = {
        {"string length past the end", bson_document({bson_element(0x02, "s", past_end)})},
        {"string without its final zero",
         bson_document({bson_element(0x02, "s", hex("03000000 616263"))})},
        {"binary length past the end",
         bson_document({bson_element(0x05, "b", hex("00010000 00 0102"))})},
        {"sub-document length past the end",
         bson_document({bson_element(0x03, "d", hex("ff000000 00"))})},
        {"array length past the end, after an item that converts",
         bson_document(
             {bson_element(0x04, "$data",
                           bson_document({bson_element(0x10, "0", hex("01000000")),
                                          bson_element(0x04, "1", hex("00010000 00"))}))})},
        {"sub-document without its final zero", bson_document({bson_element(0x03, "d", unended)})},
        {"the same, 100 documents deep", edata_test::bson_nested(unended, 100)},
        {"a zero type byte before the end",
         bson_document({bson_element(0x10, "a", hex("01000000")), hex("00 0000")})},
        {"an element of unknown type", bson_document({bson_element(0x20, "a", hex("01000000"))})},
        {"a broken element after one that does not convert",
         bson_document({bson_element(0x08, "flag", hex("01")), bson_element(0x02, "s", past_end)})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(command(d, 1, row.bytes), "{success:false}");
    }
    EXPECT_TRUE(tracker->requests().empty());
    EXPECT_STREQ(eye_error(d), nullptr);

    // Well formed, with an element that has no edata form: sent as far as
    // it converted, as before.
    Bytes deep_valid = edata_test::bson_nested(hex("0c000000 10 6100 02000000 00"), 100);
    struct Partial {
        const char* name;
        Bytes bytes;
        const char* sent;
    } partial[] = {
        {"a scalar hint of the wrong type", bytes_of(R"({"$data": [{"$i32": 2.9}, 5]})"), "i32:2"},
        {"documents nested past the conversion's limit",
         bson_document({bson_element(0x04, "$data",
                                     bson_document({bson_element(0x10, "0", hex("01000000")),
                                                    bson_element(0x03, "1", deep_valid)}))}),
         "u32:1"},
    };
    for (const Partial& row : partial) {
        SCOPED_TRACE(row.name);
        size_t asked = tracker->requests().size();
        EXPECT_NE(command(d, 1, row.bytes).find("success:true"), std::string::npos);
        ASSERT_EQ(tracker->requests().size(), asked + 1);
        EXPECT_EQ(edata_text(tracker->requests().back().payload), row.sent);
    }
}

TEST_F(EyeLinkOpen, ResponseForNoTransactionIsReportedAndDropped) {
    std::string err = stderr_of([&] {
        tracker->queue_in(sim::packet(sim::message(0x52, 0x99, 1, 0, {1, 2}, true)));
        EXPECT_EQ(command(d, 1, R"({"$data": [5]})"), "{$data:[5],success:true}");
    });
    EXPECT_NE(err.find("zizoreze: trs not found for 0x99\n"), std::string::npos) << err;
    EXPECT_EQ(eye_error(d), nullptr);
}

// A tracker slow to answer command 77: each of its replies is held back
// and sent just before the reply to the next other command, wherever that
// command came from. Other commands are echoed at once.
constexpr uint32_t kSlowCommand = 77;
void answer_77_late(sim::Tracker* t) {
    auto owed = std::make_shared<Bytes>(); // the responder's alone (tracker lock)
    t->set_responder([owed](const sim::Request& r) {
        if (r.command != kSlowCommand) {
            sim::Reply now = echo(r);
            now.preceded_by.swap(*owed);
            return std::optional<sim::Reply>(now);
        }
        Bytes late = sim::packet(sim::message(0x52, r.tid, r.command, 0, r.payload, true));
        owed->insert(owed->end(), late.begin(), late.end());
        return std::optional<sim::Reply>();
    });
}

TEST_F(EyeLink, ALateReplyToAClosedSessionAnswersNothingLater) {
    answer_77_late(tracker);
    // Session 1 asks command 77 and closes before the tracker answers (a
    // script giving up and reopening).
    EyeDevice* first = eye_open(usb_device, 0);
    ASSERT_EQ(eye_error(first), nullptr);
    std::string unanswered;
    std::thread waiter([&] { unanswered = command(first, kSlowCommand, R"({"$data": [77]})"); });
    ASSERT_TRUE(tracker->wait_for([&] { return tracker->requests().size() == 1; }));
    eye_close(first);
    waiter.join();
    EXPECT_EQ(unanswered, "null");
    // Session 2's command 5: the late reply to 77 comes first and is dropped.
    EyeDevice* second = eye_open(usb_device, 0);
    ASSERT_EQ(eye_error(second), nullptr);
    std::string err = stderr_of(
        [&] { EXPECT_EQ(command(second, 5, R"({"$data": [5]})"), "{$data:[5],success:true}"); });
    char line[64];
    snprintf(line, sizeof line, "zizoreze: trs not found for %#x\n", tracker->requests()[0].tid);
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_STREQ(eye_error(second), nullptr);
    eye_close(second);
}

TEST_F(EyeLink, RepliesHeldAcrossClosesNeverAnswerAnotherCommand) {
    answer_77_late(tracker);
    std::mt19937 rng(43);
    uint32_t value = 0;
    std::atomic<int> astray{0};
    std::string err = stderr_of([&] {
        for (int round = 0; round < 40; round++) {
            EyeDevice* d = eye_open(usb_device, 0);
            ASSERT_EQ(eye_error(d), nullptr);
            // Commands answered at once, mixed with slow ones that wait on
            // threads of their own and are mostly answered after the close.
            std::vector<std::thread> slow;
            for (int step = 0, steps = 2 + int(rng() % 4); step < steps; step++) {
                std::string v = std::to_string(++value);
                std::string request = "{\"$data\": [" + v + "]}";
                std::string own = "{$data:[" + v + "],success:true}";
                if (rng() % 2) {
                    size_t asked = tracker->requests().size();
                    slow.emplace_back([d, request, own, &astray] {
                        std::string reply = command(d, kSlowCommand, request);
                        if (reply != "null" && reply != own) astray++;
                    });
                    if (!tracker->wait_for([&] { return tracker->requests().size() > asked; })) {
                        ADD_FAILURE() << "round " << round << ": the request never came";
                        break;
                    }
                } else if (command(d, 5, request) != own) {
                    astray++;
                }
            }
            eye_close(d);
            for (auto& t : slow)
                t.join();
        }
    });
    EXPECT_EQ(astray.load(), 0);
    // Replies did cross sessions, and were dropped there.
    EXPECT_NE(err.find("zizoreze: trs not found for "), std::string::npos);
}

void stream_cb(EyeDevice* d, uint32_t type, uint32_t cmd, EdataBuf* payload) {
    Stream* s = stream_state;
    uint32_t len = 0;
    uint8_t* doc = edata_to_bson_buf(payload, &len);
    std::string text = std::to_string(type) + "/" + std::to_string(cmd) + " " +
                       (*payload ? "" : "null ") + bson_text(doc, len);
    bson_free(doc);
    if (s->command_in_callback) {
        s->command_in_callback = false;
        auto q = from_json(R"({"$data": [1]})");
        uint32_t n = 0;
        uint8_t* r = eye_cmd(d, 9, bson_get_data(q.get()), q.get()->len, &n);
        s->command_reply = r ? bson_text(r, n) : "null";
        bson_free(r);
    }
    // The callback runs with the device lock held.
    EyeDevice* record = eye_handles_find(d);
    bool free = std::async(std::launch::async, [record] {
                    bool got = record && record->lock.try_lock();
                    if (got) record->lock.unlock();
                    return got;
                }).get();
    std::lock_guard<std::mutex> g(s->mu);
    s->got.push_back(text);
    if (!free) s->lock_held_elsewhere++;
    if (d != s->handle) s->other_handle++;
    if (s->close_in_callback) {
        eye_close(d);
        auto q = from_json(R"({"$data": [1]})");
        uint32_t n = 99;
        if (!eye_cmd(d, 9, bson_get_data(q.get()), q.get()->len, &n) && n == 99)
            s->null_after_close++;
    }
}

TEST_F(EyeLinkOpen, StreamedMessagesReachTheCallbackInOrder) {
    Stream& s = stream;
    // Before eye_setup, streamed messages are cut and dropped.
    tracker->queue_in(sim::packet(sim::message(0x60, 0, 1, 0, {}, false)));
    // Taken (the queue is empty) and handled (the IN transfer is back).
    ASSERT_TRUE(
        tracker->wait_for([&] { return tracker->in_queue_empty() && tracker->pending_in() == 1; }));
    uint32_t out = 0;
    eye_setup(d, stream_cb, nullptr, 0, &out);
    Bytes m1 = sim::message(0x60, 0, 1, 0, sim::gaze_payload(1, 2, 0.5, 1.5), true);
    Bytes m2 = sim::message(0x61, 0, 2, 0, {}, false);
    Bytes m3 = sim::message(0x62, 0, 3, 0, edata_of(R"({"$data": ["x"]})"), true);
    Bytes all = m1;
    all.insert(all.end(), m2.begin(), m2.end());
    all.insert(all.end(), m3.begin(), m3.end());
    Bytes p = sim::packet(all);
    // Three messages in one packet, the packet over three transfers.
    tracker->queue_in(Bytes(p.begin(), p.begin() + 5));
    tracker->queue_in(Bytes(p.begin() + 5, p.begin() + 40));
    tracker->queue_in(Bytes(p.begin() + 40, p.end()));
    ASSERT_TRUE(tracker->wait_for([&] {
        std::lock_guard<std::mutex> g(s.mu);
        return s.got.size() == 3;
    }));
    EXPECT_EQ(s.got, (std::vector<std::string>{"96/1 {$data:[1,2L,0.5,1.5]}",
                                               "97/2 null {$data:[]}", "98/3 {$data:[\"x\"]}"}));
    EXPECT_EQ(s.lock_held_elsewhere, 3);
    EXPECT_EQ(s.other_handle, 0);
}

TEST_F(EyeLinkOpen, CloseInsideTheCallbackStopsDeliveryAtOnce) {
    Stream& s = stream;
    s.close_in_callback = true;
    uint32_t out = 0;
    eye_setup(d, stream_cb, nullptr, 0, &out);
    Bytes body;
    for (uint32_t i = 0; i < 3; i++) {
        Bytes m = sim::message(0x60, 0, i, 0, {}, false);
        body.insert(body.end(), m.begin(), m.end());
    }
    uint64_t freed = eye_link_stats.devices_freed.load();
    tracker->queue_in(sim::packet(body));
    ASSERT_TRUE(tracker->wait_for([&] { return eye_link_stats.devices_freed.load() > freed; }));
    EXPECT_EQ(s.got.size(), 1u);
    EXPECT_EQ(s.null_after_close, 1); // a closed handle: null from eye_cmd
    EXPECT_EQ(eye_link_stats.freed_off_event_thread.load(), 0u);
    d = nullptr; // closed by the callback
}

TEST_F(EyeLinkOpen, CommandsInsideTheCallbackFailAtOnce) {
    eye_wait_period_ms.store(kLongPeriodMs);
    Stream& s = stream;
    s.command_in_callback = true;
    uint32_t out = 0;
    eye_setup(d, stream_cb, nullptr, 0, &out);
    auto start = std::chrono::steady_clock::now();
    tracker->queue_in(sim::packet(sim::message(0x60, 0, 1, 0, {}, false)));
    ASSERT_TRUE(tracker->wait_for([&] {
        std::lock_guard<std::mutex> g(s.mu);
        return s.got.size() == 1;
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce);
    EXPECT_EQ(s.command_reply, "{success:false}");
    EXPECT_STREQ(eye_error(d), "timeout");
}

TEST_F(EyeLinkOpen, StreamFaultsFailTheWaiterAndTheStreamGoesOn) {
    Bytes len1 = sim::message(0x60, 0, 1, 0, {}, false);
    len1[23] = 1;
    Bytes huge = sim::message(0x60, 0, 1, 0, {}, false);
    huge[20] = 0x10;
    struct Row {
        const char* name;
        Bytes bytes;
    } rows[] = {
        {"channel word 0", sim::packet(sim::message(0x60, 0, 1, 0, {}, false), 0)},
        {"packet length below 8", sim::packet({}, 1, 4)},
        {"message length 1", sim::packet(len1)},
        {"huge message length", sim::packet(huge)},
    };
    eye_wait_period_ms.store(kLongPeriodMs);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        eye_close(d);
        d = eye_open(usb_device, 0);
        ASSERT_EQ(eye_error(d), nullptr);
        Stream& s = stream;
        {
            std::lock_guard<std::mutex> g(s.mu);
            s.got.clear();
            s.handle = d;
        }
        uint32_t out = 0;
        eye_setup(d, stream_cb, nullptr, 0, &out);
        tracker->set_responder([](const sim::Request&) { return std::optional<sim::Reply>(); });
        std::string reply;
        auto start = std::chrono::steady_clock::now();
        size_t n = tracker->requests().size();
        std::thread waiter([&] { reply = command(d, 1, R"({"$data": [1]})"); });
        EXPECT_TRUE(tracker->wait_for([&] { return tracker->requests().size() > n; }));
        tracker->queue_in(row.bytes);
        waiter.join();
        EXPECT_EQ(reply, "{success:false}");
        EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce);
        EXPECT_STREQ(eye_error(d), "error in eye tracker command stream");
        // The IN transfer keeps running and cutting restarts.
        tracker->queue_in(sim::packet(sim::message(0x60, 0, 7, 0, {}, false)));
        ASSERT_TRUE(tracker->wait_for([&] {
            std::lock_guard<std::mutex> g(s.mu);
            return s.got.size() == 1;
        }));
        EXPECT_EQ(s.got[0], "96/7 null {$data:[]}");
        EXPECT_EQ(s.other_handle, 0);
        tracker->set_responder(
            [](const sim::Request& r) { return std::optional<sim::Reply>(echo(r)); });
    }
}

TEST_F(EyeLinkOpen, FailedOutPacketIsAStreamError) {
    tracker->fail_next_out(-EPROTO);
    EXPECT_EQ(command(d, 1, R"({"$data": [1]})"), "{success:false}");
    EXPECT_STREQ(eye_error(d), "error in eye tracker command stream");
}

TEST_F(EyeLinkOpen, FailedInTransfersAreRetriedEightTimesInARow) {
    Stream& s = stream;
    uint32_t out = 0;
    eye_setup(d, stream_cb, nullptr, 0, &out);
    // Eight failures in a row: resubmitted each time, the stream goes on.
    tracker->fail_in(8, -EPROTO);
    tracker->queue_in(sim::packet(sim::message(0x60, 0, 1, 0, {}, false)));
    ASSERT_TRUE(tracker->wait_for([&] {
        std::lock_guard<std::mutex> g(s.mu);
        return s.got.size() == 1;
    }));
    EXPECT_EQ(eye_error(d), nullptr);
    // Nine: a stream error, and the IN transfer is not submitted again.
    tracker->fail_in(9, -EPROTO);
    ASSERT_TRUE(tracker->wait_for([&] { return eye_error(d) != nullptr; }));
    EXPECT_STREQ(eye_error(d), "error in eye tracker command stream");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(tracker->pending_in(), 0u);
}

TEST_F(EyeLinkOpen, WaitGivesUpOnlyAfterAWholePeriodWithoutActivity) {
    eye_wait_period_ms.store(300);
    tracker->set_responder([](const sim::Request&) { return std::optional<sim::Reply>(); });
    // A streaming device keeps the request waiting past many periods (the
    // samples go on well after the reply, however late the request).
    tracker->stream_gaze(400, 200, 1); // two seconds of samples
    std::string reply;
    std::thread waiter([&] { reply = command(d, 1, R"({"$data": [1]})"); });
    ASSERT_TRUE(tracker->wait_for([&] { return tracker->requests().size() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    auto reqs = tracker->requests();
    ASSERT_EQ(reqs.size(), 1u);
    tracker->queue_in(sim::packet(sim::message(0x52, reqs[0].tid, 1, 0, {}, false)));
    waiter.join();
    EXPECT_EQ(reply, "{$data:[],success:true}");
    tracker->wait_stream_done();
    // A silent device: "timeout" after one period, and later commands fail.
    EXPECT_EQ(command(d, 2, R"({"$data": [1]})"), "{success:false}");
    EXPECT_STREQ(eye_error(d), "timeout");
    EXPECT_EQ(command(d, 3, R"({"$data": [1]})"), "{success:false}");
    EXPECT_EQ(tracker->requests().size(), 2u);
}

TEST_F(EyeLinkOpen, UnplugWhileACommandWaitsFailsItAtOnce) {
    eye_wait_period_ms.store(kLongPeriodMs);
    tracker->set_responder([](const sim::Request&) { return std::optional<sim::Reply>(); });
    std::string reply;
    auto start = std::chrono::steady_clock::now();
    std::thread waiter([&] { reply = command(d, 1, R"({"$data": [1]})"); });
    ASSERT_TRUE(tracker->wait_for([&] { return tracker->requests().size() == 1; }));
    sim::Bus::get().unplug(tracker);
    waiter.join();
    EXPECT_EQ(reply, "{success:false}");
    EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce);
    EXPECT_STREQ(eye_error(d), "device disconnected");
}

TEST_F(EyeLinkOpen, CloseWithAPacketInFlightEndsTheWaitAndFreesTheRecord) {
    tracker->hold_out(true);
    uint8_t* reply = reinterpret_cast<uint8_t*>(1);
    uint32_t len = 77;
    std::thread waiter([&] {
        auto q = from_json(R"({"$data": [1]})");
        reply = eye_cmd(d, 1, bson_get_data(q.get()), q.get()->len, &len);
    });
    ASSERT_TRUE(tracker->wait_for([&] { return tracker->held_out() == 1; }));
    uint32_t setup_out = 99;
    EyeDevice* device = d;
    std::thread setup([&setup_out, device] { eye_setup(device, nullptr, nullptr, 0, &setup_out); });
    // Queued behind the command: the opener, the IN and OUT transfers and the
    // two calls (each for the call and for its request) hold references.
    EyeDevice* record = eye_handles_find(d);
    ASSERT_TRUE(tracker->wait_for([&] { return record->refs.load() == 7; }));
    uint64_t freed = eye_link_stats.devices_freed.load();
    eye_close(d);
    d = nullptr;
    waiter.join();
    setup.join();
    EXPECT_EQ(reply, nullptr); // the closed outcomes
    EXPECT_EQ(len, 77u);
    EXPECT_EQ(setup_out, 0u);
    ASSERT_TRUE(tracker->wait_for([&] { return eye_link_stats.devices_freed.load() > freed; }));
    EXPECT_EQ(eye_link_stats.freed_off_event_thread.load(), 0u);
    EXPECT_EQ(tracker->held_out(), 0u); // the held packet was cancelled
}

TEST_F(EyeLinkOpen, ErrorTextsStayValidAndAreNotCopiedTwice) {
    tracker->fail_next_out(-EPROTO);
    command(d, 1, R"({"$data": [1]})");
    const char* first = eye_error(d);
    ASSERT_STREQ(first, "error in eye tracker command stream");
    eye_set_error(eye_handles_find(d), "timeout");
    eye_set_error(eye_handles_find(d), "error in eye tracker command stream");
    EXPECT_EQ(eye_error(d), first); // the same text, not a new copy
    EXPECT_STREQ(first, "error in eye tracker command stream");
}

std::atomic<bool> open_armed{false};
std::atomic<EyeDevice*> opened_in_callback{nullptr};
void open_in_callback(libusb_device* dev, int arrived, uint16_t, uint16_t, uint8_t, uint8_t) {
    if (arrived && open_armed.load() && !opened_in_callback.load())
        opened_in_callback.store(eye_open(dev, 0));
}

TEST_F(EyeLink, OpenFromAHotplugCallbackRefusesWithoutBlocking) {
    char* err = nullptr;
    int handle = eye_hotplug_register(open_in_callback, &err);
    ASSERT_NE(handle, 0);
    // A device plugged after registering arrives on the event thread.
    opened_in_callback = nullptr;
    open_armed = true;
    sim::Bus::get().plug("SN-0002");
    ASSERT_TRUE(tracker->wait_for([] { return opened_in_callback.load() != nullptr; }));
    open_armed = false;
    EyeDevice* d = opened_in_callback.load();
    EXPECT_STREQ(eye_error(d), "eye_open called from a USB callback");
    eye_close(d);
    eye_hotplug_unregister(handle);
}

// What a hotplug callback got when it set up and asked the open device, on
// the arrival of another tracker.
struct FromHotplug {
    std::atomic<EyeDevice*> device{nullptr}; // armed while set
    std::atomic<bool> done{false};
    uint32_t setup_out = 99;
    std::string reply;
};
FromHotplug from_hotplug;
void commands_in_callback(libusb_device*, int arrived, uint16_t, uint16_t, uint8_t, uint8_t) {
    EyeDevice* d = from_hotplug.device.load();
    if (!arrived || !d || from_hotplug.done.load()) return;
    eye_setup(d, nullptr, nullptr, 0, &from_hotplug.setup_out);
    from_hotplug.reply = command(d, 5, R"({"$data": [5]})");
    from_hotplug.done.store(true);
}

TEST_F(EyeLinkOpen, CommandsFromAHotplugCallbackAreRefusedAndTheDeviceStaysUsable) {
    char* err = nullptr;
    int handle = eye_hotplug_register(commands_in_callback, &err);
    ASSERT_NE(handle, 0);
    // Armed after registering: the devices present then were reported on
    // this thread. A tracker plugged now arrives on the event thread.
    from_hotplug.device.store(d);
    sim::Bus::get().plug("SN-0005");
    ASSERT_TRUE(tracker->wait_for([] { return from_hotplug.done.load(); }));
    eye_hotplug_unregister(handle);
    EXPECT_EQ(from_hotplug.setup_out, 0u);
    EXPECT_EQ(from_hotplug.reply, "{success:false}");
    EXPECT_TRUE(tracker->requests().empty()); // nothing was sent
    // The device is as it was: no error text, and it answers.
    EXPECT_STREQ(eye_error(d), nullptr);
    EXPECT_EQ(command(d, 6, R"({"$data": [6]})"), "{$data:[6],success:true}");
    EXPECT_STREQ(eye_error(d), nullptr);
}

std::atomic<int> last_arrival{-1};
void note_arrival(libusb_device*, int arrived, uint16_t vendor, uint16_t, uint8_t,
                  uint8_t address) {
    if (arrived && vendor == sim::kVendor) last_arrival.store(address);
}

TEST_F(EyeLink, AHotplugHandleGivesItsReferenceBackOnlyOnce) {
    char* err = nullptr;
    int first = eye_hotplug_register(nullptr, &err);
    ASSERT_NE(first, 0);
    EXPECT_EQ(eye_usb_context.refs.load(), 1u);
    // Twice in a row, then 0 and a handle never returned.
    eye_hotplug_unregister(first);
    eye_hotplug_unregister(first);
    eye_hotplug_unregister(0);
    eye_hotplug_unregister(first + 1000);
    EXPECT_EQ(eye_usb_context.refs.load(), 0u);
    // Two threads at once, each twice.
    for (int round = 0; round < 20; round++) {
        int handle = eye_hotplug_register(nullptr, &err);
        ASSERT_NE(handle, 0);
        std::atomic<bool> go{false};
        auto unregister = [&] {
            while (!go.load()) {
            }
            eye_hotplug_unregister(handle);
            eye_hotplug_unregister(handle);
        };
        std::thread a(unregister), b(unregister);
        go = true;
        a.join();
        b.join();
        ASSERT_EQ(eye_usb_context.refs.load(), 0u) << "round " << round;
    }
    // A new registration has a running event thread: a tracker plugged now
    // reaches its callback.
    last_arrival = -1;
    int handle = eye_hotplug_register(note_arrival, &err);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(eye_usb_context.refs.load(), 1u);
    sim::Tracker* plugged = sim::Bus::get().plug("SN-0003");
    EXPECT_TRUE(tracker->wait_for([&] { return last_arrival.load() == plugged->address(); }));
    eye_hotplug_unregister(handle);
    eye_hotplug_unregister(handle);
    EXPECT_EQ(eye_usb_context.refs.load(), 0u);
    // And the event thread ends after its idle period.
    EXPECT_TRUE(tracker->wait_for([] { return !eye_usb_thread_running(&eye_usb_context); }));
}

TEST_F(EyeLinkOpen, AClosedHandleGivesEveryCallItsFailureValue) {
    uint64_t freed = eye_link_stats.devices_freed.load();
    eye_close(d);
    eye_close(d);
    // The record is gone: nothing below may read it (the sanitizer build
    // would tell).
    ASSERT_TRUE(tracker->wait_for([&] { return eye_link_stats.devices_freed.load() > freed; }));
    auto q = from_json(R"({"$data": [1]})");
    uint32_t never_returned = 0;
    EyeDevice* handles[] = {d, nullptr, reinterpret_cast<EyeDevice*>(&never_returned)};
    for (EyeDevice* h : handles) {
        EXPECT_EQ(eye_error(h), nullptr);
        EXPECT_STREQ(eye_serial(h), "");
        uint32_t out = 99;
        eye_setup(h, stream_cb, nullptr, 0, &out);
        EXPECT_EQ(out, 0u);
        uint32_t len = 77;
        EXPECT_EQ(eye_cmd(h, 1, bson_get_data(q.get()), q.get()->len, &len), nullptr);
        EXPECT_EQ(len, 77u);
        eye_close(h);
    }
    EXPECT_EQ(never_returned, 0u);
    EXPECT_TRUE(tracker->requests().empty());
}

TEST_F(EyeLinkOpen, CloseRacingCommandsOnOneDevice) {
    for (int round = 0; round < 10; round++) {
        if (round > 0) {
            // A fresh tracker: answers meant for the last round's device
            // may still wait in the old one.
            sim::Tracker* t = sim::Bus::get().plug();
            t->set_responder(
                [](const sim::Request& r) { return std::optional<sim::Reply>(echo(r)); });
            eye_hotplug_unref(usb_device);
            usb_device = device_of(t);
            ASSERT_NE(usb_device, nullptr);
            d = eye_open(usb_device, 0);
            ASSERT_EQ(eye_error(d), nullptr);
        }
        std::atomic<bool> go{false};
        auto commands = [&] {
            while (!go.load()) {
            }
            // Each command is answered, or refused as closed; none goes astray.
            for (int i = 0; i < 5; i++) {
                std::string reply = command(d, 1, R"({"$data": [1]})");
                if (reply != "null" && reply != "{$data:[1],success:true}")
                    ADD_FAILURE() << "round " << round << ": " << reply;
            }
        };
        std::thread a(commands), b(commands);
        std::thread closer([&] {
            while (!go.load()) {
            }
            eye_close(d);
        });
        go = true;
        a.join();
        b.join();
        closer.join();
        eye_close(d);
    }
}

// Closes an open handle and waits until its record is freed, so that the
// next record may take over its memory.
void close_and_wait_for_free(sim::Tracker* t, EyeDevice* d) {
    uint64_t freed = eye_link_stats.devices_freed.load();
    eye_close(d);
    ASSERT_TRUE(t->wait_for([&] { return eye_link_stats.devices_freed.load() > freed; }));
}

TEST_F(EyeLink, AClosedHandleNeverReachesADeviceOpenedLater) {
    tracker->set_responder(
        [](const sim::Request& r) { return std::optional<sim::Reply>(echo(r)); });
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        EyeDevice* a = eye_open(usb_device, 0);
        ASSERT_EQ(eye_error(a), nullptr);
        close_and_wait_for_free(tracker, a);
        EyeDevice* b = eye_open(usb_device, 0);
        ASSERT_EQ(eye_error(b), nullptr);
        EXPECT_NE(b, a);
        // The script's second close of a, as a finaliser after an explicit one.
        eye_close(a);
        EXPECT_EQ(eye_error(a), nullptr);
        ASSERT_EQ(command(b, 1, R"({"$data": [1]})"), "{$data:[1],success:true}");
        close_and_wait_for_free(tracker, b);
    }
}

TEST_F(EyeLink, AMadeUpHandleNeverReachesAnOpenDevice) {
    tracker->set_responder(
        [](const sim::Request& r) { return std::optional<sim::Reply>(echo(r)); });
    EyeDevice* open = eye_open(usb_device, 0);
    ASSERT_EQ(eye_error(open), nullptr);
    // What a script may pass by mistake: small numbers (an index, a count)
    // and the address of some other object of its own.
    uint32_t other_object = 0;
    std::vector<EyeDevice*> made_up{reinterpret_cast<EyeDevice*>(&other_object)};
    for (uintptr_t n = 1; n <= 4096; n++)
        made_up.push_back(reinterpret_cast<EyeDevice*>(n));
    for (EyeDevice* h : made_up) {
        EXPECT_STREQ(eye_serial(h), "");
        eye_close(h);
    }
    EXPECT_EQ(command(open, 1, R"({"$data": [1]})"), "{$data:[1],success:true}");
    close_and_wait_for_free(tracker, open);
}

TEST_F(EyeLink, StaleClosesRacingOpensLeaveTheNewDeviceOpen) {
    tracker->set_responder(
        [](const sim::Request& r) { return std::optional<sim::Reply>(echo(r)); });
    std::atomic<EyeDevice*> stale{nullptr};
    std::atomic<bool> done{false};
    // Closes whatever handle was closed last, over and over, while the next
    // device is being opened; stopped however the test ends.
    std::thread closer([&] {
        while (!done.load()) {
            if (EyeDevice* h = stale.load()) eye_close(h);
            std::this_thread::yield();
        }
    });
    struct Stop {
        std::atomic<bool>& done;
        std::thread& thread;
        ~Stop() {
            done = true;
            thread.join();
        }
    } stop{done, closer};
    for (int round = 0; round < 50; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        EyeDevice* a = eye_open(usb_device, 0);
        ASSERT_EQ(eye_error(a), nullptr);
        close_and_wait_for_free(tracker, a);
        stale.store(a);
        EyeDevice* b = eye_open(usb_device, 0);
        ASSERT_EQ(eye_error(b), nullptr);
        ASSERT_EQ(command(b, 1, R"({"$data": [1]})"), "{$data:[1],success:true}");
        close_and_wait_for_free(tracker, b);
    }
}

TEST_F(EyeLink, AnEndedHotplugHandleNeverEndsALaterRegistration) {
    char* err = nullptr;
    int first = eye_hotplug_register(nullptr, &err);
    ASSERT_NE(first, 0);
    eye_hotplug_unregister(first);
    last_arrival = -1;
    int second = eye_hotplug_register(note_arrival, &err);
    ASSERT_NE(second, 0);
    EXPECT_NE(second, first);
    eye_hotplug_unregister(first);
    EXPECT_EQ(eye_usb_context.refs.load(), 1u);
    sim::Tracker* plugged = sim::Bus::get().plug("SN-0004");
    EXPECT_TRUE(tracker->wait_for([&] { return last_arrival.load() == plugged->address(); }));
    eye_hotplug_unregister(second);
    EXPECT_EQ(eye_usb_context.refs.load(), 0u);
}

} // namespace

namespace {

TEST_F(EyeLink, TracesFollowTheVerbosity) {
    tracker->set_responder(
        [](const sim::Request& r) { return std::optional<sim::Reply>(echo(r)); });
    std::string err = stderr_of([&] {
        EyeDevice* d = eye_open(usb_device, 3);
        EXPECT_EQ(command(d, 7, R"({"$data": [5]})"), "{$data:[5],success:true}");
        eye_close(d);
    });
    // The transaction id, as the traces write it.
    uint32_t tid = tracker->requests().back().tid;
    std::string id = std::to_string(tid);
    char id_hex[9];
    snprintf(id_hex, sizeof id_hex, "%08x", tid);
    const std::string lines[] = {
        "ctrl-> req=66 val=0 idx=0\n",
        "ctrl-> req=65 val=0 idx=0\n",
        "-> {tid=" + id + " type=0x51 cmd=0x7 err=0 len=0xb}\n",
        "submit next id=" + id + " size=43 remain=0\n",
        // The packet: channel 0, length 35, the header, prefix and u32 5.
        "-> 000000002300000000000051" + std::string(id_hex) +
            "000000000000000700000000"
            "0000000b0000020000000400000005\n",
        "<- {tid=" + id + " type=0x52 cmd=0x7 err=0 len=0xb}\n",
        "usb: have=35 need=35\n",
    };
    for (const std::string& want : lines) {
        EXPECT_NE(err.find(want), std::string::npos) << want << "\nin:\n" << err;
    }
    // Verbosity 0: silent.
    err = stderr_of([&] {
        EyeDevice* d = eye_open(usb_device, 0);
        EXPECT_EQ(command(d, 7, R"({"$data": [5]})"), "{$data:[5],success:true}");
        eye_close(d);
    });
    EXPECT_EQ(err, "");
}

// Decision: once the process exits, no callback reaches the scripts. The
// child registers its own exit handler before the link's, so it runs after
// the link's handler, while samples keep coming.
std::atomic<bool> exit_begun{false};
std::atomic<int> samples_before_exit{0};
void late_check(EyeDevice*, uint32_t, uint32_t, EdataBuf*) {
    samples_before_exit++;
    if (exit_begun.load()) {
        fputs("callback after exit\n", stderr);
        _exit(3);
    }
}
void after_link_exit_handler() {
    exit_begun = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

TEST(EyeLinkExit, NoCallbackOnceExitHasBegun) {
    // The child starts afresh (its own testbed), not as a fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            atexit(after_link_exit_handler);
            sim::Tracker* t = sim::Bus::get().plug();
            libusb_device* dev = device_of(t);
            EyeDevice* d = eye_open(dev, 0);
            uint32_t out = 0;
            t->set_responder(
                [](const sim::Request&) { return std::optional<sim::Reply>(sim::Reply{}); });
            eye_setup(d, late_check, nullptr, 0, &out);
            t->stream_gaze(1000000, 5000, 1);
            if (!t->wait_for([] { return samples_before_exit.load() > 20; })) _exit(4);
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

namespace {

struct DeferLog {
    std::mutex mu;
    std::vector<int> queued, ran;
    int off_event_thread = 0;
};
DeferLog defer_log;

void deferred(void* arg) {
    std::lock_guard<std::mutex> g(defer_log.mu);
    defer_log.ran.push_back(int(reinterpret_cast<intptr_t>(arg)));
    if (!eye_usb_on_event_thread()) defer_log.off_event_thread++;
}

TEST_F(EyeLink, DeferredCallsRunInQueueOrderOnTheEventThread) {
    char* err = nullptr;
    int handle = eye_hotplug_register(nullptr, &err); // keeps the event thread running
    ASSERT_NE(handle, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; i++) {
                // The log's lock makes the queueing order observable.
                std::lock_guard<std::mutex> g(defer_log.mu);
                int id = t * 100 + i;
                defer_log.queued.push_back(id);
                eye_usb_defer(&eye_usb_context, deferred, reinterpret_cast<void*>(intptr_t(id)));
            }
        });
    }
    for (auto& th : threads)
        th.join();
    ASSERT_TRUE(tracker->wait_for([] {
        std::lock_guard<std::mutex> g(defer_log.mu);
        return defer_log.ran.size() == 200;
    }));
    EXPECT_EQ(defer_log.ran, defer_log.queued);
    EXPECT_EQ(defer_log.off_event_thread, 0);
    eye_hotplug_unregister(handle);
}

} // namespace
