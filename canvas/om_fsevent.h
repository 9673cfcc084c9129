/* File-system notices: the scripts watch files and directories and hear,
 * on the GUI thread, when one of them changes.
 *
 * One callback serves the process. It is told the path as it was watched
 * (UTF-8, valid only during the call), not whether it is a file or a
 * directory. Paths are copied before a call returns: the caller may free
 * them at once. Adding, removing and replacing paths happen on the GUI
 * thread, in the order the calls were made, without the caller waiting
 * (from the GUI thread itself, at once). Nothing is reported back: a path
 * that cannot be watched is simply not watched.
 *
 * A path stays watched until the scripts remove or replace it, or its file
 * or directory goes. When it goes (removed, or replaced by a rename over
 * it, which is how editors save) the callback is told the path. If a file
 * or directory is at that path again when the notice is handled, it is
 * watched from then on, so an editor's saves keep the notices coming. A
 * path still gone then is no longer watched, and stays unwatched when
 * something is made there later: add it again.
 *
 * With no application, or once it has begun to shut down (its event loop
 * has ended; the scripts' exit functions run after that), the functions do
 * nothing and no notice is delivered any more. */
#ifndef ORMIX_OM_FSEVENT_H
#define ORMIX_OM_FSEVENT_H

#include <stdint.h>

#include "ormix_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Change callback: called on the GUI thread with the changed path. */
typedef void (*om_fsevent_cb)(const char* path);

/* Replaces the callback (null: changes are reported to nobody). The swap
 * is made on the GUI thread and the call waits for it (called there, it is
 * made at once): once it returns, the previous callback is never called
 * again and may be released. Must not be called while the GUI thread waits
 * for the caller.
 *
 * Only the function pointer is kept: what it points to must stay alive
 * until a later om_fsevent_set_callback has returned or the application
 * has begun to shut down. A ctypes script keeps its CFUNCTYPE object
 * referenced that long: one passed inline and collected ends the process
 * with SIGSEGV at the next notice. */
ORMIX_EXPORT void om_fsevent_set_callback(om_fsevent_cb callback);

/* Watches, or stops watching, one path (null means ""). */
ORMIX_EXPORT void om_fsevent_add_path(const char* path);
ORMIX_EXPORT void om_fsevent_remove_path(const char* path);

/* Replaces every watched path by the first `count` entries of `paths`
 * (a null entry means ""). A count of 0 or less, or a null array, watches
 * nothing. */
ORMIX_EXPORT void om_fsevent_set_paths(const char** paths, int64_t count);

#ifdef __cplusplus
}
#endif

#endif
