/* The application C interface: what the scripts call to reach the shell.
 *
 * Strings are null-terminated UTF-8; a null string pointer counts as an
 * empty string. Every function may be called from any thread and at any
 * time: before the application object exists, and while it is being
 * destroyed, the functions that need it do nothing and return their
 * failure value (0, false). The functions that touch the tray or the
 * notifications copy their arguments and hand the work to the GUI thread
 * without waiting; calls made from one thread are applied in the order they
 * were made. */
#ifndef ORMIX_OM_APP_H
#define ORMIX_OM_APP_H

#include <stdbool.h>
#include <stdint.h>

#include "ormix_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Build constants: static texts, never freed. */
ORMIX_EXPORT const char* om_app_platform(void); /* "linux" */
ORMIX_EXPORT const char* om_app_version(void);
ORMIX_EXPORT const char* om_app_branch(void);
ORMIX_EXPORT int om_app_build(void);

/* Stores `code` as the process exit code and ends the event loop. The
 * system keeps the low 8 bits of the code: -1 exits with 255. The exit code
 * is read when the event loop has ended: called after that, from the
 * scripts' exit functions (which run then), it changes nothing, and the
 * program exits with the code stored before (255 when none was). */
ORMIX_EXPORT void om_app_exit(int code);

/* Tray menu item callback: called on the GUI thread with the id of the
 * script menu item the user chose. No user-data pointer. */
typedef void (*om_menu_cb)(uint64_t id);

/* Replaces the script section of the tray menu with the JSON array `json`
 * (items with "name", "id", "separator", "clickable", "disabled",
 * "hotkey", "checked", "submenu"). Invalid JSON or a top level that is not
 * an array empties the section. Always returns 0. */
ORMIX_EXPORT int om_menu_set(const char* json);

/* Sets the callback of the script menu items; null makes them do nothing.
 * The tray keeps only the function pointer and swaps it on the GUI thread:
 * inside the call when made there (from a script callback), otherwise some
 * time after the call returns, so a menu choice handled meanwhile still
 * calls the previous callback. What a callback points to must therefore
 * stay alive until a later om_menu_set_cb made on the GUI thread has
 * returned, or else until the application has begun to shut down (its
 * event loop has ended; no menu choice comes after that). A ctypes script
 * keeps its CFUNCTYPE object referenced that long: one collected while it
 * may be called ends the process with SIGSEGV at the next menu choice. */
ORMIX_EXPORT void om_menu_set_cb(om_menu_cb cb);

/* Shows a notification titled `title`; its text is `subtitle` and `body`
 * joined by a line feed, or whichever is not empty. `flag` has no effect
 * on this platform. */
ORMIX_EXPORT void om_notify(const char* title, const char* subtitle, const char* body, bool flag);

/* Starts `program` detached, on the caller's thread; no shell sees the
 * arguments. A program name without "/" is looked up in this process's
 * PATH, whose relative entries (".", "bin") are taken from this process's
 * working directory; the file found there is the one that runs, by its
 * absolute path, whatever `cwd` says (the child still gets the name as its
 * argv[0]). A program path with "/" is used as given: a relative one is
 * taken from the child's working directory, `cwd` when one is given. Empty
 * PATH entries are skipped. The child gets the first `argc` strings of
 * `argv` as arguments (none when argc <= 0). When envc > 0 its environment
 * is exactly the "NAME=value" entries among the first `envc` strings of
 * `envp` (split at the first "="; entries without a name are skipped; a
 * later entry of a name replaces an earlier one), even when none is valid;
 * otherwise it inherits this process's environment. A non-empty `cwd`
 * becomes its working directory. Of this process's open descriptors the
 * child gets only 0, 1 and 2 (standard input, output and error); none
 * other, with close-on-exec or without, is open in it. Returns true when
 * the program was started, false when it was not found, could not be
 * executed or `cwd` could not be entered. The child is never waited for
 * and leaves no zombie. */
ORMIX_EXPORT bool om_launch(const char* program, int argc, const char** argv, int envc,
                            const char** envp, const char* cwd);

/* Asks the shell to colour the tray icon; the colour changes nothing on
 * this platform. Returns true when the request was handed to the GUI
 * thread, false when there is no application. */
ORMIX_EXPORT bool om_icon_set_color(float r, float g, float b, float a);

/* Microseconds of the monotonic clock; only differences are meaningful. */
ORMIX_EXPORT int64_t om_engine_ts(void);

/* Functions other platforms give meaning to; here they do nothing or
 * return a fixed value, so that scripts can call the same names. */
ORMIX_EXPORT int system_logical_cpus(void); /* 1 */
ORMIX_EXPORT void om_inject_dragon(void);
ORMIX_EXPORT void* om_webview_new(void); /* null: no web view here */
ORMIX_EXPORT void om_webview_set_cb(void);
ORMIX_EXPORT void om_webview_set_fullscreen(void);
ORMIX_EXPORT void om_webview_set_body(void);
ORMIX_EXPORT void om_webview_call_api(void);
ORMIX_EXPORT void om_webview_hide(void);
ORMIX_EXPORT void om_webview_show(void);
ORMIX_EXPORT void om_webview_focus(void);
ORMIX_EXPORT void om_webview_freeze(void);
ORMIX_EXPORT void om_webview_rect_get(void);
ORMIX_EXPORT void om_webview_rect_set(void);
ORMIX_EXPORT void om_webview_move(void);
ORMIX_EXPORT void om_webview_resize(void);
ORMIX_EXPORT void om_webview_free(void);

#ifdef __cplusplus
}
#endif

#endif
