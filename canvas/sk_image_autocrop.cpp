/* Autocrop: draw the image into a zeroed alpha-only bitmap with unpadded
 * rows, find the box of non-zero alpha, copy that box into a new image. */
#include "sk_image_autocrop.h"

#include <cstdint>
#include <cstring>

namespace {

struct InkBox {
    int left, top, right, bottom; /* inclusive; right < left when nothing is inked */
};

// Index of the first non-zero byte of row[0, n), or n. Eight bytes at a
// time, never beyond the row.
int firstInked(const uint8_t* row, int n) {
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        uint64_t word;
        std::memcpy(&word, row + x, 8);
        if (word) break;
    }
    while (x < n && row[x] == 0)
        ++x;
    return x;
}

// Index of the last non-zero byte of row[0, n), or -1.
int lastInked(const uint8_t* row, int n) {
    int x = n;
    for (; x >= 8; x -= 8) {
        uint64_t word;
        std::memcpy(&word, row + x - 8, 8);
        if (word) break;
    }
    while (x > 0 && row[x - 1] == 0)
        --x;
    return x - 1;
}

// Scans exactly width bytes per row of a width x height alpha plane.
InkBox findInk(const uint8_t* alpha, int width, int height) {
    InkBox box{width, height, -1, -1};
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = alpha + size_t(y) * size_t(width);
        const int x0 = firstInked(row, width);
        if (x0 == width) continue;
        const int x1 = lastInked(row, width);
        if (x0 < box.left) box.left = x0;
        if (x1 > box.right) box.right = x1;
        if (y < box.top) box.top = y;
        box.bottom = y;
    }
    return box;
}

// The box of visible pixels; false when there is none or memory ran out.
bool inkBoxOf(const sk_image_t* image, InkBox* box) {
    const int w = sk_image_get_width(image), h = sk_image_get_height(image);
    sk_bitmap_t* bitmap = sk_bitmap_new();
    const sk_imageinfo_t info{nullptr, w, h, SK_COLORTYPE_ALPHA_8, SK_ALPHATYPE_PREMUL};
    if (!bitmap || !sk_bitmap_try_alloc_pixels(bitmap, &info, size_t(w))) {
        sk_bitmap_destructor(bitmap);
        return false;
    }
    sk_canvas_t* canvas = sk_canvas_new_from_bitmap(bitmap);
    sk_canvas_draw_image(canvas, image, 0, 0, nullptr);
    sk_canvas_flush(canvas);
    size_t length = 0;
    const auto* alpha = static_cast<const uint8_t*>(sk_bitmap_get_pixels(bitmap, &length));
    const bool whole = canvas && alpha && length == size_t(w) * size_t(h);
    if (whole) *box = findInk(alpha, w, h);
    sk_canvas_destroy(canvas);
    sk_bitmap_destructor(bitmap);
    return whole && box->right >= box->left;
}

} // namespace

extern "C" sk_image_t* sk_image_autocrop(const sk_image_t* image) {
    if (!image) return nullptr;
    InkBox box;
    if (!inkBoxOf(image, &box)) return nullptr;
    const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
    sk_bitmap_t* bitmap = sk_bitmap_new();
    const sk_imageinfo_t info{nullptr, w, h, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL};
    if (!bitmap || !sk_bitmap_try_alloc_pixels(bitmap, &info, size_t(w) * 4)) {
        sk_bitmap_destructor(bitmap);
        return nullptr;
    }
    sk_canvas_t* canvas = sk_canvas_new_from_bitmap(bitmap);
    sk_canvas_clear(canvas, 0x00000000);
    const sk_rect_t src{float(box.left), float(box.top), float(box.right + 1),
                        float(box.bottom + 1)};
    const sk_rect_t dst{0, 0, float(w), float(h)};
    sk_canvas_draw_image_rect(canvas, image, &src, &dst, nullptr);
    sk_canvas_flush(canvas);
    sk_image_t* cropped = canvas ? sk_image_new_from_bitmap(bitmap) : nullptr;
    sk_canvas_destroy(canvas);
    sk_bitmap_destructor(bitmap);
    return cropped;
}
