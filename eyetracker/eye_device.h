/* The eye-tracker exports: open a tracker that the hotplug exports
 * reported, set it up, send it commands as BSON documents, receive its
 * streamed messages, close it.
 *
 * Call eye_open first; then eye_setup (which also installs the stream
 * callback) and eye_cmd in any order and number, from any thread; eye_close
 * last. Every call looks its handle up among the open devices first: a
 * handle that is not open (null, already closed, never returned) gives the
 * call's failure value and touches no memory of it, so a second eye_close,
 * or any call after the first, is harmless. Handles are never reused: a
 * closed one never names a device opened later. A handle is an opaque
 * value, not an address to read.
 *
 * Failures are told by eye_error's text, which is never cleared (a later
 * one replaces it): "error initializing libusb: %d", "error opening
 * device", "error claiming interface (%s): %s", "error reading serial
 * descriptor (%s): %s", "error sending control message (%s): %s", "error
 * submitting transfer (%s): %s", "error in eye tracker command stream",
 * "device disconnected", "timeout", "eye_open called from a USB callback",
 * "out of memory".
 * Once a device has a text its commands send nothing and fail.
 *
 * From inside a callback of the link no reply can arrive while a command
 * waits: the stream callback fails eye_setup and eye_cmd with "timeout",
 * which ends the device's commands for good; a hotplug callback that runs
 * on the USB event thread (see eye_hotplug.h) has them refused instead,
 * and the device stays as it was. Set a tracker up from another thread. */
#ifndef ORMIX_EYE_DEVICE_H
#define ORMIX_EYE_DEVICE_H

#include <stdint.h>

#include "edata_api.h"
#include "ormix_export.h"

#ifdef __cplusplus
extern "C" {
#endif

struct libusb_device;
typedef struct EyeDevice EyeDevice;

/* A streamed message: the device's handle (the value eye_open returned),
 * the message's type, its command, and the address of the handle of its
 * payload (the handle is null when the message has none). Called on
 * the USB event thread (or inside another thread's synchronous USB call)
 * with the device's lock held; the payload is released when the call
 * returns. Inside it, read the payload and call eye_error, eye_serial and
 * eye_close; eye_setup and eye_cmd fail at once there with "timeout".
 *
 * eye_setup stores the function; it must stay callable until eye_close on
 * the device has returned (or, for a device never closed, until the process
 * ends), also when a later eye_setup has put another one in its place: a
 * message being delivered at that moment may still reach the one replaced.
 * After eye_close returns none is running and none follows. A function
 * released earlier (in a script, a CFUNCTYPE object no longer referenced)
 * is called all the same at the next message, and the process crashes. */
typedef void (*eye_stream_cb)(EyeDevice* device, uint32_t type, uint32_t command,
                              EdataBuf* payload);

/* Opens device (from the hotplug exports) with trace level verbosity
 * (0: none). Every failure but one is told by eye_error on the handle
 * returned; null only when there is no memory for the handle. Called from a USB
 * callback it makes no USB call and the handle carries "eye_open called
 * from a USB callback". Blocks at most 5 seconds per control request. */
ORMIX_EXPORT EyeDevice* eye_open(struct libusb_device* device, int verbosity);
/* The device's error text, or null (also for a handle not open). Valid
 * until eye_close. */
ORMIX_EXPORT const char* eye_error(EyeDevice* device);
/* The serial number; empty when it was not read or the handle is not open.
 * Valid until eye_close. */
ORMIX_EXPORT const char* eye_serial(EyeDevice* device);
/* Installs callback (before any check), then sends command 1000 with
 * count u32 values (null values: eight defaults from 0x10000) and writes
 * the reply's first u32 (0 when it has none) to *out. With an error text
 * (also one the command caused) *out is not written; for a handle not open
 * or closed meanwhile it receives 0, and when there is no memory for the
 * request it receives 0 and the error text is "out of memory". Called from
 * a hotplug callback on the USB event thread it installs callback and sends
 * nothing: *out receives 0 (unless there is an error text) and no error
 * text is set. */
ORMIX_EXPORT void eye_setup(EyeDevice* device, eye_stream_cb callback, const uint32_t* values,
                            uint32_t count, uint32_t* out);
/* Sends command with the request document (length bytes of one BSON
 * document) and waits for the reply document: "$data", "success" and, when
 * the device's result is not 0, "err". The request's elements are
 * converted in order; at the first one without an edata form (a boolean, a
 * null, a scalar hint of the wrong type, nesting past 64 levels) the
 * conversion ends and what came before it is sent.
 *
 * When nothing could be asked the reply is {"success": false} and nothing
 * is sent: the device has an error text, the wait failed, the call came
 * from a hotplug callback on the USB event thread (no error text is set),
 * or the request bytes are invalid. Invalid are bytes that are not one
 * document of exactly length bytes, and a document that libbson cannot step
 * through to its end, at any depth: a string, binary, document or array
 * whose length runs past the document holding it, a string or nested
 * document without its final zero byte, an element of unknown type.
 *
 * Null for a handle not open, one closed meanwhile, or no memory for the
 * request (then *out_len is untouched and the device stays usable).
 *
 * A reply is never that of another request (ids repeat only after 2^32
 * requests of the process): one the tracker still owed a handle that has
 * been closed is dropped, also when the tracker is opened again
 * ("zizoreze: trs not found for <id>" on standard error).
 *
 * The bytes belong to the caller: release them once with libbson's
 * bson_free (found by name through libormix's handle, which loads libbson;
 * a C program links libbson-1.0 itself). As with free, releasing them a
 * second time or reading them after the release is the caller's fault and
 * may crash the process: nothing can tell such bytes from live ones.
 *
 * The wait has no overall limit while the device shows USB activity; it
 * gives up after 5 seconds without any ("timeout"). */
ORMIX_EXPORT uint8_t* eye_cmd(EyeDevice* device, uint32_t command, const uint8_t* request,
                              uint32_t length, uint32_t* out_len);
/* Ends the link: waiting commands return at once, no callback follows, and
 * the record is freed once nothing uses it any more. A handle not open
 * (null, or closed already, also by another thread at the same time) does
 * nothing. */
ORMIX_EXPORT void eye_close(EyeDevice* device);

#ifdef __cplusplus
}
#endif

#endif
