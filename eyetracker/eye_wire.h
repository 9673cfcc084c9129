/* The eye tracker's framing, without USB: request messages cut into
 * packets for the bulk OUT endpoint, and the bytes of the bulk IN endpoint
 * cut back into messages.
 *
 * Packets (EyePacketHeader, two little-endian u32): a channel word, 0 on
 * packets sent and 1 on every packet received, then a length. Sent packets
 * count only the payload after the 8 header bytes (at most
 * EYE_PACKET_PAYLOAD_MAX); received packets count the whole packet. A
 * request never shares a packet with another one.
 *
 * Messages (EyeMessageHeader, six big-endian u32): type, transaction id,
 * reserved, command, error, length. The length counts the bytes after the
 * header: 0 without payload, otherwise a u16 prefix (0 when sent, ignored
 * when received) plus the payload, which is edata.
 *
 * The cutter is the receiving side's state. It accepts the bytes of each IN
 * transfer as they come (a message may span packets and transfers, a
 * transfer may hold several packets and messages) and hands every complete
 * message to a sink. Malformed framing is a stream error: a channel word
 * other than 1, a packet length below 8 or above 8 + EYE_MESSAGE_MAX, a
 * message length of 1 or above EYE_MESSAGE_MAX. After one, everything
 * buffered is dropped undispatched and cutting starts afresh with the next
 * bytes fed. No locks: one thread at a time feeds a cutter. */
#ifndef ORMIX_EYE_WIRE_H
#define ORMIX_EYE_WIRE_H

#include <stddef.h>
#include <stdint.h>

#include "edata_buf.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    EYE_PACKET_HEADER = 8,
    EYE_PACKET_PAYLOAD_MAX = 8184,
    EYE_MESSAGE_HEADER = 24,
    EYE_CHANNEL_SENT = 0,
    EYE_CHANNEL_RECEIVED = 1,
    EYE_MSG_REQUEST = 0x51,
    EYE_MSG_RESPONSE = 0x52,
};

/* The largest message body (prefix and payload) a device may send: 64 MiB. */
#define EYE_MESSAGE_MAX ((uint64_t)64 << 20)

typedef struct EyeMessageHeader {
    uint32_t type;
    uint32_t tid;
    uint32_t reserved;
    uint32_t command;
    uint32_t error;
    uint32_t length;
} EyeMessageHeader;

/* Appends the header's six fields, big-endian. */
void eye_msg_header_put(EdataBuf* buf, const EyeMessageHeader* header);
/* Reads six big-endian u32; the caller makes sure 24 bytes are there. */
void eye_msg_header_get(EdataBuf* buf, EyeMessageHeader* header);

/* Writes a whole request message into *request: the header, and when the
 * payload holds bytes the u16 prefix and every payload byte (moved, so
 * *payload is left empty). Sets header->length from the payload. */
void eye_request_build(EdataBuf* request, EyeMessageHeader* header, EdataBuf* payload);

/* Fills packet (EYE_PACKET_HEADER + EYE_PACKET_PAYLOAD_MAX bytes) with the
 * next bytes of *request: channel 0, then up to EYE_PACKET_PAYLOAD_MAX
 * bytes consumed from the request. Returns the payload bytes taken (0 when
 * the request is empty: nothing is written). */
uint32_t eye_packet_fill(uint8_t* packet, EdataBuf* request);

/* One received message. The sink owns *payload (null when the message has
 * none) and must release it. Returns 0 to go on, nonzero to stop cutting:
 * the rest of what was fed is then left buffered and undispatched. */
typedef int (*EyeMessageSink)(void* context, const EyeMessageHeader* header, EdataBuf* payload);

typedef struct EyeCutter {
    EdataBuf raw;                 /* received bytes not yet taken apart into packets */
    EdataBuf message;             /* joined packet payloads not yet cut into messages */
    EyeMessageHeader header;      /* header of the message being cut */
    uint8_t header_valid;         /* 1 while that header waits for its body */
    uint8_t packet_open;          /* 1 once the current packet's header is read */
    uint64_t packet_bytes_needed; /* payload bytes of the open packet still missing */
} EyeCutter;

typedef enum EyeCutResult {
    EYE_CUT_MORE = 0,          /* everything fed was cut or is waiting for more */
    EYE_CUT_STOPPED = 1,       /* the sink asked to stop */
    EYE_CUT_STREAM_ERROR = -1, /* malformed framing: the cutter has been reset */
} EyeCutResult;

/* Feeds n received bytes and dispatches each complete message to sink in
 * order. verbosity > 0 traces each message ("<- {tid=...}") and > 1 each
 * pass of the packet loop ("usb: have=... need=..."), to stderr. */
EyeCutResult eye_cut(EyeCutter* cutter, const uint8_t* bytes, size_t n, int verbosity,
                     EyeMessageSink sink, void* context);

/* Drops every buffered byte and returns to the start state. */
void eye_cutter_reset(EyeCutter* cutter);

/* Prints "{tid=%d type=%#x cmd=%#x err=%#x len=%#x}\n" after prefix. */
void eye_trace_header(const char* prefix, const EyeMessageHeader* header);

#ifdef __cplusplus
}
#endif

#endif
