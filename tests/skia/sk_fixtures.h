/* Small helpers the drawing tests share: images from byte lists and pixel
 * reads through the calls under test. */
#ifndef SK_FIXTURES_H
#define SK_FIXTURES_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "sk_api.h"

/* One premultiplied RGBA pixel, in memory order. */
struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Rgba& o) const { return !(*this == o); }
};
inline std::ostream& operator<<(std::ostream& os, const Rgba& p) {
    return os << "(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a) << ")";
}
static_assert(sizeof(Rgba) == 4, "pixel layout");

inline sk_imageinfo_t rgbaInfo(int w, int h) {
    return sk_imageinfo_t{nullptr, w, h, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL};
}
inline sk_imageinfo_t alphaInfo(int w, int h) {
    return sk_imageinfo_t{nullptr, w, h, SK_COLORTYPE_ALPHA_8, SK_ALPHATYPE_PREMUL};
}

struct ImageRelease {
    void operator()(sk_image_t* image) const { sk_image_unref(image); }
};
using ImagePtr = std::unique_ptr<sk_image_t, ImageRelease>;

struct SurfaceRelease {
    void operator()(sk_surface_t* surface) const { sk_surface_unref(surface); }
};
using SurfacePtr = std::unique_ptr<sk_surface_t, SurfaceRelease>;

/* An RGBA image of w x h pixels given row by row. */
inline ImagePtr makeImage(int w, int h, const std::vector<Rgba>& pixels) {
    const sk_imageinfo_t info = rgbaInfo(w, h);
    return ImagePtr(sk_image_new_raster_copy(&info, pixels.data(), size_t(w) * 4));
}

/* Every pixel of an RGBA image, row by row, read through sk_image_read_pixels. */
inline std::vector<Rgba> imagePixels(const sk_image_t* image) {
    const int w = sk_image_get_width(image), h = sk_image_get_height(image);
    std::vector<Rgba> out(size_t(w) * size_t(h));
    const sk_imageinfo_t info = rgbaInfo(w, h);
    if (!sk_image_read_pixels(image, &info, out.data(), size_t(w) * 4, 0, 0, 1)) out.clear();
    return out;
}

/* The pixels of a raster surface as the pixmap shows them. */
struct Peek {
    const uint8_t* pixels = nullptr;
    sk_imageinfo_t info{};
    size_t rowBytes = 0;
    Rgba at(int x, int y) const {
        const uint8_t* p = pixels + size_t(y) * rowBytes + size_t(x) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    }
};

inline Peek peek(sk_surface_t* surface) {
    Peek out;
    sk_pixmap_t* pixmap = sk_pixmap_new();
    if (sk_surface_peek_pixels(surface, pixmap)) {
        out.pixels = static_cast<const uint8_t*>(sk_pixmap_get_pixels(pixmap));
        sk_pixmap_get_info(pixmap, &out.info);
        out.rowBytes = sk_pixmap_get_row_bytes(pixmap);
    }
    sk_pixmap_destructor(pixmap);
    return out;
}

#endif
