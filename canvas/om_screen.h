/* Screens and screen grabs: what the scripts call to learn the screen
 * layout, hear when it changes, and grab a region of the screen.
 *
 * Screen notices. `om_screen_set_cb` stores one callback for the process
 * and calls it at once with "screen_layout". From then on the callback is
 * called on the GUI thread:
 *   "screen_layout"  every screen, in the system's screen order, whenever
 *                    the primary screen changes or a screen is added or
 *                    removed;
 *   "rect", "visible_rect", "dpi", "orientation", "size", "refresh_rate"
 *                    the one screen whose geometry, available geometry,
 *                    logical dots per inch, orientation, physical size or
 *                    refresh rate changed (every screen, also those present
 *                    at the first `om_screen_set_cb`, and each one once).
 * "dpi" follows the logical dots per inch, while the record carries the
 * physical ones.
 *
 * Records. The list handed to the callback is a null-terminated array of
 * `om_screen_info` pointers. Records, their strings and the list are
 * allocated for that one call and released as soon as it returns: copy
 * what you keep. */
#ifndef ORMIX_OM_SCREEN_H
#define ORMIX_OM_SCREEN_H

#include <stdbool.h>
#include <stdint.h>

#include "ormix_export.h"
#include "sk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One screen. Every field is set; a record starts zero-filled. A plain
 * record of natural alignment, 176 bytes on 64-bit targets (depth at 64,
 * name at 120, primary at 160, handle at 168): a ctypes.Structure with
 * these fields, in this order and of these types, lays out the same. */
typedef struct om_screen_info {
    double rect[4];         /* x, y, width, height of the screen, pixels */
    double visible_rect[4]; /* the same without panels and docks */
    int32_t depth;          /* colour depth, bits */
    double dpr;             /* device pixel ratio */
    double dpi;             /* physical dots per inch */
    double dpi_x;           /* physical dots per inch along x */
    double dpi_y;           /* physical dots per inch along y */
    char* manufacturer;     /* UTF-8; "" when unknown, never null */
    char* model;            /* UTF-8; "" when unknown, never null */
    char* name;             /* UTF-8; "" when unknown, never null */
    char* serial;           /* UTF-8; "" when unknown, never null */
    double size[2];         /* physical width and height, millimetres */
    double refresh_rate;    /* Hz */
    uint8_t primary;        /* 1 for the primary screen, else 0 */
    void* handle;           /* the screen's platform handle; opaque */
} om_screen_info;

/* Screen callback: called on the GUI thread with the event name and a
 * null-terminated list of records, both valid only during the call. */
typedef void (*om_screen_cb)(const char* event, om_screen_info** screens);

/* Stores `callback` (null: notices build and call nothing) and sends it
 * "screen_layout". Waits until the GUI thread has done so, so the first
 * layout has arrived when it returns, and the previous callback is never
 * called again; called on the GUI thread it runs at once. Does nothing when
 * there is no application, or once it has begun to shut down (its event
 * loop has ended; the scripts' exit functions run after that), when no
 * notice is sent any more.
 *
 * Only the function pointer is kept: what it points to must stay alive
 * until a later om_screen_set_cb has returned or the application has begun
 * to shut down. A ctypes script keeps its CFUNCTYPE object referenced that
 * long: one collected while stored ends the process with SIGSEGV at the
 * next screen notice. */
ORMIX_EXPORT void om_screen_set_cb(om_screen_cb callback);

/* Grabs the region from corner (x1, y1) to corner (x2, y2) of the primary
 * screen, given as corners[0..3], of the native window `window` (0 grabs
 * the desktop), on the caller's thread. The corners are truncated toward
 * zero; the size is trunc(x2 - x1) by trunc(y2 - y1). On a scaled screen
 * (device pixel ratio r > 1) the grab is scaled down to logical pixels
 * (nearest pixel) unless `retina` is true.
 *
 * Returns a new image, RGBA 8888 premultiplied, released with
 * `sk_image_unref`; null when `corners` is null, not finite or beyond the
 * int range, when the size is not positive, when `window` names no window
 * (any id beyond 32 bits included), and when there is no application or no
 * primary screen. A primary screen unplugged during the call may give a
 * null or stale grab. */
ORMIX_EXPORT sk_image_t* screen_capture(uint64_t window, const float corners[4], bool retina);

#ifdef __cplusplus
}
#endif

#endif
