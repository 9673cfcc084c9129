/* sk_qimage.h - drawing images over Qt images, for the code of ours that
 * hands Qt images to the scripts as drawing images and back (screen grabs,
 * the clipboard). Not exported: the scripts see only sk_api.h.
 *
 * A drawing image holds an immutable QImage; these calls move one in or
 * share it out without copying pixels. Any thread.
 */
#ifndef SK_QIMAGE_H
#define SK_QIMAGE_H

#include <QImage>

#include "sk_api.h"

/* A new image (one reference, released with sk_image_unref) that adopts
 * `image`, RGBA 8888 premultiplied or Alpha8, without copying its pixels;
 * NULL for a null image, another format, or no memory. */
sk_image_t* sk_image_adopt(QImage image);

/* The image's pixels as a QImage that shares them: writing to it copies
 * them first, so the drawing image never changes. A null QImage for NULL. */
QImage sk_image_borrow(const sk_image_t* image);

#endif
