/* sk_image_qt.h - conversions between Qt images and drawing images.
 *
 * Both run on the calling thread and keep no state. Pixels cross unchanged
 * as RGBA 8888 premultiplied, row by row, with each side's own row length.
 */
#ifndef SK_IMAGE_QT_H
#define SK_IMAGE_QT_H

#include <QImage>

#include "sk_api.h"

/* A new image holding the Qt image's pixels, converted to RGBA 8888
 * premultiplied; the caller owns it (sk_image_unref). NULL for a null or
 * empty Qt image, or when the image cannot be made. */
sk_image_t* skImageFromQImage(const QImage& image);

/* A new Qt image (Format_RGBA8888_Premultiplied) of the image's size holding
 * its pixels. When they cannot be read, the image of that size is fully
 * transparent; never does it carry unwritten pixels. A null image (or one
 * whose size Qt cannot allocate) gives a null QImage. */
QImage qImageFromSkImage(const sk_image_t* image);

#endif
