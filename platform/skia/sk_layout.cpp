/* Image descriptions and pixel buffers. */
#include "sk_objects.h"

#include <cstdlib>
#include <limits>

bool sk_layout_check(const sk_imageinfo_t* info, size_t row_bytes, sk_layout* out) {
    if (!info || info->alphatype != SK_ALPHATYPE_PREMUL) return false;
    sk_layout l;
    if (info->colortype == SK_COLORTYPE_RGBA_8888) {
        l.bytes_per_pixel = 4;
        l.format = QImage::Format_RGBA8888_Premultiplied;
    } else if (info->colortype == SK_COLORTYPE_ALPHA_8) {
        l.bytes_per_pixel = 1;
        l.format = QImage::Format_Alpha8;
    } else {
        return false;
    }
    if (info->width <= 0 || info->height <= 0) return false;
    // 2^31 - 1 bytes, the most any layout here may span.
    const uint64_t limit = uint64_t(std::numeric_limits<int32_t>::max());
    const uint64_t row = uint64_t(info->width) * uint64_t(l.bytes_per_pixel);
    // Row bytes must hold the row and be a whole number of pixels: a 10-wide RGBA row needs at
    // least 40, so 42 fails and 44 passes.
    if (row_bytes < row || row_bytes % size_t(l.bytes_per_pixel) != 0 || row_bytes > limit)
        return false;
    // Computed in 64 bits so a large height times row bytes cannot wrap before the limit check.
    const uint64_t total = uint64_t(info->height) * uint64_t(row_bytes);
    if (total > limit) return false;
    l.width = info->width;
    l.height = info->height;
    l.row_bytes = row_bytes;
    l.buffer_bytes = size_t(total);
    // E.g. height 3, 44 row bytes, 10-wide RGBA: 2 x 44 + 40 = 128 bytes of length, while
    // buffer_bytes is 132.
    l.length = size_t(uint64_t(info->height - 1) * row_bytes + row);
    *out = l;
    return true;
}

sk_imageinfo_t sk_layout_info(const QImage& image) {
    sk_imageinfo_t info{};
    info.width = image.width();
    info.height = image.height();
    info.alphatype = SK_ALPHATYPE_PREMUL;
    if (image.format() == QImage::Format_RGBA8888_Premultiplied)
        info.colortype = SK_COLORTYPE_RGBA_8888;
    else if (image.format() == QImage::Format_Alpha8)
        info.colortype = SK_COLORTYPE_ALPHA_8;
    return info;
}

sk_pixel_buffer sk_pixel_buffer_new(size_t n) {
    // calloc gives the zeroed pixels; a request for 0 bytes asks for 1, so a null result means
    // only that memory ran out.
    auto* data = static_cast<uint8_t*>(std::calloc(n ? n : 1, 1));
    if (!data) return {};
    try {
        // The shared_ptr constructor throws when its control block cannot be allocated, calling
        // the deleter on data first.
        return sk_pixel_buffer(data, [](uint8_t* p) { std::free(p); });
    } catch (...) {
        return {}; // the shared pointer has already freed the data
    }
}
