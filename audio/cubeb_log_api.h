/* The audio library's log lines for the scripts.
 *
 * cubeb logs through a printf-style callback, which a script cannot
 * implement. om_cubeb_set_log_callback registers a forwarder of ours
 * instead: it formats each line and hands the finished text to the
 * script's plain callback. */
#ifndef ORMIX_CUBEB_LOG_API_H
#define ORMIX_CUBEB_LOG_API_H

#include <stdint.h>

#include "ormix_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Receives one log line, null-terminated, without its own copy: the text
 * is valid only during the call. Runs on whichever thread logs: a stream's
 * thread, a caller of a cubeb function, or (at level 2) cubeb's own logging
 * thread. It must therefore be callable on any thread.
 *
 * The callback is kept in one process-wide slot and called until a later
 * om_cubeb_set_log_callback replaces it; a line already on its way on
 * another thread at that moment may still reach the replaced one. So a
 * callback given here must stay callable until the process ends: a script
 * keeps a reference to its ctypes callback object for good (a module-level
 * name). One collected earlier is called all the same, and the process
 * crashes at the next log line. */
typedef void (*om_cubeb_log_cb)(const char* line);

/* Makes cb (null allowed: lines are then dropped) the receiver of cubeb's
 * log lines and sets cubeb's log level, returning cubeb's result unchanged:
 *   level 1 (normal) or 2 (verbose): registers the forwarder; 0 on success,
 *     -4 while a registration is already in place (cb still receives the
 *     lines the earlier registration forwards), -2 for another level;
 *   level 0: switches cubeb's logging off (cubeb's own "no callback" form).
 * cb is stored before cubeb is asked, whatever cubeb answers. Once a
 * registration has succeeded, logging is switched off again when the
 * process exits (cubeb would otherwise abort at exit), and no line is
 * delivered after that. */
ORMIX_EXPORT int32_t om_cubeb_set_log_callback(int32_t level, om_cubeb_log_cb cb);

#ifdef __cplusplus
}
#endif

#endif
