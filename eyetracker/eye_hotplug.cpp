/* The hotplug exports: registrations, their handles, and polling. */
#include "eye_hotplug.h"

#include <libusb.h>
#include <stdlib.h>
#include <string.h>

#include "eye_usb.h"

namespace {

/* Set while eye_hotplug_register reports the devices already attached: those
 * calls come straight from the registration, not from event handling. */
thread_local bool enumerating = false;

void report(eye_hotplug_cb callback, libusb_device* device, int arrived) {
    if (!callback || eye_usb_context.exiting.load()) return;
    libusb_device_descriptor desc;
    memset(&desc, 0, sizeof desc);
    libusb_get_device_descriptor(device, &desc);
    callback(device, arrived, desc.idVendor, desc.idProduct, libusb_get_bus_number(device),
             libusb_get_device_address(device));
}

int LIBUSB_CALL eye_hotplug_forward(libusb_context*, libusb_device* device,
                                    libusb_hotplug_event event, void* user_data) {
    EyeUsbCallbackScope scope(enumerating ? EYE_USB_NO_CALLBACK : EYE_USB_HOTPLUG_CALLBACK);
    /* The user data is the script's callback (null ones are skipped). */
    eye_hotplug_cb callback = reinterpret_cast<eye_hotplug_cb>(user_data);
    if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED)
        report(callback, device, 1);
    else if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT)
        report(callback, device, 0);
    return 0;
}

/* Takes a context reference; on failure hands its text to *error (or
 * frees it) and returns false. */
bool take_context(char** error) {
    char* text = nullptr;
    if (eye_usb_ref(&eye_usb_context, &text) == 0) return true;
    if (error)
        *error = text;
    else
        free(text);
    return false;
}

/* The registration set, under the context mutex. */
bool handle_add(EyeUsbContext* ctx, int handle) {
    pthread_mutex_lock(&ctx->mutex);
    bool added = true;
    if (ctx->hotplug_count == ctx->hotplug_capacity) {
        uint32_t capacity = ctx->hotplug_capacity ? ctx->hotplug_capacity * 2 : 8;
        int* grown = static_cast<int*>(realloc(ctx->hotplug_handles, capacity * sizeof(int)));
        if (grown) {
            ctx->hotplug_handles = grown;
            ctx->hotplug_capacity = capacity;
        } else {
            added = false;
        }
    }
    if (added) ctx->hotplug_handles[ctx->hotplug_count++] = handle;
    pthread_mutex_unlock(&ctx->mutex);
    return added;
}

/* True for exactly one caller per registered handle. */
bool handle_remove(EyeUsbContext* ctx, int handle) {
    pthread_mutex_lock(&ctx->mutex);
    bool found = false;
    for (uint32_t i = 0; i < ctx->hotplug_count; i++) {
        if (ctx->hotplug_handles[i] != handle) continue;
        ctx->hotplug_handles[i] = ctx->hotplug_handles[--ctx->hotplug_count];
        found = true;
        break;
    }
    if (ctx->hotplug_count == 0) {
        free(ctx->hotplug_handles);
        ctx->hotplug_handles = nullptr;
        ctx->hotplug_capacity = 0;
    }
    pthread_mutex_unlock(&ctx->mutex);
    return found;
}

} // namespace

int eye_hotplug_register(eye_hotplug_cb callback, char** error) {
    EyeUsbContext* ctx = &eye_usb_context;
    if (!take_context(error)) return 0;
    void* user_data = reinterpret_cast<void*>(callback);
    libusb_hotplug_callback_handle handle = 0;
    enumerating = true;
    int rc = libusb_hotplug_register_callback(
        ctx->usb,
        (libusb_hotplug_event)(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                               LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        LIBUSB_HOTPLUG_ENUMERATE, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
        LIBUSB_HOTPLUG_MATCH_ANY, eye_hotplug_forward, user_data, &handle);
    enumerating = false;
    if (rc == 0 && !handle_add(ctx, handle)) {
        /* Without room in the set it could never be given back. */
        libusb_hotplug_deregister_callback(ctx->usb, handle);
        rc = LIBUSB_ERROR_NO_MEM;
    }
    if (rc != 0) {
        eye_usb_unref(ctx);
        if (error) *error = strdup("failed to register hotplug callback");
        return 0;
    }
    return handle;
}

void eye_hotplug_unregister(int handle) {
    EyeUsbContext* ctx = &eye_usb_context;
    /* Only the call that takes the handle out of the set deregisters it and
     * gives its reference back; 0, unknown and already ended handles do
     * nothing. libusb itself cannot tell: it keeps a handle's user data until
     * the event thread has carried out the removal. */
    if (handle == 0 || !handle_remove(ctx, handle)) return;
    libusb_hotplug_deregister_callback(ctx->usb, handle);
    eye_usb_unref(ctx);
}

libusb_device* eye_hotplug_ref(libusb_device* device) {
    return device ? libusb_ref_device(device) : nullptr;
}

void eye_hotplug_unref(libusb_device* device) {
    if (device) libusb_unref_device(device);
}

void eye_hotplug_poll(eye_hotplug_cb callback, char** error) {
    EyeUsbContext* ctx = &eye_usb_context;
    if (!take_context(error)) return;
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(ctx->usb, &list);
    for (ssize_t i = 0; i < count; i++)
        report(callback, list[i], 1);
    libusb_free_device_list(list, 1);
    eye_usb_unref(ctx);
}
