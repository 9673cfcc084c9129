/* om_canvas.h - overlay canvases for the scripts.
 *
 * A canvas is a frameless overlay window that stays on top of the others,
 * lets the mouse through unless told to block it, and never takes focus
 * unless told to. The scripts paint it from a draw callback through the
 * drawing calls of sk_api.h and hear of its input through an event
 * callback. Every call may come from any thread; the work is done on the GUI
 * thread, carried there in one of three ways:
 *
 *   blocking   om_canvas_new, om_canvas_rect_get: the caller waits; called on
 *              the GUI thread itself (from a callback), the work runs at once.
 *   queued     om_canvas_free, om_canvas_rect_set, om_canvas_move,
 *              om_canvas_resize: always later, also from the GUI thread.
 *   automatic  every other call: at once on the GUI thread, queued elsewhere.
 *
 * Queued work runs in the order it was asked for, so one thread's calls take
 * effect in its own order (a rect_get sees the moves asked for before it).
 *
 * Handles: a handle is valid from om_canvas_new until om_canvas_free. No call
 * touches the canvas on the calling thread: the work checks on the GUI thread
 * that the handle still names a live canvas and does nothing otherwise, so a
 * freed, made-up or NULL handle is harmless.
 *
 * Results (bool): true when the work ran or was queued. Where the work ran
 * inside the call (blocking calls, and automatic ones on the GUI thread) a
 * handle that names no live canvas gives false. Every call gives false (NULL)
 * and does nothing when no application is running or it has begun to shut
 * down: from the end of its event loop on, on every thread, so also in the
 * scripts' exit functions, which run after it (a canvas made or shown then
 * would never draw). From then on no canvas callback is called.
 *
 * Geometry is in logical pixels in global desktop coordinates. Whatever
 * geometry a call gives (om_canvas_new, om_canvas_rect_set, om_canvas_move,
 * om_canvas_resize) is held to what the canvas can be, never refused, before
 * the window moves, so om_canvas_rect_get reports the geometry so held from
 * the first report on:
 *   position  what the X server keeps: -32767 .. 32767 device pixels either
 *             way. In logical pixels, on a screen whose top-left corner is o
 *             (the same in both), a device position lies at o + (x - o) times
 *             the device pixel ratio: at a ratio of 1, -32767 .. 32767; at
 *             1.5 on a screen at the origin, -21844 .. 21844.
 *   size      width and height within 1 and the largest size the canvas's
 *             drawing back end takes, the position kept. In device pixels
 *             that is 16384 a side for a raster canvas; for an OpenGL canvas
 *             the OpenGL implementation's largest viewport, renderbuffer and
 *             texture (16384 with Mesa's software renderer), asked once per
 *             process; never more than 32767, the X server's limit. In
 *             logical pixels it is that divided by the device pixel ratio,
 *             rounded down. A width or height of 0 or below gives 1.
 * Both are measured on the screen the canvas is on, at its device pixel
 * ratio. A canvas that goes to another screen (Qt moves a window to the
 * screen that holds its centre) is held again there: on a screen of a larger
 * ratio its size and position may shrink, which om_canvas_rect_get reports
 * once the canvas is on that screen.
 */
#ifndef OM_CANVAS_H
#define OM_CANVAS_H

#include <stdbool.h>

#include "ormix_export.h"
#include "sk_api.h"

#ifdef __cplusplus
class OMCanvas;
extern "C" {
#else
typedef struct OMCanvas OMCanvas;
#endif

/* Draws one frame, on the GUI thread. `canvas` is valid only during the
 * call; it is cleared (transparent, or opaque white for a panel) and set up
 * so that the scripts draw in global desktop coordinates. x, y, width and
 * height are the window's geometry at the start of the frame. Blocking
 * calls made from the callback run at once; queued ones after the frame.
 * Called until the canvas's free is carried out: om_canvas_new says how
 * long the function must live. */
typedef void (*om_canvas_draw_cb)(OMCanvas* handle, sk_canvas_t* canvas, int x, int y, int width,
                                  int height);

/* Reports one input or window event of a canvas that blocks the mouse, on
 * the GUI thread: "mousedown", "mouseup", "mousemove", "keydown", "keyup",
 * "focus", "blur", "move", "resize" or "scroll", with a compact JSON object.
 * Both texts are valid only during the call. Lives as long as the draw
 * callback; a null one (how ctypes passes it: om_canvas_new) drops the
 * events. */
typedef void (*om_canvas_event_cb)(OMCanvas* handle, const char* name, const char* json);

/* A new hidden, paused canvas with the given geometry. An OpenGL window when
 * OpenGL works in this process (probed once) and force_raster is false,
 * else a raster window. A NULL callback is never called. NULL when there is
 * no running application.
 *
 * The canvas keeps only the two function pointers: whatever they point to
 * must stay alive until the canvas is freed and the free carried out (see
 * om_canvas_free), or the application has begun to shut down (no canvas
 * callback is called after that). A ctypes script keeps its CFUNCTYPE
 * objects referenced that long; one collected while the canvas still draws
 * ends the process with SIGSEGV, and nothing reaches the log. To pass no event callback, a
 * ctypes script passes a null pointer of the callback type (EVENT_CB(),
 * where EVENT_CB is the CFUNCTYPE of om_canvas_event_cb): with the argument
 * types declared, ctypes refuses None. */
ORMIX_EXPORT OMCanvas* om_canvas_new(int x, int y, int width, int height, bool force_raster,
                                     om_canvas_draw_cb draw, om_canvas_event_cb event);
/* Closes the canvas and deletes its window later; the handle is invalid from
 * this call on. NULL, unknown and already freed handles do nothing. Until the
 * GUI thread has carried the free out, the canvas may still draw a frame:
 * keep the callbacks and the images they draw alive until then. Off the GUI
 * thread, a blocking call made after this one waits for it:
 * om_canvas_rect_get on the freed handle returns false once the free is
 * done. */
ORMIX_EXPORT bool om_canvas_free(OMCanvas* handle);

/* Frames: a paused OpenGL canvas draws only when asked to (resume, freeze,
 * exposure); a resumed one draws after every buffer swap. A raster canvas
 * redraws every 16 ms whatever its state. */
ORMIX_EXPORT bool om_canvas_pause(OMCanvas* handle);
ORMIX_EXPORT bool om_canvas_resume(OMCanvas* handle);
ORMIX_EXPORT bool om_canvas_hide(OMCanvas* handle);
ORMIX_EXPORT bool om_canvas_show(OMCanvas* handle);
/* Pauses, asks for one more frame and shows the canvas. */
ORMIX_EXPORT bool om_canvas_freeze(OMCanvas* handle);

/* Recorded only on this platform. */
ORMIX_EXPORT bool om_canvas_set_fullscreen(OMCanvas* handle, bool value);
/* A draggable canvas takes mouse input from its next show on. */
ORMIX_EXPORT bool om_canvas_set_draggable(OMCanvas* handle, bool value);
/* A panel's frames start opaque white and it gets a drop shadow. */
ORMIX_EXPORT bool om_canvas_set_panel(OMCanvas* handle, bool value);
/* false: a blank cursor over the canvas. */
ORMIX_EXPORT bool om_canvas_set_cursor_visible(OMCanvas* handle, bool value);
/* true: the canvas takes mouse input and reports events; false: clicks go
 * through to what lies below and nothing is reported. */
ORMIX_EXPORT bool om_canvas_set_blocks_mouse(OMCanvas* handle, bool value);
/* Recorded nowhere on this platform. */
ORMIX_EXPORT bool om_canvas_set_allows_capture(OMCanvas* handle, bool value);
/* true: the canvas may take focus and asks for it; either way it is put on
 * top again. */
ORMIX_EXPORT bool om_canvas_set_focused(OMCanvas* handle, bool value);

/* Writes x, y, width and height (whole numbers) into out[0..3]. False, with
 * out untouched, for a NULL out, a handle naming no live canvas, or no
 * running application. */
ORMIX_EXPORT bool om_canvas_rect_get(OMCanvas* handle, double out[4]);
/* x, y, width, height; each truncated toward zero, saturated to the int
 * range, NaN giving 0, then held as above. False for a NULL rect. */
ORMIX_EXPORT bool om_canvas_rect_set(OMCanvas* handle, const double rect[4]);
/* Moves keeping the size / resizes keeping the position; converted as above. */
ORMIX_EXPORT bool om_canvas_move(OMCanvas* handle, float x, float y);
ORMIX_EXPORT bool om_canvas_resize(OMCanvas* handle, float width, float height);

#ifdef __cplusplus
}
#endif

#endif
