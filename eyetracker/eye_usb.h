/* The one USB context of the process, its event thread and its deferred
 * calls.
 *
 * Every open eye tracker and every hotplug registration holds a reference
 * to the context; the event thread runs libusb's event handling while any
 * reference is held, so every transfer completion and hotplug event of the
 * process arrives on it. libusb is initialised by the first reference and
 * never shut down.
 *
 * The event thread is detached. After each pass of event handling (at most
 * EYE_USB_IDLE_SECONDS when nothing happens) it runs the deferred calls,
 * with the context mutex released, and then decides under the mutex
 * whether to end: it ends when no reference is left. A reference taken when
 * no event thread runs starts a new one; one that arrives before the thread
 * has ended keeps it. At process exit a handler marks the context as
 * exiting and wakes the thread, which then ends; from then on no callback
 * reaches the scripts.
 *
 * Lock order: a device's lock may be held when the context mutex is taken
 * (eye_usb_defer), never the reverse. */
#ifndef ORMIX_EYE_USB_H
#define ORMIX_EYE_USB_H

#include <libusb.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>

enum { EYE_USB_IDLE_SECONDS = 10 };

struct EyeDeferredCall {
    void (*function)(void*);
    void* argument;
    EyeDeferredCall* next;
};

/* Statically initialised and trivially destructible: nothing of it is torn
 * down at exit while the event thread may still run. */
struct EyeUsbContext {
    std::atomic<uint32_t> refs{0}; /* devices, registrations, polls in progress */
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    libusb_context* usb = nullptr;             /* set once, then kept for the process */
    uint8_t thread_running = 0;                /* under mutex */
    uint8_t exit_handler_set = 0;              /* under mutex */
    std::atomic<uint8_t> exiting{0};           /* set by the exit handler */
    EyeDeferredCall* deferred_first = nullptr; /* under mutex, oldest first */
    EyeDeferredCall* deferred_last = nullptr;
    /* Under mutex: the live hotplug registrations, each holding one
     * reference; a handle gives its reference back only when it leaves. */
    int* hotplug_handles = nullptr; /* malloc'd; freed when it empties */
    uint32_t hotplug_count = 0;
    uint32_t hotplug_capacity = 0;
};

extern EyeUsbContext eye_usb_context;

/* Takes a reference: 0, or libusb_init's non-zero code with *error set to a
 * new heap text ("error initializing libusb: %d") that the caller frees.
 * Starts the event thread when none runs. Any thread but a deferred call. */
int eye_usb_ref(EyeUsbContext* ctx, char** error);
/* Gives a reference back: an atomic decrement, nothing else. */
void eye_usb_unref(EyeUsbContext* ctx);
/* Queues function(argument) for the event thread, after its next pass of
 * event handling; calls run in the order queued. */
void eye_usb_defer(EyeUsbContext* ctx, void (*function)(void*), void* argument);

/* The callback from inside libusb's event handling that this thread runs,
 * if any: a transfer completion (the stream callback runs inside one) or a
 * hotplug event. Such callbacks run on the event thread, or inside a
 * synchronous libusb call that handles events while it waits; synchronous
 * libusb calls and waits for USB replies must not be made there. */
enum EyeUsbCallback {
    EYE_USB_NO_CALLBACK,
    EYE_USB_TRANSFER_CALLBACK,
    EYE_USB_HOTPLUG_CALLBACK,
};
EyeUsbCallback eye_usb_callback();
/* True while this thread runs either kind. */
bool eye_usb_in_callback();

/* Marks the current thread as running a libusb callback of kind for its
 * scope (EYE_USB_NO_CALLBACK leaves the mark as it was). */
class EyeUsbCallbackScope {
  public:
    explicit EyeUsbCallbackScope(EyeUsbCallback kind);
    ~EyeUsbCallbackScope();
    EyeUsbCallbackScope(const EyeUsbCallbackScope&) = delete;
    EyeUsbCallbackScope& operator=(const EyeUsbCallbackScope&) = delete;

  private:
    EyeUsbCallback previous_;
};

/* True on the context's event thread. */
bool eye_usb_on_event_thread();

/* Test hooks: true while an event thread runs (it has not yet decided to
 * end); the idle period of one pass of event handling, in milliseconds
 * (EYE_USB_IDLE_SECONDS by default), read at the start of each pass. */
extern std::atomic<int64_t> eye_usb_idle_ms;
bool eye_usb_thread_running(EyeUsbContext* ctx);

#endif
