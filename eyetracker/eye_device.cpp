/* The device exports: open, error, serial, setup, command, close. */
#include "eye_device.h"

#include <bson.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "bson_to_edata.h"
#include "bson_walk.h"
#include "edata.h"
#include "edata_fmt.h"
#include "edata_to_bson.h"
#include "eye_handles.h"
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

/* A hotplug callback runs where no USB reply can reach a request while it
 * waits (the USB event thread, or inside another thread's synchronous
 * libusb call). A command asked there is refused before anything is sent,
 * and the device is left as it was: it is no fault of the device. (Inside
 * the stream callback the link answers with "timeout" instead.) */
bool in_hotplug_callback() {
    return eye_usb_callback() == EYE_USB_HOTPLUG_CALLBACK;
}

/* Holds the call's reference until it returns. */
struct CallRef {
    EyeDevice* d;
    ~CallRef() { eye_device_unref(d); }
};

/* Sets up the link of a new record; each failure leaves its text on it. */
void open_link(EyeDevice* d, libusb_device* usb_device) {
    if (eye_usb_in_callback()) {
        /* Its synchronous requests could only be served by this very thread. */
        eye_set_error(d, "eye_open called from a USB callback");
        return;
    }
    char* text = nullptr;
    if (eye_usb_ref(&eye_usb_context, &text) != 0) {
        eye_set_error(d, text ? text : "error initializing libusb");
        free(text);
        return;
    }
    d->context_referenced = 1;
    d->in = libusb_alloc_transfer(0);
    d->out = libusb_alloc_transfer(0);
    if (!usb_device || !d->in || !d->out || libusb_open(usb_device, &d->handle) != 0 ||
        !d->handle) {
        d->handle = nullptr;
        eye_set_error(d, "error opening device");
        return;
    }
    int rc = libusb_claim_interface(d->handle, EYE_INTERFACE);
    if (rc != 0) {
        eye_set_usb_error(d, "error claiming interface (%s): %s", rc);
        return;
    }
    d->interface_claimed = 1;
    rc = libusb_get_string_descriptor_ascii(
        d->handle, EYE_SERIAL_INDEX, reinterpret_cast<unsigned char*>(d->serial), EYE_SERIAL_MAX);
    if (rc < 0) {
        eye_set_usb_error(d, "error reading serial descriptor (%s): %s", rc);
        return;
    }
    d->serial[rc] = '\0';
    if (!d->error.load()) eye_control(d, 0x42, 0, nullptr, 0, 0, nullptr);
    if (!d->error.load()) eye_control(d, 0x41, 0, nullptr, 0, 0, nullptr);
    /* Also after a failed control request: the stream is still received. */
    std::lock_guard<std::recursive_mutex> guard(d->lock);
    eye_submit_in(d);
}

} // namespace

EyeDevice* eye_open(libusb_device* usb_device, int verbosity) {
    EyeDevice* d = new (std::nothrow) EyeDevice;
    if (!d) return nullptr;
    d->refs.store(1);
    d->verbosity = verbosity;
    EyeDevice* handle = eye_handle_new();
    d->script_handle = handle;
    open_link(d, usb_device);
    /* Open only once set up: no call on the handle finds a half-made device.
     * From here on a close may free d at any time. */
    eye_handles_add(d);
    return handle;
}

/* The texts stay with the record until eye_close; the call's reference only
 * keeps it while they are read. */
const char* eye_error(EyeDevice* handle) {
    EyeDevice* d = eye_handles_acquire(handle);
    if (!d) return nullptr;
    CallRef ref{d};
    return d->error.load();
}

const char* eye_serial(EyeDevice* handle) {
    EyeDevice* d = eye_handles_acquire(handle);
    if (!d) return "";
    CallRef ref{d};
    return d->serial;
}

void eye_setup(EyeDevice* handle, eye_stream_cb callback, const uint32_t* values, uint32_t count,
               uint32_t* out) {
    EyeDevice* d = eye_handles_acquire(handle);
    if (!d) {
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
    if (d->closed.load() || in_hotplug_callback()) {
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

uint8_t* eye_cmd(EyeDevice* handle, uint32_t command, const uint8_t* request, uint32_t length,
                 uint32_t* out_len) {
    EyeDevice* d = eye_handles_acquire(handle);
    if (!d) return nullptr;
    CallRef ref{d};
    if (d->closed.load()) return nullptr;
    if (in_hotplug_callback()) return failed_reply(out_len);
    bson_t doc;
    if (!request || length < 5 || !bson_init_static(&doc, request, length)) {
        /* Not one document of exactly length bytes: nothing to send. */
        return failed_reply(out_len);
    }
    /* Nor is one that breaks inside: converted, it would send the part before
     * the break as the whole request. An element that is well formed but has
     * no edata form still ends the conversion and sends what came before. */
    switch (bson_walk(&doc)) {
    case BSON_WALK_WHOLE:
        break;
    case BSON_WALK_BROKEN:
        return failed_reply(out_len);
    case BSON_WALK_NO_MEMORY:
        return nullptr;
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

void eye_close(EyeDevice* handle) {
    /* Only the call that takes the handle out of the set closes it: a second
     * close, or one racing the first, does nothing. */
    EyeDevice* d = eye_handles_take(handle);
    if (!d) return;
    {
        std::lock_guard<std::recursive_mutex> guard(d->lock);
        d->closed.store(1);
        eye_fail_transactions(d);
        if (d->in) libusb_cancel_transfer(d->in);
        if (d->out) libusb_cancel_transfer(d->out);
    }
    eye_device_unref(d);
}
