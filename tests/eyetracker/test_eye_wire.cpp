// Framing without USB: requests cut into packets, and received bytes cut
// into messages whatever the transfer boundaries, with malformed framing
// ending in a stream error. Expected bytes are built here from the wire
// tables, not with the code under test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edata_test_util.h"
#include "eye_wire.h"

using edata_test::Buf;
using edata_test::Bytes;

namespace {

void le32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b.push_back(uint8_t(v >> (8 * i)));
}
void be32(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; i--)
        b.push_back(uint8_t(v >> (8 * i)));
}

struct Msg {
    uint32_t type, tid, command, error;
    Bytes payload;    // delivered payload bytes
    bool has_payload; // false: length field 0
    bool operator==(const Msg& o) const {
        return type == o.type && tid == o.tid && command == o.command && error == o.error &&
               payload == o.payload && has_payload == o.has_payload;
    }
};

Bytes message(const Msg& m) {
    Bytes b;
    be32(b, m.type);
    be32(b, m.tid);
    be32(b, 0);
    be32(b, m.command);
    be32(b, m.error);
    be32(b, m.has_payload ? uint32_t(m.payload.size() + 2) : 0);
    if (m.has_payload) {
        b.push_back(0xAB); // the prefix is ignored on receipt
        b.push_back(0xCD);
        b.insert(b.end(), m.payload.begin(), m.payload.end());
    }
    return b;
}

// A received packet: channel, length word (whole packet), body.
Bytes packet(const Bytes& body, uint32_t channel = 1, int64_t length = -1) {
    Bytes b;
    le32(b, channel);
    le32(b, length < 0 ? uint32_t(body.size() + 8) : uint32_t(length));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Collector {
    std::vector<Msg> got;
    int stop_after = -1; // ask to stop after this many messages
    static int sink(void* ctx, const EyeMessageHeader* h, EdataBuf* payload) {
        auto* self = static_cast<Collector*>(ctx);
        Msg m{h->type, h->tid, h->command, h->error, {}, *payload != nullptr};
        m.payload = edata_test::view_bytes(payload);
        edata_buf_free(payload);
        self->got.push_back(m);
        return self->stop_after >= 0 && int(self->got.size()) >= self->stop_after;
    }
};

// Feeds the stream in pieces ending at the given cut points.
std::vector<Msg> feed(const Bytes& stream, const std::vector<size_t>& cuts,
                      std::vector<EyeCutResult>* results = nullptr) {
    EyeCutter cutter{};
    Collector c;
    size_t at = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(stream.size());
    for (size_t end : ends) {
        EyeCutResult r = eye_cut(&cutter, stream.data() + at, end - at, 0, Collector::sink, &c);
        if (results) results->push_back(r);
        at = end;
    }
    eye_cutter_reset(&cutter);
    return c.got;
}

const Msg gaze{0x53, 0, 2000, 0, {0x02, 0, 0, 0, 4, 0, 0, 0, 9}, true};
const Msg answer{0x52, 7, 12, 5, {}, false};
const Msg empty_body{0x52, 8, 12, 0, {}, true}; // length 2: prefix only
Msg big(size_t n) {
    Msg m{0x60, 1, 3, 0, Bytes(n), true};
    for (size_t i = 0; i < n; i++)
        m.payload[i] = uint8_t(i * 7);
    return m;
}

struct StreamCase {
    const char* name;
    Bytes stream;
    std::vector<Msg> expected;
};

std::vector<StreamCase> stream_cases() {
    Msg large = big(20000);
    Bytes gaze_msg = message(gaze);
    Bytes large_msg = message(large);
    // One message spread over three packets (and so over any transfers).
    Bytes three_packets = cat({packet(Bytes(large_msg.begin(), large_msg.begin() + 8000)),
                               packet(Bytes(large_msg.begin() + 8000, large_msg.begin() + 16000)),
                               packet(Bytes(large_msg.begin() + 16000, large_msg.end()))});
    return {
        {"one message", packet(message(gaze)), {gaze}},
        {"three in one packet",
         packet(cat({message(gaze), message(answer), message(empty_body)})),
         {gaze, answer, empty_body}},
        {"message over three packets", three_packets, {large}},
        {"packet of length word 8 between",
         cat({packet({}), packet(message(answer)), packet({})}),
         {answer}},
        {"header split across packets",
         cat({packet(Bytes(gaze_msg.begin(), gaze_msg.begin() + 5)),
              packet(Bytes(gaze_msg.begin() + 5, gaze_msg.end()))}),
         {gaze}},
        {"message length 0 then a payload",
         packet(cat({message(answer), message(gaze)})),
         {answer, gaze}},
    };
}

} // namespace

TEST(EyeWire, EveryStreamCutsTheSameAtEverySplitPoint) {
    for (const StreamCase& sc : stream_cases()) {
        SCOPED_TRACE(sc.name);
        EXPECT_EQ(feed(sc.stream, {}), sc.expected);
        // Two transfers, split at every byte.
        for (size_t i = 1; i < sc.stream.size(); i += (sc.stream.size() > 400 ? 97 : 1))
            ASSERT_EQ(feed(sc.stream, {i}), sc.expected) << "split at " << i;
        // Three transfers around the packet header boundaries.
        for (size_t i = 1; i < 20 && i < sc.stream.size(); i++)
            ASSERT_EQ(feed(sc.stream, {i, i + 1}), sc.expected) << "split at " << i;
        // One byte per transfer: header bytes arrive alone.
        std::vector<size_t> each;
        for (size_t i = 1; i < sc.stream.size() && i < 200; i++)
            each.push_back(i);
        if (sc.stream.size() < 200) {
            ASSERT_EQ(feed(sc.stream, each), sc.expected);
        }
    }
}

TEST(EyeWire, ShortPayloadOfAPacketIsDeliveredAsSoonAsItArrives) {
    // The last bytes of a packet (fewer than 8) come alone in a transfer:
    // the message is complete then and nothing waits for more bytes.
    Bytes s = packet(message(answer));
    std::vector<EyeCutResult> results;
    auto got = feed(s, {s.size() - 3}, &results);
    EXPECT_EQ(got, std::vector<Msg>{answer});
}

TEST(EyeWire, MalformedFramingIsAStreamErrorAndCuttingRestartsAfterIt) {
    Bytes good = packet(message(gaze));
    Bytes huge_msg = message(answer);
    huge_msg[23] = 0x01; // length field 0x04000001: above 64 MiB
    huge_msg[20] = 0x04;
    Bytes len1 = message(answer);
    len1[23] = 1;
    struct Row {
        const char* name;
        Bytes bad;
    } rows[] = {
        {"channel word 0", packet(message(gaze), 0)},
        {"channel word 2", packet(message(gaze), 2)},
        {"packet length 0", packet({}, 1, 0)},
        {"packet length 7", packet({}, 1, 7)},
        {"packet length above 8 + 64 MiB", packet({}, 1, 8 + (64u << 20) + 1)},
        {"message length 1", packet(len1)},
        {"message length above 64 MiB", packet(huge_msg)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EyeCutter cutter{};
        Collector c;
        // A good message, then the bad framing and bytes after it in the
        // same transfer: the good one is delivered, the rest dropped.
        Bytes first = cat({good, row.bad, good});
        EXPECT_EQ(eye_cut(&cutter, first.data(), first.size(), 0, Collector::sink, &c),
                  EYE_CUT_STREAM_ERROR);
        EXPECT_EQ(c.got.size(), 1u);
        EXPECT_EQ(cutter.raw, nullptr);
        EXPECT_EQ(cutter.message, nullptr);
        // The next transfer starts afresh.
        EXPECT_EQ(eye_cut(&cutter, good.data(), good.size(), 0, Collector::sink, &c), EYE_CUT_MORE);
        EXPECT_EQ(c.got, (std::vector<Msg>{gaze, gaze}));
        eye_cutter_reset(&cutter);
    }
}

TEST(EyeWire, LargestMessageAndPacketAreAccepted) {
    // The limits themselves are no error: a packet of 8 + 64 MiB announced,
    // and a message of 64 MiB announced, wait for their bytes.
    EyeCutter cutter{};
    Collector c;
    Bytes p = packet({}, 1, 8 + (64u << 20));
    EXPECT_EQ(eye_cut(&cutter, p.data(), p.size(), 0, Collector::sink, &c), EYE_CUT_MORE);
    eye_cutter_reset(&cutter);
    Bytes m = message(answer);
    m[20] = 0x04; // length 0x04000000
    m[23] = 0;
    p = packet(m);
    EXPECT_EQ(eye_cut(&cutter, p.data(), p.size(), 0, Collector::sink, &c), EYE_CUT_MORE);
    EXPECT_TRUE(c.got.empty());
    eye_cutter_reset(&cutter);
}

TEST(EyeWire, SinkStopLeavesTheRestUndispatched) {
    Bytes s = packet(cat({message(gaze), message(answer), message(gaze)}));
    EyeCutter cutter{};
    Collector c;
    c.stop_after = 1;
    EXPECT_EQ(eye_cut(&cutter, s.data(), s.size(), 0, Collector::sink, &c), EYE_CUT_STOPPED);
    EXPECT_EQ(c.got, std::vector<Msg>{gaze});
    eye_cutter_reset(&cutter);
}

TEST(EyeWire, RequestsAreFramedAndCutIntoPacketsOf8184) {
    struct Row {
        size_t payload;
        std::vector<uint32_t> packets; // payload bytes per packet
    } rows[] = {
        {0, {24}},                   // no payload: one 24-byte message, 32-byte packet
        {1, {27}},                   // header + prefix + 1
        {8158, {8184}},              // exactly one full packet
        {8159, {8184, 1}},           //
        {20000, {8184, 8184, 3658}}, // 20,026 message bytes
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.payload);
        Bytes payload(row.payload);
        for (size_t i = 0; i < payload.size(); i++)
            payload[i] = uint8_t(i);
        Buf src(payload);
        Buf request;
        EyeMessageHeader h{EYE_MSG_REQUEST, 9, 0, 1000, 0, 0};
        eye_request_build(&request, &h, &src);
        EXPECT_EQ(src.available(), 0u);
        EXPECT_EQ(h.length, row.payload ? row.payload + 2 : 0);

        Bytes expected;
        be32(expected, 0x51);
        be32(expected, 9);
        be32(expected, 0);
        be32(expected, 1000);
        be32(expected, 0);
        be32(expected, h.length);
        if (row.payload) {
            expected.push_back(0);
            expected.push_back(0);
            expected.insert(expected.end(), payload.begin(), payload.end());
        }
        Bytes joined;
        std::vector<uint32_t> sizes;
        uint8_t pkt[EYE_PACKET_HEADER + EYE_PACKET_PAYLOAD_MAX];
        while (uint32_t n = eye_packet_fill(pkt, &request)) {
            Bytes header(pkt, pkt + 8);
            Bytes want;
            le32(want, 0);
            le32(want, n);
            EXPECT_EQ(header, want);
            sizes.push_back(n);
            joined.insert(joined.end(), pkt + 8, pkt + 8 + n);
        }
        EXPECT_EQ(sizes, row.packets);
        EXPECT_EQ(joined, expected);
    }
}
