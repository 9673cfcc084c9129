/* sk_image_autocrop.h - cropping an image to the box of its visible pixels. */
#ifndef SK_IMAGE_AUTOCROP_H
#define SK_IMAGE_AUTOCROP_H

#include "ormix_export.h"
#include "sk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A new image (RGBA 8888 premultiplied) holding the smallest rectangle of
 * the image that contains every pixel of non-zero alpha; the caller owns it
 * (sk_image_unref). The input is neither changed nor released. NULL when
 * image is NULL, when no pixel is visible, and when memory runs out. Runs on
 * the calling thread. */
ORMIX_EXPORT sk_image_t* sk_image_autocrop(const sk_image_t* image);

#ifdef __cplusplus
}
#endif

#endif
