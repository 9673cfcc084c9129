/* sk_bridge.h - what our own code beside the drawing calls needs of them:
 * Qt images moved into drawing images and shared out of them (screen grabs,
 * the clipboard), and whether a canvas's frame repeats the one before (the
 * canvas windows). Not exported: the scripts see only sk_api.h.
 *
 * A drawing image holds an immutable QImage; these calls move one in or
 * share it out without copying pixels. Images: any thread; canvases: the
 * canvas's thread.
 */
#ifndef SK_BRIDGE_H
#define SK_BRIDGE_H

#include <QImage>

#include "sk_api.h"

/* A new image (one reference, released with sk_image_unref) that adopts
 * `image`, RGBA 8888 premultiplied or Alpha8, without copying its pixels;
 * NULL for a null image, another format, or no memory. */
sk_image_t* sk_image_adopt(QImage image);

/* The image's pixels as a QImage that shares them: writing to it copies
 * them first, so the drawing image never changes. A null QImage for NULL. */
QImage sk_image_borrow(const sk_image_t* image);

/* Whether a surface's canvas has, since its last clear, made exactly the
 * clear and the drawing calls it made between the two clears before (same
 * colour, images, rectangles and matrices, in the same order): its pixels
 * are then those it had at the end of that frame, since images never
 * change. False for NULL, for a canvas not yet cleared twice, and for a
 * frame of more calls than the canvas keeps (4096). */
bool sk_canvas_repeats_frame(const sk_canvas_t* canvas);

#endif
