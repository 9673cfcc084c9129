/* img_derivative.cpp - the derivative filter's entry: output matrix, kernel
 * case and element types, each chosen once per call. */
#include "img_derivative.h"

#include "img_derivative_kernels.h"

namespace {

using img_deriv::Elem;

/* The loops an element type selects; anything but the four others is read
 * as bytes. */
Elem elem_of(img_type type) {
    switch (type & IMG_ELEM_MASK) {
    case IMG_S32:
        return Elem::S32;
    case IMG_F32:
        return Elem::F32;
    case IMG_S64:
        return Elem::S64;
    case IMG_F64:
        return Elem::F64;
    default:
        return Elem::U8;
    }
}

bool names_elem(img_type type) {
    switch (type & IMG_ELEM_MASK) {
    case IMG_U8:
    case IMG_S32:
    case IMG_F32:
    case IMG_S64:
    case IMG_F64:
        return true;
    default:
        return false;
    }
}

} // namespace

void img_derivative(const img_matrix* a, img_matrix** b, img_type type, int dx, int dy) {
    if (!a || !b) return;
    /* A type word without an element type would make a matrix with no
     * element size; it is taken as the default. */
    const img_type elem = names_elem(type) ? (type & IMG_ELEM_MASK) : IMG_S32;
    *b = img_matrix_reuse(*b, a->rows, a->cols, elem | (a->type & IMG_CHANNEL_MASK));
    if (!*b) return;

    const img_deriv::Planes p{a->data,
                              a->step,
                              (*b)->data,
                              (*b)->step,
                              a->rows > 0 ? a->rows : 0,
                              a->cols > 0 ? a->cols : 0,
                              static_cast<int32_t>(a->type & IMG_CHANNEL_MASK)};
    const Elem in = elem_of(a->type), out = elem_of((*b)->type);

    if (dx == 1 && dy == 0)
        img_deriv::one_tap_x(p, in, out);
    else if (dx == 0 && dy == 1)
        img_deriv::one_tap_y(p, in, out);
    else if ((dx == 1 && dy == 1) || (dx == -1 && dy == -1))
        img_deriv::diagonal(p, in, out, +1);
    else if ((dx == 1 && dy == -1) || (dx == -1 && dy == 1))
        img_deriv::diagonal(p, in, out, -1);
    else if (dx == 3 && dy == 0)
        img_deriv::sobel3(p, in, out, true);
    else if (dx == 0 && dy == 3)
        img_deriv::sobel3(p, in, out, false);
    else
        img_deriv::gaussian(p, in, out, dx, dy);
}
