/* img_gradient.cpp - polar gradient in single precision.
 *
 * Per element, with x, y the derivatives: when |x| >= |y| the angle is
 * q = xy / (0.28 y^2 + x^2 + 1e-6) (the arctangent of y / x to within about
 * 0.3 degrees) shifted into [0, 2 pi) by pi for x < 0 and by 2 pi for y < 0;
 * otherwise pi/2 or 3 pi/2 minus the same approximation of x / y. Every
 * constant and operation is single precision, in the order written, so the
 * results are the same bit for bit on every build (no contraction).
 */
#include "img_gradient.h"

#include "img_derivative.h"

#include <math.h>
#include <stdint.h>

namespace {

void polar(const float* gx, const float* gy, float* angle, float* magnitude, int64_t n) {
    const float k = 0.28f, guard = 1e-6f;
    const float pi = 3.1415927f, two_pi = 6.2831855f, half_pi = 1.5707964f,
                three_half_pi = 4.712389f;
    const float degrees = 57.29578f;
    for (int64_t i = 0; i < n; i++) {
        float x = gx[i], y = gy[i];
        float xx = x * x, yy = y * y, xy = x * y;
        float theta;
        if (xx >= yy) {
            float q = xy / ((k * yy + xx) + guard);
            float offset = x < 0 ? pi : (y >= 0 ? 0.0f : two_pi);
            theta = q + offset;
        } else {
            float base = y >= 0 ? half_pi : three_half_pi;
            float q = xy / ((k * xx + yy) + guard);
            theta = base - q;
        }
        angle[i] = theta * degrees;
        magnitude[i] = sqrtf(xx + yy);
    }
}

} // namespace

void img_gradient_polar(const img_matrix* src, img_matrix** angle, img_type angle_type,
                        img_matrix** magnitude, img_type magnitude_type, int dx, int dy) {
    (void)angle_type;
    (void)magnitude_type;
    img_type t = IMG_F32 | (src->type & IMG_CHANNEL_MASK);
    *angle = img_matrix_reuse(*angle, src->rows, src->cols, t);
    *magnitude = img_matrix_reuse(*magnitude, src->rows, src->cols, t);
    if (!*angle || !*magnitude) return;

    img_matrix *gx = nullptr, *gy = nullptr;
    img_derivative(src, &gx, t, dx, 0);
    img_derivative(src, &gy, t, 0, dy);
    int64_t n = (int64_t)(src->type & IMG_CHANNEL_MASK) * src->rows * src->cols;
    if (gx && gy && n > 0)
        polar((const float*)gx->data, (const float*)gy->data, (float*)(*angle)->data,
              (float*)(*magnitude)->data, n);
    img_matrix_destroy(gx);
    img_matrix_destroy(gy);
}
