/* The log bridge: one process-wide slot for the scripts' callback, read by
 * the forwarder on every logging thread, and the exit-time switch-off that
 * cubeb needs (it aborts when a process exits with a callback registered,
 * and when asked for level 0 with a callback). */
#include "cubeb_log.h"
#include "cubeb_log_api.h"

#include <cubeb/cubeb.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <mutex>

namespace {

/* Written by om_cubeb_set_log_callback and the exit handler, read by the
 * forwarder on any thread. A plain pointer: no destructor runs at exit. */
std::atomic<om_cubeb_log_cb> log_slot{nullptr};

/* Runs before cubeb's own exit-time clean-up, because it is registered after
 * cubeb made its logger. From here on nothing reaches the scripts. */
void cubeb_log_at_exit() {
    log_slot.store(nullptr);
    cubeb_set_log_callback(CUBEB_LOG_DISABLED, nullptr);
}

} // namespace

int32_t om_cubeb_set_log_callback(int32_t level, om_cubeb_log_cb cb) {
    log_slot.store(cb);
    if (level == CUBEB_LOG_DISABLED) return cubeb_set_log_callback(CUBEB_LOG_DISABLED, nullptr);
    // cubeb refuses other levels with this code; they are not passed on
    // because they are no value of its level type.
    if (level != CUBEB_LOG_NORMAL && level != CUBEB_LOG_VERBOSE) return CUBEB_ERROR_INVALID_FORMAT;
    const int result =
        cubeb_set_log_callback(static_cast<cubeb_log_level>(level), om_cubeb_log_forward);
    if (result == CUBEB_OK) {
        static std::once_flag at_exit;
        std::call_once(at_exit, [] { atexit(cubeb_log_at_exit); });
    }
    return result;
}

void om_cubeb_log_forward(const char* fmt, ...) {
    const om_cubeb_log_cb cb = log_slot.load();
    if (cb == nullptr || fmt == nullptr) return;
    va_list args, again;
    va_start(args, fmt);
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    char* line = length < 0 ? nullptr : static_cast<char*>(malloc(size_t(length) + 1));
    if (line != nullptr && vsnprintf(line, size_t(length) + 1, fmt, again) == length) cb(line);
    va_end(again);
    free(line);
}
