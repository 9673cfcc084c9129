/* The set of open devices and the handles that name them. */
#include "eye_handles.h"

#include <pthread.h>
#include <stdint.h>

namespace {

static_assert(sizeof(uintptr_t) >= sizeof(uint64_t), "handles are 64-bit numbers that never wrap");

// Handles lie above every address a process can hold, spaced like aligned
// records, so neither a small made-up number nor a pointer to anything real
// (a script passing the wrong object) is ever taken for an open device.
constexpr uint64_t kHandleBase = 0xE7E0000000000000u;
constexpr unsigned kHandleShift = 4;

pthread_mutex_t set_lock = PTHREAD_MUTEX_INITIALIZER;
uint64_t last_handle = 0;        /* under set_lock */
EyeDevice* open_first = nullptr; /* under set_lock */

EyeDevice* find_locked(EyeDevice* handle) {
    if (!handle) return nullptr;
    for (EyeDevice* d = open_first; d; d = d->open_next)
        if (d->script_handle == handle) return d;
    return nullptr;
}

} // namespace

EyeDevice* eye_handle_new() {
    pthread_mutex_lock(&set_lock);
    uint64_t value = ++last_handle;
    pthread_mutex_unlock(&set_lock);
    return reinterpret_cast<EyeDevice*>(
        static_cast<uintptr_t>(kHandleBase | value << kHandleShift));
}

void eye_handles_add(EyeDevice* record) {
    pthread_mutex_lock(&set_lock);
    record->open_next = open_first;
    open_first = record;
    pthread_mutex_unlock(&set_lock);
}

EyeDevice* eye_handles_take(EyeDevice* handle) {
    if (!handle) return nullptr;
    pthread_mutex_lock(&set_lock);
    EyeDevice* found = nullptr;
    for (EyeDevice** at = &open_first; *at; at = &(*at)->open_next) {
        if ((*at)->script_handle != handle) continue;
        found = *at;
        *at = found->open_next;
        found->open_next = nullptr;
        break;
    }
    pthread_mutex_unlock(&set_lock);
    return found;
}

EyeDevice* eye_handles_acquire(EyeDevice* handle) {
    pthread_mutex_lock(&set_lock);
    EyeDevice* d = find_locked(handle);
    if (d) d->refs.fetch_add(1);
    pthread_mutex_unlock(&set_lock);
    return d;
}

EyeDevice* eye_handles_find(EyeDevice* handle) {
    pthread_mutex_lock(&set_lock);
    EyeDevice* d = find_locked(handle);
    pthread_mutex_unlock(&set_lock);
    return d;
}
