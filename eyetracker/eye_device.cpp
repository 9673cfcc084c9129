/* The device exports: open, error, serial, setup, command, close. */
#include "eye_device.h"

#include <bson.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "bson_to_edata.h"
#include "edata.h"
#include "edata_fmt.h"
#include "edata_to_bson.h"
#include "eye_link.h"
#include "eye_usb.h"

namespace {

const uint32_t default_setup[8] = {0x10000, 0x10001, 0x10002, 0x10003,
                                   0x10004, 0x10005, 0x10006, 0x10007};

/* The reply when nothing could be asked: {"success": false}. */
uint8_t* failed_reply(uint32_t* out_len) {
    bson_t* doc = bson_new();
    bson_append_bool(doc, "success", -1, false);
    uint32_t len = 0;
    uint8_t* bytes = bson_destroy_with_steal(doc, true, &len);
    if (out_len) *out_len = len;
    return bytes;
}

/* The open devices: every handle eye_open returned and eye_close has not
 * ended yet. Statically initialised and never torn down, so that calls
 * during process exit still find it. A device in the set holds its opener's
 * reference, so it is never freed while a lookup under the lock finds it. */
pthread_mutex_t open_lock = PTHREAD_MUTEX_INITIALIZER;
EyeDevice* open_first = nullptr;

void open_add(EyeDevice* d) {
    pthread_mutex_lock(&open_lock);
    d->open_next = open_first;
    open_first = d;
    pthread_mutex_unlock(&open_lock);
}

/* Takes d out of the set: true for exactly one caller per open handle. */
bool open_remove(EyeDevice* d) {
    pthread_mutex_lock(&open_lock);
    bool found = false;
    for (EyeDevice** at = &open_first; *at; at = &(*at)->open_next) {
        if (*at != d) continue;
        *at = d->open_next;
        d->open_next = nullptr;
        found = true;
        break;
    }
    pthread_mutex_unlock(&open_lock);
    return found;
}

bool is_open_locked(EyeDevice* d) {
    for (EyeDevice* o = open_first; o; o = o->open_next)
        if (o == d) return true;
    return false;
}

/* A reference to d for the length of a call when d is open; drop it with
 * eye_device_unref. */
bool acquire(EyeDevice* d) {
    if (!d) return false;
    pthread_mutex_lock(&open_lock);
    bool open = is_open_locked(d);
    if (open) d->refs.fetch_add(1);
    pthread_mutex_unlock(&open_lock);
    return open;
}

/* Holds the call's reference until it returns. */
struct CallRef {
    EyeDevice* d;
    ~CallRef() { eye_device_unref(d); }
};

} // namespace

EyeDevice* eye_open(libusb_device* usb_device, int verbosity) {
    EyeDevice* d = new (std::nothrow) EyeDevice;
    if (!d) return nullptr;
    d->refs.store(1);
    d->verbosity = verbosity;
    open_add(d);
    if (eye_usb_in_callback()) {
        /* Its synchronous requests could only be served by this very thread. */
        eye_set_error(d, "eye_open called from a USB callback");
        return d;
    }
    char* text = nullptr;
    if (eye_usb_ref(&eye_usb_context, &text) != 0) {
        eye_set_error(d, text ? text : "error initializing libusb");
        free(text);
        return d;
    }
    d->context_referenced = 1;
    d->in = libusb_alloc_transfer(0);
    d->out = libusb_alloc_transfer(0);
    if (!usb_device || !d->in || !d->out || libusb_open(usb_device, &d->handle) != 0 ||
        !d->handle) {
        d->handle = nullptr;
        eye_set_error(d, "error opening device");
        return d;
    }
    int rc = libusb_claim_interface(d->handle, EYE_INTERFACE);
    if (rc != 0) {
        eye_set_usb_error(d, "error claiming interface (%s): %s", rc);
        return d;
    }
    d->interface_claimed = 1;
    rc = libusb_get_string_descriptor_ascii(
        d->handle, EYE_SERIAL_INDEX, reinterpret_cast<unsigned char*>(d->serial), EYE_SERIAL_MAX);
    if (rc < 0) {
        eye_set_usb_error(d, "error reading serial descriptor (%s): %s", rc);
        return d;
    }
    d->serial[rc] = '\0';
    if (!d->error.load()) eye_control(d, 0x42, 0, nullptr, 0, 0, nullptr);
    if (!d->error.load()) eye_control(d, 0x41, 0, nullptr, 0, 0, nullptr);
    /* Also after a failed control request: the stream is still received. */
    std::lock_guard<std::recursive_mutex> guard(d->lock);
    eye_submit_in(d);
    return d;
}

const char* eye_error(EyeDevice* d) {
    pthread_mutex_lock(&open_lock);
    const char* text = d && is_open_locked(d) ? d->error.load() : nullptr;
    pthread_mutex_unlock(&open_lock);
    return text;
}

const char* eye_serial(EyeDevice* d) {
    pthread_mutex_lock(&open_lock);
    const char* serial = d && is_open_locked(d) ? d->serial : "";
    pthread_mutex_unlock(&open_lock);
    return serial;
}

void eye_setup(EyeDevice* d, eye_stream_cb callback, const uint32_t* values, uint32_t count,
               uint32_t* out) {
    if (!acquire(d)) {
        if (out) *out = 0;
        return;
    }
    CallRef ref{d};
    if (!values) {
        values = default_setup;
        count = 8;
    }
    d->stream_cb.store(callback);
    EdataBuf* packed = edata_fmt("[u]", values, (unsigned)count);
    if (d->error.load()) return;
    if (d->closed.load()) {
        if (out) *out = 0;
        return;
    }
    bool no_memory = false;
    EyeTransaction* t = eye_transact(d, EYE_SETUP_COMMAND, packed, &no_memory);
    if (!t) {
        if (no_memory) eye_set_error(d, eye_no_memory_text);
        if ((no_memory || d->closed.load()) && out) *out = 0;
        return;
    }
    if (d->error.load()) {
        eye_transaction_free(t);
        return;
    }
    uint32_t value = 0;
    edata_get_u32(&t->reply, &value);
    if (out) *out = value;
    eye_transaction_free(t);
}

uint8_t* eye_cmd(EyeDevice* d, uint32_t command, const uint8_t* request, uint32_t length,
                 uint32_t* out_len) {
    if (!acquire(d)) return nullptr;
    CallRef ref{d};
    if (d->closed.load()) return nullptr;
    bson_t doc;
    if (!request || length < 5 || !bson_init_static(&doc, request, length)) {
        /* Not one document of exactly length bytes: nothing to send. */
        return failed_reply(out_len);
    }
    EdataBuf payload = nullptr;
    if (bson_buf_to_edata(&payload, &doc) != 0 && d->verbosity > 0)
        fprintf(stderr, "eye_cmd: request converted only in part; sending what converted\n");
    bool no_memory = false;
    EyeTransaction* t = nullptr;
    if (!d->error.load() && !d->closed.load()) t = eye_transact(d, command, &payload, &no_memory);
    edata_buf_free(&payload);
    bson_destroy(&doc);
    if (!t) {
        /* Closed meanwhile: the closed outcome, as for a handle closed before. */
        if (no_memory || d->closed.load()) return nullptr;
        return failed_reply(out_len);
    }
    bson_t* answer = edata_to_bson_doc(&t->reply);
    uint32_t err = t->response_header.error;
    bson_append_bool(answer, "success", -1, err == 0);
    if (err != 0) bson_append_int32(answer, "err", -1, (int32_t)err);
    eye_transaction_free(t);
    uint32_t len = 0;
    uint8_t* reply = bson_destroy_with_steal(answer, true, &len);
    if (out_len) *out_len = len;
    return reply;
}

void eye_close(EyeDevice* d) {
    /* Only the call that takes d out of the set closes it: a second close,
     * or one racing the first, does nothing. */
    if (!d || !open_remove(d)) return;
    {
        std::lock_guard<std::recursive_mutex> guard(d->lock);
        d->closed.store(1);
        eye_fail_transactions(d);
        if (d->in) libusb_cancel_transfer(d->in);
        if (d->out) libusb_cancel_transfer(d->out);
    }
    eye_device_unref(d);
}
