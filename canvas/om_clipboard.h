/* The system clipboard: text, images, clearing, and a change counter.
 *
 * Each function does its clipboard work on the GUI thread and waits for it
 * (called on the GUI thread, for instance from a script callback, it runs
 * at once); text encoding and image conversion happen on the caller's
 * thread. Text is UTF-8. When there is no application, or once it has
 * begun to shut down (its event loop has ended; the scripts' exit functions
 * run after that), nothing waits and the clipboard is not touched: the
 * functions return the values given below for no application.
 *
 * On this platform only the system clipboard counts. Selecting text
 * anywhere changes the X selection, which neither the counter nor these
 * functions (but `om_clipboard_clear(1)`) touch. */
#ifndef ORMIX_OM_CLIPBOARD_H
#define ORMIX_OM_CLIPBOARD_H

#include <stdint.h>

#include "ormix_export.h"
#include "sk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The clipboard's text: new, UTF-8, null-terminated, allocated with the C
 * library's `malloc`; release it with `free`. "" when the clipboard holds
 * no text or there is no application; null only when allocation fails. */
ORMIX_EXPORT char* om_clipboard_get_text(void);

/* Puts `text` (UTF-8 up to its zero; null means "") on the clipboard.
 * `ignored` has no effect, whatever its value. */
ORMIX_EXPORT void om_clipboard_set_text(int64_t ignored, const char* text);

/* The clipboard change counter. The first call starts it at 1; from then
 * on each change notice of the system clipboard adds 1 (clearing it sends
 * two on this platform). Changes before the first call are not counted.
 * With no application it returns the counter as it stands (0 before any
 * call reached one). */
ORMIX_EXPORT int64_t om_clipboard_serial(void);

/* Clears a clipboard: 0 the system clipboard, 1 the X selection. 2 (the
 * find buffer) does not exist on this platform and, like any other value,
 * does nothing. */
ORMIX_EXPORT void om_clipboard_clear(int32_t mode);

/* The clipboard's image as a new image, RGBA 8888 premultiplied, released
 * with `sk_image_unref`; null when the clipboard holds no image or there is
 * no application. */
ORMIX_EXPORT sk_image_t* om_clipboard_get_image(void);

/* Puts a copy of `image` on the clipboard; the image is neither changed
 * nor released. A null image changes nothing. `ignored` has no effect. */
ORMIX_EXPORT void om_clipboard_set_image(int64_t ignored, const sk_image_t* image);

#ifdef __cplusplus
}
#endif

#endif
