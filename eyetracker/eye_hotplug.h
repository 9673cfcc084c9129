/* Hotplug exports: which USB devices are attached, as they come and go.
 *
 * Every USB device is reported, whatever its vendor and product; choosing
 * the eye trackers is the scripts' business. A device handed to a callback
 * is valid only during the call: keep it with eye_hotplug_ref (and release
 * it with eye_hotplug_unref) to open it later with eye_open.
 *
 * Error texts handed out through a char** are heap strings the caller
 * releases with the C library's free (found by name through libormix's
 * handle too); the out-parameter is written only on failure, so set
 * it to null beforehand. */
#ifndef ORMIX_EYE_HOTPLUG_H
#define ORMIX_EYE_HOTPLUG_H

#include <stdint.h>

#include "ormix_export.h"

#ifdef __cplusplus
extern "C" {
#endif

struct libusb_device;

/* arrived: 1 = the device arrived or is present, 0 = it left. Called on
 * the caller's thread for the devices present at eye_hotplug_register and
 * for every device of eye_hotplug_poll; on the USB event thread for later
 * arrivals and departures (no other USB event of the process is handled
 * meanwhile). Never called once the process has begun to exit.
 *
 * On the USB event thread nothing that waits for the USB can be done:
 * eye_open returns a handle carrying "eye_open called from a USB callback",
 * and eye_setup and eye_cmd are refused at once (eye_setup writes 0,
 * eye_cmd answers {"success": false}), send nothing and leave the device
 * usable, with no error text. Keep the device with eye_hotplug_ref and
 * open and set it up from another thread. */
typedef void (*eye_hotplug_cb)(struct libusb_device* device, int arrived, uint16_t vendor,
                               uint16_t product, uint8_t bus, uint8_t address);

/* Registers callback for arrivals and departures and reports every device
 * already attached, before returning. Returns the registration handle, or
 * 0 with *error set ("error initializing libusb: %d" or "failed to
 * register hotplug callback"). A null callback registers and is skipped.
 *
 * The function is stored: it must stay callable for as long as the
 * registration lasts, and beyond eye_hotplug_unregister until a call
 * already under way on the USB event thread has returned (unregistering
 * stops further calls but does not wait for that one). A script that keeps
 * the function for the whole run (in Python, a reference to its CFUNCTYPE
 * object) is safe. A function released earlier is called all the same at
 * the next arrival or departure, and the process crashes. */
ORMIX_EXPORT int eye_hotplug_register(eye_hotplug_cb callback, char** error);
/* Ends a registration. 0, a handle never returned and one already ended do
 * nothing, from any thread and in any number of calls. */
ORMIX_EXPORT void eye_hotplug_unregister(int handle);
/* libusb's reference on device; returns device (null gives null). */
ORMIX_EXPORT struct libusb_device* eye_hotplug_ref(struct libusb_device* device);
/* Drops a reference taken with eye_hotplug_ref; null does nothing. */
ORMIX_EXPORT void eye_hotplug_unref(struct libusb_device* device);
/* Reports every attached device as arrived, on the caller's thread; on a
 * libusb initialisation failure *error is set and nothing is reported.
 * callback is not kept: it need only live until the call returns. */
ORMIX_EXPORT void eye_hotplug_poll(eye_hotplug_cb callback, char** error);

#ifdef __cplusplus
}
#endif

#endif
