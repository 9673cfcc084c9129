// The seven kernel cases of the derivative filter, each run over one pair of
// element types chosen once per call. Every case writes each element of the
// output within the input's rows, cols and channels and nothing else (row
// padding is left alone), reads nothing outside the input, and clamps any
// neighbour index that would leave the matrix into it, so that images
// smaller than a kernel (one row, one column) get a defined result and
// empty ones get nothing written.
#pragma once

#include <cstdint>

#include "img_derivative_elements.h"
#include "img_derivative_loops.h"

namespace img_deriv {

// Central difference along x (right neighbour minus left), doubled one-sided
// differences at the first and last column.
void one_tap_x(const Planes& p, Elem in, Elem out);
// The same down each column.
void one_tap_y(const Planes& p, Elem in, Elem out);

// Difference along a diagonal: dir = +1 takes the neighbour one row down and
// one column right minus the one up and left; dir = -1 the neighbour down and
// left minus the one up and right. Border elements take the doubled one-step
// difference towards the neighbour that exists.
void diagonal(const Planes& p, Elem in, Elem out, int dir);

// 3x3 Sobel with replicated edges, as a vertical pass computed in the input's
// working type and stored into the output type, then a horizontal pass in the
// output's working type. in_x selects the derivative in x (smoothing
// vertically), otherwise the derivative in y.
void sobel3(const Planes& p, Elem in, Elem out, bool in_x);
// The same for 8-bit input and 32-bit integer output, in 16-bit lanes;
// scratch holds one row of 16-bit elements.
void sobel3_bytes_to_s32(const Planes& p, bool in_x, int16_t* scratch);

// Separable Gaussian-derivative kernels of size max(dx, dy), the derivative
// along x when dx >= dy, along y otherwise; size <= 0 writes zeros.
void gaussian(const Planes& p, Elem in, Elem out, int32_t dx, int32_t dy);

// The taps of the Gaussian-derivative case for `size` >= 1, in double:
// d receives the derivative kernel and s the smoothing kernel, size values each.
void gauss_taps(int32_t size, double* d, double* s);

} // namespace img_deriv
