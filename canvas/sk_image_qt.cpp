/* Qt image <-> drawing image, through the drawing calls themselves. */
#include "sk_image_qt.h"

#include "sk_bridge.h"

sk_image_t* skImageFromQImage(const QImage& image) {
    if (image.isNull()) return nullptr;
    // A converted image is a fresh copy nobody else holds: the new image takes
    // it as it is instead of copying it once more.
    if (image.format() != QImage::Format_RGBA8888_Premultiplied)
        return sk_image_adopt(image.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
    // Same format: the caller's pixels (perhaps a buffer it owns) are copied.
    const QImage& rgba = image;
    const sk_imageinfo_t info{nullptr, rgba.width(), rgba.height(), SK_COLORTYPE_RGBA_8888,
                              SK_ALPHATYPE_PREMUL};
    return sk_image_new_raster_copy(&info, rgba.constBits(), size_t(rgba.bytesPerLine()));
}

QImage qImageFromSkImage(const sk_image_t* image) {
    if (!image) return QImage();
    // An image of that format already holds the pixels asked for: the Qt
    // image shares them instead of reading them into a copy.
    QImage shared = sk_image_borrow(image);
    if (shared.format() == QImage::Format_RGBA8888_Premultiplied) return shared;
    QImage out(sk_image_get_width(image), sk_image_get_height(image),
               QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull()) return QImage();
    const sk_imageinfo_t info{nullptr, out.width(), out.height(), SK_COLORTYPE_RGBA_8888,
                              SK_ALPHATYPE_PREMUL};
    // A successful read of the whole size writes every pixel; only a failed
    // one leaves the buffer to be cleared.
    if (!sk_image_read_pixels(image, &info, out.bits(), size_t(out.bytesPerLine()), 0, 0, 1))
        out.fill(Qt::transparent);
    return out;
}
