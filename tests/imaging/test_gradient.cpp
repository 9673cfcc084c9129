// Polar gradient: angles and magnitudes of chosen derivative pairs, read at
// the centre of a 3 x 3 float image whose central differences are exactly
// (x, y).
#include "img_gradient.h"

#include <gtest/gtest.h>

namespace {

struct Polar {
    float angle, magnitude;
};

Polar polar_at_centre(float x, float y) {
    // Row 1 runs 0, 0, x and column 1 runs 0, 0, y: with kernel size 1 the
    // derivatives at the centre are x - 0 and y - 0.
    float px[9] = {0, 0, 0, 0, 0, x, 0, y, 0};
    img_matrix src = img_matrix_view(3, 3, IMG_F32 | 1, px);
    img_matrix *angle = nullptr, *magnitude = nullptr;
    img_gradient_polar(&src, &angle, IMG_U8, &magnitude, IMG_S64, 1, 1);
    EXPECT_EQ(angle->type, IMG_F32 | 1 | IMG_DENSE); // requested types are ignored
    EXPECT_EQ(magnitude->type, IMG_F32 | 1 | IMG_DENSE);
    Polar p{((float*)angle->data)[4], ((float*)magnitude->data)[4]};
    img_matrix_destroy(angle);
    img_matrix_destroy(magnitude);
    return p;
}

TEST(ImgGradient, AnglesAndMagnitudes) {
    const struct {
        float x, y, angle, tolerance, magnitude;
    } cases[] = {
        {1, 0, 0.0f, 0.0f, 1.0f},
        {0, 1, 90.0f, 1e-4f, 1.0f},
        {-1, 0, 180.0f, 1e-4f, 1.0f},
        {0, -1, 270.0f, 1e-4f, 1.0f},
        {0, 0, 0.0f, 0.0f, 0.0f},
        {1, 1, 44.7623f, 1e-4f, 1.4142135f},
        {-1, -1, 224.7623f, 1e-3f, 1.4142135f},
        {1, -1, 315.2377f, 1e-3f, 1.4142135f},
        {3, 4, 52.8753f, 1e-4f, 5.0f},
        {1, -0.001f, 359.9427f, 1e-3f, 1.0000005f},
        // Just below the positive x axis the sum rounds up to a full turn.
        {1, -1e-7f, 360.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        Polar p = polar_at_centre(c.x, c.y);
        EXPECT_NEAR(p.angle, c.angle, c.tolerance) << c.x << ", " << c.y;
        EXPECT_FLOAT_EQ(p.magnitude, c.magnitude) << c.x << ", " << c.y;
    }
}

TEST(ImgGradient, EmptyInputWritesNothing) {
    img_matrix src = img_matrix_view(0, 4, IMG_F32 | 1, nullptr);
    img_matrix *angle = nullptr, *magnitude = nullptr;
    img_gradient_polar(&src, &angle, 0, &magnitude, 0, 3, 3);
    ASSERT_NE(angle, nullptr);
    ASSERT_NE(magnitude, nullptr);
    EXPECT_EQ(angle->rows, 0);
    EXPECT_EQ(magnitude->cols, 4);
    img_matrix_destroy(angle);
    img_matrix_destroy(magnitude);
}

} // namespace
