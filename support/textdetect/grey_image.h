// A grey image in the detector's layout (rows padded to 4 bytes), with the
// drawing the analytic fixtures need.
#ifndef SWT_TEST_GREY_IMAGE_H
#define SWT_TEST_GREY_IMAGE_H

#include <cstdint>
#include <vector>

#include "img_matrix.h"

struct GreyImage {
    int width, height, step;
    std::vector<uint8_t> px;

    GreyImage(int w, int h, uint8_t fill)
        : width(w), height(h), step((w + 3) & ~3), px(size_t(step) * h, fill) {}

    uint8_t& at(int x, int y) { return px[size_t(y) * step + x]; }

    void fill_rect(int x, int y, int w, int h, uint8_t v) {
        for (int r = y; r < y + h; ++r)
            for (int c = x; c < x + w; ++c)
                at(c, r) = v;
    }

    // A borrowed-data header for the stage functions; release with img_matrix_destroy.
    img_matrix* header() {
        return img_matrix_create(height, width, IMG_U8 | 1 | IMG_BORROWED_DATA, px.data());
    }
};

// Dark vertical bars of the given stroke and height on white, left edges at
// xs: the simplest image in which the detector finds a line.
inline GreyImage bar_row(const std::vector<int>& xs, int stroke, int height) {
    GreyImage img(xs.back() + stroke + 20, height + 20, 255);
    for (int x : xs)
        img.fill_rect(x, 10, stroke, height, 0);
    return img;
}

#endif
