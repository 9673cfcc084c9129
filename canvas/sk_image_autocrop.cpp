/* Autocrop: draw the image into a zeroed alpha-only bitmap with unpadded
 * rows, find the box of non-zero alpha, copy that box into a new image. */
#include "sk_image_autocrop.h"

#include <cstdint>

namespace {

struct InkBox {
    int left, top, right, bottom; /* inclusive; right < left when nothing is inked */
};

// Scans exactly width bytes per row of a width x height alpha plane.
InkBox findInk(const uint8_t* alpha, int width, int height) {
    InkBox box{width, height, -1, -1};
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = alpha + size_t(y) * size_t(width);
        int x0 = 0;
        while (x0 < width && row[x0] == 0)
            ++x0;
        if (x0 == width) continue;
        int x1 = width - 1;
        while (row[x1] == 0)
            --x1;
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
