/* Bitmaps (zeroed pixel buffers of their own) and pixmaps (views of a
 * surface's pixels). */
#include "sk_objects.h"

#include <new>

extern "C" {

sk_bitmap_t* sk_bitmap_new(void) {
    return new (std::nothrow) sk_bitmap_t;
}

void sk_bitmap_destructor(sk_bitmap_t* bitmap) {
    delete bitmap;
}

// Drops any earlier buffer first, so a failed call leaves the bitmap without pixels, while
// canvases made from it before keep their own share of the old buffer.
bool sk_bitmap_try_alloc_pixels(sk_bitmap_t* bitmap, const sk_imageinfo_t* info, size_t row_bytes) {
    if (!bitmap) return false;
    bitmap->pixels.reset();
    sk_layout l;
    if (!sk_layout_check(info, row_bytes, &l)) return false;
    bitmap->pixels = sk_pixel_buffer_new(l.buffer_bytes);
    if (!bitmap->pixels) return false;
    // The layout is set only once the buffer exists, so it is valid whenever pixels is set.
    bitmap->layout = l;
    return true;
}

void* sk_bitmap_get_pixels(sk_bitmap_t* bitmap, size_t* length) {
    const bool has = bitmap && bitmap->pixels;
    // The length runs from the first pixel to the end of the last row's pixels, not to the end of
    // the buffer: a 10x2 RGBA bitmap with 48 row bytes gives 48 + 40 = 88.
    if (length) *length = has ? bitmap->layout.length : 0;
    return has ? bitmap->pixels.get() : nullptr;
}

sk_pixmap_t* sk_pixmap_new(void) {
    return new (std::nothrow) sk_pixmap_t;
}

void sk_pixmap_destructor(sk_pixmap_t* pixmap) {
    delete pixmap;
}

const void* sk_pixmap_get_pixels(const sk_pixmap_t* pixmap) {
    return pixmap ? pixmap->pixels : nullptr;
}

void sk_pixmap_get_info(const sk_pixmap_t* pixmap, sk_imageinfo_t* info) {
    if (pixmap && info) *info = pixmap->info;
}

size_t sk_pixmap_get_row_bytes(const sk_pixmap_t* pixmap) {
    return pixmap ? pixmap->row_bytes : 0;
}

} // extern "C"
