/* The USB link of one tracker: transactions, transfers, control requests, freeing. */
#include "eye_link.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "eye_usb.h"

// Counters read by tests. devices_freed counts freed records. freed_off_event_thread counts
// records that held a context reference but were freed away from the event thread.
EyeLinkStats eye_link_stats;
// eye_transact reads this again at every wait step, so a change also reaches waiters that are
// already blocked.
std::atomic<int64_t> eye_wait_period_ms{5000};
const char eye_no_memory_text[] = "out of memory";

/* The next transaction id of the process (see eye_link.h). */
static std::atomic<uint32_t> eye_next_tid{0};

/* ---- error texts ---- */

void eye_set_error(EyeDevice* d, const char* text) {
    // texts_lock guards only the text list; error is atomic, so readers load it without this lock.
    std::lock_guard<std::mutex> guard(d->texts_lock);
    const char* current = d->error.load();
    // A repeat of the current text changes nothing, so a fault reported again and again does not
    // grow the list.
    if (current && strcmp(current, text) == 0) return;
    // An earlier copy is reused. Nodes live until the free, so a pointer a reader loaded from
    // error earlier stays valid.
    for (EyeText* t = d->texts; t; t = t->next) {
        if (strcmp(t->text, text) == 0) {
            d->error.store(t->text);
            return;
        }
    }
    size_t n = strlen(text);
    // The header is followed by n+1 bytes for the text and its terminator; for "timeout", n is 7
    // and 8 bytes follow.
    EyeText* t = static_cast<EyeText*>(malloc(offsetof(EyeText, text) + n + 1));
    if (!t) {
        /* A failure is never lost for want of memory to tell it. */
        d->error.store(eye_no_memory_text);
        return;
    }
    memcpy(t->text, text, n + 1);
    t->next = d->texts;
    d->texts = t;
    d->error.store(t->text);
}

void eye_set_usb_error(EyeDevice* d, const char* format, int code) {
    char text[256];
    // snprintf cuts the text to 255 characters plus the terminator.
    snprintf(text, sizeof text, format, libusb_error_name(code), libusb_strerror(code));
    eye_set_error(d, text);
}

/* ---- references and freeing ---- */

static void eye_device_free(void* arg) {
    EyeDevice* d = static_cast<EyeDevice*>(arg);
    // The transfers are freed before the interface is released and the handle closed.
    if (d->in) libusb_free_transfer(d->in);
    if (d->out) libusb_free_transfer(d->out);
    if (d->interface_claimed) libusb_release_interface(d->handle, EYE_INTERFACE);
    if (d->handle) libusb_close(d->handle);
    eye_cutter_reset(&d->cutter);
    for (EyeText* t = d->texts; t;) {
        EyeText* next = t->next;
        free(t);
        t = next;
    }
    // The flag is read before delete, because it lives in the record.
    bool referenced = d->context_referenced;
    if (referenced && !eye_usb_on_event_thread())
        eye_link_stats.freed_off_event_thread.fetch_add(1);
    delete d;
    if (referenced) eye_usb_unref(&eye_usb_context);
    eye_link_stats.devices_freed.fetch_add(1);
}

void eye_device_unref(EyeDevice* d) {
    // fetch_sub returns the old value, so only the caller that moves refs from 1 to 0 frees. With
    // refs at 2, nothing happens; the next drop frees.
    if (d->refs.fetch_sub(1) != 1) return;
    // A record with a context reference is freed by the event thread, after its current pass of
    // event handling, not inside this caller.
    if (d->context_referenced)
        eye_usb_defer(&eye_usb_context, eye_device_free, d);
    else
        eye_device_free(d);
}

/* ---- transaction lists (device lock held) ---- */

static void list_append(EyeDevice* d, EyeTransaction* t, uint8_t which) {
    // Any value other than EYE_LIST_SEND picks the awaiting list.
    EyeTransaction** first = which == EYE_LIST_SEND ? &d->send_first : &d->awaiting_first;
    EyeTransaction** last = which == EYE_LIST_SEND ? &d->send_last : &d->awaiting_last;
    t->previous = *last;
    t->next = nullptr;
    if (*last)
        (*last)->next = t;
    else
        *first = t;
    *last = t;
    // list names the holding list, so list_remove finds the right head and tail without a search.
    t->list = which;
}

static void list_remove(EyeDevice* d, EyeTransaction* t) {
    // Removing a transaction that is in no list does nothing, so a timeout that races a response
    // can call it anyway.
    if (t->list == EYE_LIST_NONE) return;
    EyeTransaction** first = t->list == EYE_LIST_SEND ? &d->send_first : &d->awaiting_first;
    EyeTransaction** last = t->list == EYE_LIST_SEND ? &d->send_last : &d->awaiting_last;
    if (t->previous)
        t->previous->next = t->next;
    else
        *first = t->next;
    if (t->next)
        t->next->previous = t->previous;
    else
        *last = t->previous;
    t->previous = t->next = nullptr;
    t->list = EYE_LIST_NONE;
}

static EyeTransaction* eye_transaction_find(EyeTransaction* first, uint32_t tid) {
    for (EyeTransaction* t = first; t; t = t->next)
        if (t->request_header.tid == tid) return t;
    return nullptr;
}

void eye_fail_transactions(EyeDevice* d) {
    // Both heads are read first, and each next is saved before list_remove clears it.
    EyeTransaction* lists[2] = {d->awaiting_first, d->send_first};
    for (EyeTransaction* t : lists) {
        while (t) {
            EyeTransaction* next = t->next;
            list_remove(d, t);
            // The caller holds the device lock, so taking the transaction mutex here keeps the
            // lock order.
            std::lock_guard<std::mutex> guard(t->mutex);
            t->failed = true;
            t->cond.notify_all();
            t = next;
        }
    }
}

/* A fault that ends the device's commands: the text, then every waiter. */
static void stream_fault(EyeDevice* d, const char* text) {
    // The text is set before the waiters wake, so a woken waiter already finds the cause in error.
    eye_set_error(d, text);
    eye_fail_transactions(d);
}

void eye_transaction_free(EyeTransaction* t) {
    if (!t) return;
    edata_buf_free(&t->request);
    edata_buf_free(&t->reply);
    delete t;
}

/* ---- sending ---- */

/* prefix, each byte as two hex digits, a newline. */
static void hexdump(const char* prefix, const uint8_t* bytes, size_t n) {
    fputs(prefix, stderr);
    for (size_t i = 0; i < n; i++)
        fprintf(stderr, "%02x", bytes[i]);
    fputc('\n', stderr);
}

static void LIBUSB_CALL eye_out_done(libusb_transfer* transfer);

/* Starts the next packet if there is one. Device lock held. */
static void eye_send_next(EyeDevice* d) {
    // A loop: a fully sent transaction moves to the awaiting list, and the next one is tried until
    // a packet goes out or the queue is empty.
    while (EyeTransaction* t = d->send_first) {
        // n counts the payload bytes placed after the packet header; 0 means the request has
        // nothing left.
        uint32_t n = eye_packet_fill(d->out_packet, &t->request);
        if (n == 0) {
            list_remove(d, t);
            // A response that beats the OUT completion is still found, because eye_dispatch also
            // searches the send list.
            list_append(d, t, EYE_LIST_AWAITING);
            continue;
        }
        if (d->verbosity > 1)
            fprintf(stderr, "submit next id=%d size=%zu remain=%zu\n", (int)t->request_header.tid,
                    (size_t)n + EYE_PACKET_HEADER,
                    (size_t)(t->request ? t->request->available : 0));
        if (d->verbosity > 2) hexdump("-> ", d->out_packet, n + EYE_PACKET_HEADER);
        libusb_fill_bulk_transfer(d->out, d->handle, EYE_ENDPOINT_OUT, d->out_packet,
                                  (int)(n + EYE_PACKET_HEADER), eye_out_done, d, 0);
        // The reference for the packet in flight is taken before submitting, so the completion on
        // the event thread cannot drop the last one first.
        d->refs.fetch_add(1);
        int rc = libusb_submit_transfer(d->out);
        if (rc != 0) {
            d->refs.fetch_sub(1); /* callers hold references of their own */
            eye_set_usb_error(d, "error submitting transfer (%s): %s", rc);
            // The send queue is emptied with every waiter failed. The error text also makes later
            // eye_transact calls return null at once.
            eye_fail_transactions(d);
        }
        return;
    }
}

static void LIBUSB_CALL eye_out_done(libusb_transfer* transfer) {
    // The thread is marked as running a callback, so an eye_transact reached further down this
    // stack returns instead of waiting.
    EyeUsbCallbackScope scope(EYE_USB_TRANSFER_CALLBACK);
    EyeDevice* d = static_cast<EyeDevice*>(transfer->user_data);
    {
        std::lock_guard<std::recursive_mutex> guard(d->lock);
        if (!d->closed.load()) {
            // Every completion counts as activity, which keeps eye_transact waiters from giving
            // up.
            d->activity.fetch_add(1);
            if (transfer->status == LIBUSB_TRANSFER_COMPLETED)
                eye_send_next(d);
            else if (transfer->status == LIBUSB_TRANSFER_NO_DEVICE)
                stream_fault(d, "device disconnected");
            else
                stream_fault(d, "error in eye tracker command stream");
        }
    }
    // This runs outside the lock scope, because this drop may free the record and its mutex.
    eye_device_unref(d);
}

/* ---- receiving ---- */

static void LIBUSB_CALL eye_in_done(libusb_transfer* transfer);

bool eye_submit_in(EyeDevice* d) {
    libusb_fill_bulk_transfer(d->in, d->handle, EYE_ENDPOINT_IN, d->in_buffer, EYE_IN_BUFFER,
                              eye_in_done, d, 0);
    d->refs.fetch_add(1);
    int rc = libusb_submit_transfer(d->in);
    if (rc == 0) return true;
    eye_set_usb_error(d, "error submitting transfer (%s): %s", rc);
    eye_fail_transactions(d);
    // Only the reference just taken is dropped; callers hold their own, so the record survives.
    eye_device_unref(d);
    return false;
}

/* Hands one cut message on. Device lock held. */
static int eye_dispatch(void* context, const EyeMessageHeader* h, EdataBuf* payload) {
    EyeDevice* d = static_cast<EyeDevice*>(context);
    if (h->type == EYE_MSG_RESPONSE) {
        // The awaiting list is searched first, then the send list.
        EyeTransaction* t = eye_transaction_find(d->awaiting_first, h->tid);
        if (!t) t = eye_transaction_find(d->send_first, h->tid);
        if (!t) {
            /* This line is the system's own text, printed at every verbosity. */
            fprintf(stderr, "zizoreze: trs not found for %#x\n", h->tid);
            edata_buf_free(payload);
            return 0;
        }
        // The transaction leaves its list under the device lock, so a giving-up eye_transact that
        // checks again under both locks sees the response.
        list_remove(d, t);
        std::lock_guard<std::mutex> guard(t->mutex);
        // The payload now belongs to the transaction; clearing *payload keeps it from being freed
        // below.
        t->reply = *payload;
        *payload = nullptr;
        t->response_header = *h;
        t->cond.notify_all();
        return 0;
    }
    /* Once the device is closed (perhaps by the callback itself) nothing more
     * reaches the scripts. */
    eye_stream_cb cb = d->stream_cb.load();
    if (cb && !d->closed.load() && !eye_usb_context.exiting.load())
        cb(d->script_handle, h->type, h->command, payload);
    edata_buf_free(payload);
    // The result is 1 when the device is now closed, including a close by the callback just run.
    return d->closed.load() ? 1 : 0;
}

static void LIBUSB_CALL eye_in_done(libusb_transfer* transfer) {
    EyeUsbCallbackScope scope(EYE_USB_TRANSFER_CALLBACK);
    EyeDevice* d = static_cast<EyeDevice*>(transfer->user_data);
    {
        std::lock_guard<std::recursive_mutex> guard(d->lock);
        // By default a failed, non-fatal completion is read again, up to EYE_IN_FAILURES_MAX times
        // in a row.
        bool resubmit = true;
        if (d->closed.load()) {
            resubmit = false;
        } else if (transfer->status == LIBUSB_TRANSFER_COMPLETED) {
            d->in_failures = 0;
            if (d->verbosity > 2) hexdump("<- ", d->in_buffer, (size_t)transfer->actual_length);
            d->activity.fetch_add(1);
            // The cutter may keep a partial message across completions; it calls eye_dispatch for
            // each complete one while this lock is held.
            EyeCutResult r = eye_cut(&d->cutter, d->in_buffer, (size_t)transfer->actual_length,
                                     d->verbosity, eye_dispatch, d);
            if (r == EYE_CUT_STREAM_ERROR) stream_fault(d, "error in eye tracker command stream");
        } else if (transfer->status == LIBUSB_TRANSFER_NO_DEVICE) {
            stream_fault(d, "device disconnected");
            resubmit = false;
        } else if (++d->in_failures > EYE_IN_FAILURES_MAX) {
            // The cutter drops the bytes of a half-cut message, since the stream is no longer
            // continuous.
            eye_cutter_reset(&d->cutter);
            stream_fault(d, "error in eye tracker command stream");
            resubmit = false;
        }
        /* A failed resubmission drops the reference it took; the completed
         * transfer's own goes below either way. */
        if (resubmit && !d->closed.load()) eye_submit_in(d);
    }
    eye_device_unref(d);
}

/* ---- transactions ---- */

EyeTransaction* eye_transact(EyeDevice* d, uint32_t command, EdataBuf* payload, bool* no_memory) {
    if (no_memory) *no_memory = false;
    // Waiting here would block the thread that delivers completions.
    if (eye_usb_in_callback()) {
        /* Only this thread could deliver the response. The payload stays
         * with the caller (it may be the packer's buffer). */
        eye_set_error(d, "timeout");
        return nullptr;
    }
    EyeTransaction* t = new (std::nothrow) EyeTransaction;
    if (!t) {
        if (no_memory) *no_memory = true;
        return nullptr;
    }
    t->request_header.type = EYE_MSG_REQUEST;
    t->request_header.tid = eye_next_tid.fetch_add(1);
    t->request_header.command = command;
    eye_request_build(&t->request, &t->request_header, payload);
    if (d->verbosity > 0) eye_trace_header("-> ", &t->request_header);
    t->device = d;
    {
        std::lock_guard<std::recursive_mutex> guard(d->lock);
        // While any error text is set, the device takes no new commands.
        if (d->closed.load() || d->error.load()) {
            eye_transaction_free(t);
            return nullptr;
        }
        d->refs.fetch_add(1);
        // Only an idle queue needs a start; otherwise the OUT completion of the packet in flight
        // reaches this one.
        bool idle = d->send_first == nullptr;
        list_append(d, t, EYE_LIST_SEND);
        if (idle) eye_send_next(d);
    }

    // eye_dispatch and eye_fail_transactions signal under this mutex, so no wakeup falls between
    // the test and the wait.
    std::unique_lock<std::mutex> lk(t->mutex);
    uint64_t seen = d->activity.load();
    while (t->response_header.type != EYE_MSG_RESPONSE && !t->failed) {
        auto period = std::chrono::milliseconds(eye_wait_period_ms.load());
        // A timeout alone does not end the wait. If activity went from 3 to 7 during the 5000 ms,
        // the wait goes on; if it is still 7 after the next period, the call gives up.
        if (t->cond.wait_for(lk, period) == std::cv_status::timeout) {
            uint64_t now = d->activity.load();
            if (now == seen) break;
            seen = now;
        }
    }
    bool answered = t->response_header.type == EYE_MSG_RESPONSE;
    bool failed = t->failed;
    // The mutex is released so the device lock can be taken first, as the lock order needs.
    lk.unlock();
    if (!answered && !failed) {
        /* Giving up: a response stored meanwhile still counts. */
        std::lock_guard<std::recursive_mutex> guard(d->lock);
        std::lock_guard<std::mutex> tguard(t->mutex);
        answered = t->response_header.type == EYE_MSG_RESPONSE;
        failed = t->failed;
        if (!answered && !failed) {
            list_remove(d, t);
            // Giving up sets the device error. A late response then finds no transaction and is
            // dropped.
            eye_set_error(d, "timeout");
        }
    }
    if (!answered) {
        eye_transaction_free(t);
        t = nullptr;
    }
    // This drops the reference taken when the transaction was queued; the early returns took none.
    eye_device_unref(d);
    return t;
}

/* ---- control requests ---- */

EdataBuf* eye_control(EyeDevice* d, uint8_t request, uint16_t value, const uint8_t* data,
                      uint16_t data_length, uint32_t reply_length, EdataBuf* reply) {
    if (d->verbosity != 0) {
        fprintf(stderr, "ctrl-> req=%d val=%d idx=%d", request, value, 0);
        if (data && data_length)
            hexdump(" data=", data, data_length);
        else
            fputc('\n', stderr);
    }
    int rc = libusb_control_transfer(d->handle, 0x41, request, value, 0, const_cast<uint8_t*>(data),
                                     data ? data_length : 0, EYE_CONTROL_TIMEOUT_MS);
    if (rc < 0) {
        eye_set_usb_error(d, "error sending control message (%s): %s", rc);
        return nullptr;
    }
    // A reply_length of 0 returns null after a successful send, with no error text set.
    if (reply_length < 1 || reply_length > EYE_CONTROL_REPLY_MAX) return nullptr;
    rc = libusb_control_transfer(d->handle, 0xC1, request, value, 0, d->control_reply,
                                 (uint16_t)reply_length, EYE_CONTROL_TIMEOUT_MS);
    if (rc < 0) {
        eye_set_usb_error(d, "error receiving response to control message (%s): %s", rc);
        return nullptr;
    }
    if (d->verbosity != 0) {
        fprintf(stderr, "ctrl<- req=%d val=%d", request, value);
        if (rc)
            hexdump(" data=", d->control_reply, (size_t)rc);
        else
            fputc('\n', stderr);
    }
    // rc counts the bytes actually received, which may be fewer than reply_length.
    return edata_buf_wrap(reply, d->control_reply, (uint64_t)rc);
}
