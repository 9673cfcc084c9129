#include "eye_hotplug.h"

#include <libusb.h>
#include <stdlib.h>
#include <string.h>

#include "eye_usb.h"

namespace {

/* A registration's user data: the script's callback, or this marker for a
 * null one, so that a live registration always has user data. */
char null_callback_marker;

/* Set while eye_hotplug_register reports the devices already attached: those
 * calls come straight from the registration, not from event handling. */
thread_local bool enumerating = false;

eye_hotplug_cb callback_of(void* user_data) {
    return user_data == &null_callback_marker ? nullptr
                                              : reinterpret_cast<eye_hotplug_cb>(user_data);
}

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
    EyeUsbCallbackScope scope(!enumerating);
    if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED)
        report(callback_of(user_data), device, 1);
    else if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT)
        report(callback_of(user_data), device, 0);
    return 0;
}

} // namespace

int eye_hotplug_register(eye_hotplug_cb callback, char** error) {
    EyeUsbContext* ctx = &eye_usb_context;
    char* text = nullptr;
    if (eye_usb_ref(ctx, &text) != 0) {
        if (error)
            *error = text;
        else
            free(text);
        return 0;
    }
    void* user_data = callback ? reinterpret_cast<void*>(callback) : &null_callback_marker;
    libusb_hotplug_callback_handle handle = 0;
    enumerating = true;
    int rc = libusb_hotplug_register_callback(
        ctx->usb,
        (libusb_hotplug_event)(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                               LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        LIBUSB_HOTPLUG_ENUMERATE, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
        LIBUSB_HOTPLUG_MATCH_ANY, eye_hotplug_forward, user_data, &handle);
    enumerating = false;
    if (rc != 0) {
        eye_usb_unref(ctx);
        if (error) *error = strdup("failed to register hotplug callback");
        return 0;
    }
    return handle;
}

void eye_hotplug_unregister(int handle) {
    EyeUsbContext* ctx = &eye_usb_context;
    if (handle == 0) return;
    pthread_mutex_lock(&ctx->mutex);
    libusb_context* usb = ctx->usb;
    pthread_mutex_unlock(&ctx->mutex);
    /* A handle libusb does not know holds no context reference to give back. */
    if (!usb || !libusb_hotplug_get_user_data(usb, handle)) return;
    libusb_hotplug_deregister_callback(usb, handle);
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
    char* text = nullptr;
    if (eye_usb_ref(ctx, &text) != 0) {
        if (error)
            *error = text;
        else
            free(text);
        return;
    }
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(ctx->usb, &list);
    for (ssize_t i = 0; i < count; i++)
        report(callback, list[i], 1);
    libusb_free_device_list(list, 1);
    eye_usb_unref(ctx);
}
