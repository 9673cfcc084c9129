/* ormix_atexit: the scripts' exit functions run at most once per process,
 * whichever threads call it and however often. */
#include <Python.h>

#include "ormix_api.h"

#include <atomic>

extern "C" ORMIX_EXPORT void ormix_atexit(void) {
    // Without a running interpreter there are no exit functions, and the
    // bridge would try to start one (fatally, after a failed start).
    if (!Py_IsInitialized()) return;
    // A flag rather than a counter: it cannot wrap round and let a later
    // caller through.
    static std::atomic<bool> ran{false};
    if (ran.exchange(true)) return;
    ompy_atexit();
}
