/* The open devices, found by the handles the scripts hold.
 *
 * A handle is not the address of its record: it is a number drawn once from
 * a process-wide counter, never given out again, placed above every address
 * a process can hold and cast to EyeDevice*. A
 * handle that has been closed therefore never matches a device opened
 * later, even one whose record took over the memory of the closed one.
 * Nothing dereferences a handle; the exports find the record here, under
 * the set's lock, before any use.
 *
 * A record in the set holds its opener's reference, so a lookup under the
 * lock never finds a freed one. The set is a list through the records
 * themselves: it holds exactly the open devices, nothing per closed one.
 * Statically initialised and never torn down, so that calls during process
 * exit still find it. */
#ifndef ORMIX_EYE_HANDLES_H
#define ORMIX_EYE_HANDLES_H

#include "eye_link.h"

/* A handle never given out before; never null. */
EyeDevice* eye_handle_new();
/* Makes record open under its script_handle. */
void eye_handles_add(EyeDevice* record);
/* Takes handle out of the set: its record for exactly one caller per open
 * handle (the opener's reference passes to that caller), null otherwise. */
EyeDevice* eye_handles_take(EyeDevice* handle);
/* The record of an open handle with a reference for the caller (drop it
 * with eye_device_unref), or null when handle is not open. */
EyeDevice* eye_handles_acquire(EyeDevice* handle);

/* Test hook: the record of an open handle, or null; no reference is taken,
 * so it is valid only while the handle stays open. */
EyeDevice* eye_handles_find(EyeDevice* handle);

#endif
