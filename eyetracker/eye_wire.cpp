/* The link's framing: message headers, packets, the cutter of the received stream. */
#include "eye_wire.h"

#include <stdio.h>
#include <string.h>

// Writes the six fields in declaration order, and eye_msg_header_get reads them back in that same
// order, so changing either side breaks the 24-byte header layout.
void eye_msg_header_put(EdataBuf* buf, const EyeMessageHeader* h) {
    edata_buf_put_u32(buf, h->type);
    edata_buf_put_u32(buf, h->tid);
    edata_buf_put_u32(buf, h->reserved);
    edata_buf_put_u32(buf, h->command);
    edata_buf_put_u32(buf, h->error);
    edata_buf_put_u32(buf, h->length);
}

void eye_msg_header_get(EdataBuf* buf, EyeMessageHeader* h) {
    h->type = edata_buf_get_u32(buf);
    h->tid = edata_buf_get_u32(buf);
    h->reserved = edata_buf_get_u32(buf);
    h->command = edata_buf_get_u32(buf);
    h->error = edata_buf_get_u32(buf);
    h->length = edata_buf_get_u32(buf);
}

void eye_request_build(EdataBuf* request, EyeMessageHeader* header, EdataBuf* payload) {
    // A null payload and an empty one both count as zero bytes, so neither gets the u16 prefix.
    uint64_t bytes = (payload && *payload) ? (*payload)->available : 0;
    // The length includes the 2-byte prefix: a 10-byte payload gives length 12, while no payload
    // gives 0, never 2.
    header->length = bytes ? (uint32_t)(bytes + 2) : 0;
    eye_msg_header_put(request, header);
    if (bytes) {
        edata_buf_put_u16(request, 0);
        // The prefix must go in before the payload because the receiver skips two bytes ahead of
        // it; moving leaves the caller's payload buffer empty.
        edata_buf_move_all(request, payload);
    }
}

static void put_le32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

static uint32_t swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

uint32_t eye_packet_fill(uint8_t* packet, EdataBuf* request) {
    uint64_t held = *request ? (*request)->available : 0;
    // Capping at EYE_PACKET_PAYLOAD_MAX keeps each packet within 8 + 8184 bytes: a 20000-byte
    // request goes out over three calls as 8184, 8184 and 3632 payload bytes.
    uint32_t n = held < EYE_PACKET_PAYLOAD_MAX ? (uint32_t)held : (uint32_t)EYE_PACKET_PAYLOAD_MAX;
    if (n == 0) return 0;
    put_le32(packet, EYE_CHANNEL_SENT);
    // On sent packets the length word counts only the payload. On received packets it also counts
    // the 8 header bytes.
    put_le32(packet + 4, n);
    edata_buf_read(request, packet + EYE_PACKET_HEADER, n);
    return n;
}

void eye_trace_header(const char* prefix, const EyeMessageHeader* h) {
    fprintf(stderr, "%s{tid=%d type=%#x cmd=%#x err=%#x len=%#x}\n", prefix, (int)h->tid, h->type,
            h->command, h->error, h->length);
}

void eye_cutter_reset(EyeCutter* c) {
    edata_buf_free(&c->raw);
    edata_buf_free(&c->message);
    memset(&c->header, 0, sizeof c->header);
    c->header_valid = 0;
    c->packet_open = 0;
    c->packet_bytes_needed = 0;
}

// A null buffer counts as holding nothing, so freshly reset buffers need no allocation before use.
static uint64_t held(const EdataBuf* b) {
    return *b ? (*b)->available : 0;
}

// A framing error drops both buffers and any half-read header, so the next bytes fed are read as
// the start of a new packet.
static EyeCutResult fail(EyeCutter* c) {
    eye_cutter_reset(c);
    return EYE_CUT_STREAM_ERROR;
}

/* Cuts every complete message out of the joined packet payloads. */
static EyeCutResult cut_messages(EyeCutter* c, int verbosity, EyeMessageSink sink, void* ctx) {
    for (;;) {
        if (!c->header_valid) {
            // header_valid keeps a parsed header across calls, so a message whose body arrives in
            // later packets is not parsed twice.
            if (held(&c->message) < EYE_MESSAGE_HEADER) return EYE_CUT_MORE;
            eye_msg_header_get(&c->message, &c->header);
            // A length of 1 cannot hold the 2-byte prefix, and the 64 MiB bound stops a corrupt
            // length from making the cutter buffer without end.
            if (c->header.length == 1 || c->header.length > EYE_MESSAGE_MAX) return fail(c);
            c->header_valid = 1;
        }
        if (held(&c->message) < c->header.length) return EYE_CUT_MORE;
        c->header_valid = 0;
        EdataBuf payload = nullptr;
        if (c->header.length != 0) {
            payload = edata_buf_new();
            // The received prefix is read and discarded; only the following length minus 2 bytes
            // go to the sink.
            edata_buf_get_u16(&c->message);
            edata_buf_move(&payload, &c->message, c->header.length - 2u);
        }
        if (verbosity > 0) eye_trace_header("<- ", &c->header);
        // The sink gets a copy, and the cutter's header is zeroed before the call, so the cutter's
        // state is clean if the sink stops cutting.
        EyeMessageHeader header = c->header;
        memset(&c->header, 0, sizeof c->header);
        if (sink(ctx, &header, &payload)) return EYE_CUT_STOPPED;
    }
}

EyeCutResult eye_cut(EyeCutter* c, const uint8_t* bytes, size_t n, int verbosity,
                     EyeMessageSink sink, void* ctx) {
    if (n) edata_buf_append(&c->raw, bytes, n);
    for (;;) {
        if (!c->packet_open) {
            if (held(&c->raw) < EYE_PACKET_HEADER) return EYE_CUT_MORE;
            // edata_buf_get_u32 reads big-endian, but packet words are little-endian, so both
            // words are byte-swapped.
            uint32_t channel = swap32(edata_buf_get_u32(&c->raw));
            uint32_t length = swap32(edata_buf_get_u32(&c->raw));
            // Requiring at least 8 keeps the subtraction below from wrapping, and the 64-bit cast
            // keeps the upper bound check exact.
            if (channel != EYE_CHANNEL_RECEIVED || length < EYE_PACKET_HEADER ||
                length - (uint64_t)EYE_PACKET_HEADER > EYE_MESSAGE_MAX)
                return fail(c);
            c->packet_open = 1;
            c->packet_bytes_needed = length - EYE_PACKET_HEADER;
        }
        if (verbosity > 1)
            fprintf(stderr, "usb: have=%zu need=%zu\n", (size_t)held(&c->raw),
                    (size_t)c->packet_bytes_needed);
        if (held(&c->raw) < c->packet_bytes_needed) return EYE_CUT_MORE;
        // Packet payloads are joined into one stream with no regard to message boundaries, because
        // a message may span packets.
        edata_buf_move(&c->message, &c->raw, c->packet_bytes_needed);
        c->packet_open = 0;
        c->packet_bytes_needed = 0;
        // Each completed packet is followed by a cutting pass. EYE_CUT_MORE sends the loop on to
        // the next packet waiting in raw.
        EyeCutResult r = cut_messages(c, verbosity, sink, ctx);
        if (r != EYE_CUT_MORE) return r;
    }
}
