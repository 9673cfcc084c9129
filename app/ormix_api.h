/* The script bridge's C entry points: the contract between the native side
 * and the Python code that runs the application's scripts.
 *
 * The four ompy_ functions are implemented in Python (app/bridge_init.py) and
 * reached through the cffi-generated module `ormix_api`, which is compiled
 * into libormix. Each one takes the interpreter lock itself: call it from any
 * thread that does NOT hold the lock. The interpreter should already be
 * running (python_step_python does that); otherwise cffi starts it with its
 * own defaults on the first call.
 *
 * Strings are null-terminated UTF-8 (ompy_setup's arguments may be any
 * bytes). A call whose strings are not valid UTF-8, or whose Python code
 * fails unexpectedly, prints the exception to standard error and returns 0.
 *
 * The declarations of the ompy_ functions are read by the build's generator
 * (app/bridge_gen.py): keep each on one line, prefixed with ORMIX_EXPORT. */
#ifndef ORMIX_API_H
#define ORMIX_API_H

#include "ormix_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets sys.argv to the first argc strings of argv_raw without those that
 * begin with "-psn_", sys.executable and sys._resources to the normalised
 * paths, sys._extra to extra unchanged. An argument's bytes that are not
 * UTF-8 reach sys.argv surrogate escaped, as Python's own command line
 * gives them. Returns 1, or 0 when executable, resources or extra is not
 * valid UTF-8 (nothing is changed then). */
ORMIX_EXPORT int ompy_setup(int argc, char** argv_raw, char* executable, char* resources,
                            char* extra);

/* Runs the file at path (".py" or compiled ".pyc") as module name. Returns 1
 * and registers the module in sys.modules once its code ran to the end.
 * Returns 0 when anything was raised, sys.exit included: *error_out then
 * points to the formatted traceback, also written to sys.stderr. Returns 0
 * with *error_out untouched when no module can be made from path (for
 * example an unknown file suffix). The text belongs to the bridge and stays
 * valid until the process ends; never free it. */
ORMIX_EXPORT int ompy_run_script(char* name, char* path, char** error_out);

/* Stores in *ptr the text that the scripts' ormix.debug.dump_threads()
 * returns and writes it to sys.stderr. The text belongs to the bridge and
 * stays valid until the process ends. Takes the interpreter lock: never call
 * it from a thread that holds it. */
ORMIX_EXPORT void ompy_crashreport(char** ptr);

/* Runs the exit functions the scripts registered so far. Use ormix_atexit,
 * which makes sure this happens once. */
ORMIX_EXPORT void ompy_atexit(void);

/* Runs the scripts' exit functions through ompy_atexit on its first call in
 * the process; every later call, from any thread, does nothing. Does nothing
 * when the interpreter is not running (it is never started for this). */
ORMIX_EXPORT void ormix_atexit(void);

#ifdef __cplusplus
}
#endif

#endif
