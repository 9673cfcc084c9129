/* File-system notices: the scripts watch files and directories and hear,
 * on the GUI thread, when one of them changes.
 *
 * One callback serves the process. It is told the path as it was watched
 * (UTF-8, valid only during the call), not whether it is a file or a
 * directory. Paths are copied before a call returns: the caller may free
 * them at once. Adding, removing and replacing paths happen on the GUI
 * thread, in the order the calls were made, without the caller waiting
 * (from the GUI thread itself, at once). Nothing is reported back: a path
 * that cannot be watched is simply not watched. With no application, or
 * while it closes, the functions do nothing. */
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
 * for the caller. */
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
