/* Images: immutable QImages with an atomic reference count. */
#include "sk_objects.h"

#include <algorithm>
#include <cstring>
#include <new>

// Starts at 1 and is shared by all threads; relaxed order is enough because only distinct values
// matter.
uint64_t sk_image_next_serial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

sk_image_t* sk_image_adopt(QImage image) {
    // sk_layout_info leaves colortype 0 for every format but RGBA 8888 premultiplied and Alpha8,
    // which turns the others away.
    if (image.isNull() || sk_layout_info(image).colortype == 0) return nullptr;
    auto* out = new (std::nothrow) sk_image_t;
    if (!out) return nullptr;
    // Moving hands over the QImage's shared data without copying pixels; the new image holds the
    // single reference its count starts with.
    out->pixels = std::move(image);
    return out;
}

QImage sk_image_borrow(const sk_image_t* image) {
    return image ? image->pixels : QImage();
}

extern "C" {

sk_image_t* sk_image_new_raster_copy(const sk_imageinfo_t* info, const void* pixels,
                                     size_t row_bytes) {
    sk_layout l;
    if (!pixels || !sk_layout_check(info, row_bytes, &l)) return nullptr;
    QImage copy;
    try {
        // Allocation failure can show up either as an exception or as a null QImage; both give
        // NULL.
        copy = QImage(l.width, l.height, l.format);
    } catch (...) {
        return nullptr;
    }
    if (copy.isNull()) return nullptr;
    const auto* src = static_cast<const uint8_t*>(pixels);
    const size_t row = size_t(l.width) * size_t(l.bytes_per_pixel);
    // When the caller's stride matches QImage's, one copy of length bytes covers every row;
    // otherwise rows go one by one without the padding, e.g. a 3-wide Alpha8 image with 3 row
    // bytes, whose QImage lines are padded to 4.
    if (size_t(copy.bytesPerLine()) == l.row_bytes) {
        std::memcpy(copy.bits(), src, l.length);
    } else {
        for (int y = 0; y < l.height; ++y)
            std::memcpy(copy.scanLine(y), src + size_t(y) * l.row_bytes, row);
    }
    return sk_image_adopt(std::move(copy));
}

bool sk_image_read_pixels(const sk_image_t* image, const sk_imageinfo_t* dst_info, void* dst,
                          size_t dst_row_bytes, int src_x, int src_y, int32_t) {
    sk_layout d;
    if (!image || !dst || !sk_layout_check(dst_info, dst_row_bytes, &d)) return false;
    const QImage& src = image->pixels;
    if (sk_layout_info(src).colortype == 0) return false;
    // The part of the image under the destination rectangle, in 64 bits so
    // that offsets near the int range cannot wrap.
    const int64_t x0 = std::max<int64_t>(src_x, 0), y0 = std::max<int64_t>(src_y, 0);
    // E.g. src_x = -2 with a 5-wide destination over a 4-wide image: x0 = 0, x1 = min(3, 4) = 3,
    // so 3 pixels land from destination column 2.
    const int64_t x1 = std::min<int64_t>(int64_t(src_x) + d.width, src.width());
    const int64_t y1 = std::min<int64_t>(int64_t(src_y) + d.height, src.height());
    // With no overlap the call fails and dst is left untouched.
    if (x0 >= x1 || y0 >= y1) return false;
    // Only the two formats accepted above reach here, so anything not Alpha8 is 4 bytes per pixel.
    const int src_bpp = src.format() == QImage::Format_Alpha8 ? 1 : 4;
    const int64_t n = x1 - x0;
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* s = src.constScanLine(int(y)) + x0 * src_bpp;
        uint8_t* t = static_cast<uint8_t*>(dst) + size_t(y - src_y) * d.row_bytes +
                     size_t(x0 - src_x) * size_t(d.bytes_per_pixel);
        if (src_bpp == d.bytes_per_pixel) {
            std::memcpy(t, s, size_t(n * src_bpp));
        } else if (src_bpp == 4) {
            // RGBA to Alpha8 keeps byte 3, each pixel's alpha.
            for (int64_t x = 0; x < n; ++x)
                t[x] = s[4 * x + 3];
        } else {
            for (int64_t x = 0; x < n; ++x) {
                // Alpha8 to RGBA gives premultiplied black carrying that alpha.
                t[4 * x] = t[4 * x + 1] = t[4 * x + 2] = 0;
                t[4 * x + 3] = s[x];
            }
        }
    }
    return true;
}

int sk_image_get_width(const sk_image_t* image) {
    return image ? image->pixels.width() : 0;
}

int sk_image_get_height(const sk_image_t* image) {
    return image ? image->pixels.height() : 0;
}

sk_image_t* sk_image_new_from_bitmap(const sk_bitmap_t* bitmap) {
    if (!bitmap || !bitmap->pixels) return nullptr;
    sk_imageinfo_t info{};
    info.width = bitmap->layout.width;
    info.height = bitmap->layout.height;
    // Bitmap layouts come only from sk_layout_check, so 4 bytes per pixel means RGBA 8888 and
    // anything else Alpha8.
    info.colortype =
        bitmap->layout.bytes_per_pixel == 4 ? SK_COLORTYPE_RGBA_8888 : SK_COLORTYPE_ALPHA_8;
    info.alphatype = SK_ALPHATYPE_PREMUL;
    // The pixels are copied, so later drawing into the bitmap leaves the image unchanged.
    return sk_image_new_raster_copy(&info, bitmap->pixels.get(), bitmap->layout.row_bytes);
}

void sk_image_unref(const sk_image_t* image) {
    if (!image) return;
    // Images are released through const pointers; the cast is needed only to change the count and
    // delete.
    auto* owned = const_cast<sk_image_t*>(image);
    if (owned->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete owned;
}

} // extern "C"
