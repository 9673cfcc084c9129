/* The process's USB context: libusb set-up, the event thread, deferred calls. */
#include "eye_usb.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <type_traits>

static_assert(std::is_trivially_destructible<EyeUsbContext>::value,
              "the context must outlive static destruction untouched");

EyeUsbContext eye_usb_context;
std::atomic<int64_t> eye_usb_idle_ms{EYE_USB_IDLE_SECONDS * 1000};

namespace {

thread_local EyeUsbCallback usb_callback = EYE_USB_NO_CALLBACK;
thread_local bool on_event_thread = false;

/* At exit: stop the event thread and wake it, without waiting for it (a
 * callback it runs may be waiting for a thread that is gone). */
void eye_usb_atexit() {
    EyeUsbContext* ctx = &eye_usb_context;
    ctx->exiting.store(1);
    pthread_mutex_lock(&ctx->mutex);
    libusb_context* usb = ctx->usb;
    pthread_mutex_unlock(&ctx->mutex);
    if (usb) libusb_interrupt_event_handler(usb);
}

void run_deferred(EyeUsbContext* ctx) {
    pthread_mutex_lock(&ctx->mutex);
    EyeDeferredCall* call = ctx->deferred_first;
    ctx->deferred_first = ctx->deferred_last = nullptr;
    pthread_mutex_unlock(&ctx->mutex);
    while (call) {
        EyeDeferredCall* next = call->next;
        call->function(call->argument);
        free(call);
        call = next;
    }
}

void* eye_usb_thread(void* arg) {
    EyeUsbContext* ctx = static_cast<EyeUsbContext*>(arg);
    on_event_thread = true;
    pthread_mutex_lock(&ctx->mutex);
    while (!ctx->usb)
        pthread_cond_wait(&ctx->cond, &ctx->mutex);
    libusb_context* usb = ctx->usb;
    pthread_mutex_unlock(&ctx->mutex);
    for (;;) {
        if (!ctx->exiting.load()) {
            int64_t ms = eye_usb_idle_ms.load();
            struct timeval idle = {time_t(ms / 1000), suseconds_t(ms % 1000 * 1000)};
            libusb_handle_events_timeout_completed(usb, &idle, nullptr);
            run_deferred(ctx);
        }
        pthread_mutex_lock(&ctx->mutex);
        bool end = ctx->exiting.load() || (ctx->refs.load() == 0 && !ctx->deferred_first);
        if (end) ctx->thread_running = 0;
        pthread_mutex_unlock(&ctx->mutex);
        if (end) return nullptr;
    }
}

} // namespace

EyeUsbCallbackScope::EyeUsbCallbackScope(EyeUsbCallback kind) : previous_(usb_callback) {
    if (kind != EYE_USB_NO_CALLBACK) usb_callback = kind;
}
EyeUsbCallbackScope::~EyeUsbCallbackScope() {
    usb_callback = previous_;
}

EyeUsbCallback eye_usb_callback() {
    return usb_callback;
}
bool eye_usb_in_callback() {
    return usb_callback != EYE_USB_NO_CALLBACK;
}
bool eye_usb_on_event_thread() {
    return on_event_thread;
}

bool eye_usb_thread_running(EyeUsbContext* ctx) {
    pthread_mutex_lock(&ctx->mutex);
    bool running = ctx->thread_running;
    pthread_mutex_unlock(&ctx->mutex);
    return running;
}

int eye_usb_ref(EyeUsbContext* ctx, char** error) {
    pthread_mutex_lock(&ctx->mutex);
    if (!ctx->usb) {
        libusb_context* usb = nullptr;
        int rc = libusb_init(&usb);
        if (rc != 0) {
            pthread_mutex_unlock(&ctx->mutex);
            char text[64];
            snprintf(text, sizeof text, "error initializing libusb: %d", rc);
            if (error) *error = strdup(text);
            return rc;
        }
        ctx->usb = usb;
        if (!ctx->exit_handler_set) {
            ctx->exit_handler_set = 1;
            atexit(eye_usb_atexit);
        }
    }
    ctx->refs.fetch_add(1);
    if (!ctx->thread_running && !ctx->exiting.load()) {
        pthread_t thread;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        /* Without a thread the references still count; the next reference
         * taken tries again. */
        if (pthread_create(&thread, &attr, eye_usb_thread, ctx) == 0) ctx->thread_running = 1;
        pthread_attr_destroy(&attr);
    }
    pthread_mutex_unlock(&ctx->mutex);
    pthread_cond_broadcast(&ctx->cond);
    return 0;
}

void eye_usb_unref(EyeUsbContext* ctx) {
    ctx->refs.fetch_sub(1);
}

void eye_usb_defer(EyeUsbContext* ctx, void (*function)(void*), void* argument) {
    EyeDeferredCall* call = static_cast<EyeDeferredCall*>(malloc(sizeof *call));
    /* Without memory for the node the call is dropped: what it would have
     * freed stays allocated, which is safer than freeing it here. */
    if (!call) return;
    call->function = function;
    call->argument = argument;
    call->next = nullptr;
    pthread_mutex_lock(&ctx->mutex);
    if (ctx->deferred_last)
        ctx->deferred_last->next = call;
    else
        ctx->deferred_first = call;
    ctx->deferred_last = call;
    libusb_context* usb = ctx->usb;
    pthread_mutex_unlock(&ctx->mutex);
    /* Ends the current pass of event handling early, so the call does not
     * wait for the idle period. */
    if (usb) libusb_interrupt_event_handler(usb);
}
