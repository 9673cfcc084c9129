/* The USB link of one eye tracker: the device record, request/response
 * transactions over the bulk endpoints, the stream of received messages,
 * vendor control requests, and the device's reference count.
 *
 * References: the opener (until eye_close), the IN transfer while
 * submitted, the OUT transfer while a packet is in flight, every
 * eye_transact in progress. Whoever drops the last one has the record
 * freed: on the USB event thread when the device holds a context
 * reference, otherwise at once on the dropping thread (such a device never
 * got any USB resource).
 *
 * Threads: script threads run eye_transact, eye_control and eye_close; the
 * completions, the stream callback and the freeing run on the USB event
 * thread (completions also inside another thread's synchronous libusb
 * call). Lock order: the device lock, then a transaction's mutex; the
 * context mutex may be taken under the device lock, never the reverse.
 *
 * A transaction ends answered, given up after a whole wait period without
 * any USB activity of the device ("timeout"), or failed: the device
 * reported a stream error, was unplugged, a transfer could not be
 * submitted, or eye_close ran. A failed wait ends at once; its cause is the
 * device's error text (none after eye_close).
 *
 * Transaction ids come from one counter for the whole process, not one per
 * device: an id names one request until 2^32 more have been made. A
 * response the tracker still owes a closed device (a script that reopens
 * after a timeout) therefore finds no transaction on the device opened
 * next and is dropped as not found, instead of answering that device's
 * request of the same number. */
#ifndef ORMIX_EYE_LINK_H
#define ORMIX_EYE_LINK_H

#include <libusb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "edata_buf.h"
#include "eye_device.h"
#include "eye_wire.h"

enum {
    EYE_INTERFACE = 0,
    EYE_ENDPOINT_OUT = 0x05,
    EYE_ENDPOINT_IN = 0x83,
    EYE_IN_BUFFER = 16384,
    EYE_CONTROL_REPLY_MAX = 16384,
    EYE_CONTROL_TIMEOUT_MS = 5000,
    EYE_SERIAL_MAX = 256,
    EYE_SERIAL_INDEX = 3,
    EYE_IN_FAILURES_MAX = 8, /* failed IN completions resubmitted in a row */
    EYE_SETUP_COMMAND = 1000,
};

enum { EYE_LIST_NONE = 0, EYE_LIST_SEND = 1, EYE_LIST_AWAITING = 2 };

struct EyeTransaction {
    EyeTransaction* previous = nullptr;
    EyeTransaction* next = nullptr;
    EyeDevice* device = nullptr;
    EdataBuf request = nullptr; /* request bytes not yet handed to the OUT transfer */
    EdataBuf reply = nullptr;   /* the response's payload; under mutex until answered */
    EyeMessageHeader request_header{};
    EyeMessageHeader response_header{}; /* type EYE_MSG_RESPONSE once answered; under mutex */
    bool failed = false;                /* under mutex */
    uint8_t list = 0;                   /* EYE_LIST_*: which device list holds it; under lock */
    std::condition_variable cond;
    std::mutex mutex;
};

/* A list of error texts kept until the device is freed. */
struct EyeText {
    EyeText* next;
    char text[1];
};

struct EyeDevice {
    std::atomic<uint32_t> refs{0};
    uint8_t interface_claimed = 0;
    uint8_t context_referenced = 0;
    std::atomic<uint8_t> closed{0};
    int32_t verbosity = 0;
    /* Under lock: requests not all handed to the OUT transfer, and those
     * completely sent awaiting their response, oldest first. */
    EyeTransaction* send_first = nullptr;
    EyeTransaction* send_last = nullptr;
    EyeTransaction* awaiting_first = nullptr;
    EyeTransaction* awaiting_last = nullptr;
    std::recursive_mutex lock;
    std::atomic<const char*> error{nullptr}; /* current text, one of texts */
    std::mutex texts_lock;
    EyeText* texts = nullptr; /* every text set, until the free */
    char serial[EYE_SERIAL_MAX + 1] = {};
    uint8_t in_buffer[EYE_IN_BUFFER];
    EyeCutter cutter{};       /* event thread only, under lock */
    uint32_t in_failures = 0; /* failed IN completions in a row; event thread */
    uint8_t out_packet[EYE_PACKET_HEADER + EYE_PACKET_PAYLOAD_MAX];
    uint8_t control_reply[EYE_CONTROL_REPLY_MAX];
    libusb_device_handle* handle = nullptr;
    libusb_transfer* in = nullptr;
    libusb_transfer* out = nullptr;
    std::atomic<eye_stream_cb> stream_cb{nullptr};
    std::atomic<uint64_t> activity{0}; /* USB completions while open */
    /* The value eye_open returned for this record (never its address), set
     * before the record is open and kept to the end; the stream callback
     * passes it. */
    EyeDevice* script_handle = nullptr;
    EyeDevice* open_next = nullptr; /* the set of open devices; under its lock */
};

/* Sets the device's error text. An identical current text is kept as it
 * is; an earlier identical text is made current again without a copy.
 * Without memory for the copy the text becomes eye_no_memory_text. */
void eye_set_error(EyeDevice* device, const char* text);
extern const char eye_no_memory_text[]; /* "out of memory" */
/* "<format>" with libusb's error name and description of code. */
void eye_set_usb_error(EyeDevice* device, const char* format, int code);

/* Sends command with *payload (emptied when sent) and waits for the
 * response. The caller owns the returned transaction
 * (eye_transaction_free). Null: the wait failed or gave up (see above), the
 * call came from a USB callback (then "timeout" at once, nothing sent), or
 * there was no memory for the transaction (then *no_memory is set, nothing
 * is sent and the payload is left as it was). */
EyeTransaction* eye_transact(EyeDevice* device, uint32_t command, EdataBuf* payload,
                             bool* no_memory = nullptr);
void eye_transaction_free(EyeTransaction* transaction);

/* One vendor control request to interface 0 (host to device, with data
 * when given), then, when reply_length is 1 to EYE_CONTROL_REPLY_MAX, a
 * device-to-host one reading into the device's reply buffer. Each waits at
 * most EYE_CONTROL_TIMEOUT_MS. Null on failure (error text set) or when no
 * reply was asked; otherwise reply, made a borrowed wrap of the bytes
 * received (valid until the next control request; *reply must point at
 * caller storage beforehand, see edata_buf_wrap). */
EdataBuf* eye_control(EyeDevice* device, uint8_t request, uint16_t value, const uint8_t* data,
                      uint16_t data_length, uint32_t reply_length, EdataBuf* reply);

/* Sets up and submits the IN transfer, taking its reference; on failure
 * the reference is dropped again and the error text set. Lock held. */
bool eye_submit_in(EyeDevice* device);

/* Fails every waiting transaction (removing it from its list). Lock held. */
void eye_fail_transactions(EyeDevice* device);

/* Drops one reference; the last one has the device freed. */
void eye_device_unref(EyeDevice* device);

/* Test hooks. */
struct EyeLinkStats {
    std::atomic<uint64_t> devices_freed{0};
    std::atomic<uint64_t> freed_off_event_thread{0}; /* with a context reference */
};
extern EyeLinkStats eye_link_stats;
/* The wait period of eye_transact (5 seconds); tests shorten it. */
extern std::atomic<int64_t> eye_wait_period_ms;

#endif
