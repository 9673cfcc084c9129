/* img_compare.cpp - tolerance comparison, NaN scan and region views. */
#include "img_compare.h"

#include <math.h>
#include <string.h>

namespace {

/* Values of one row of a and b differ by more than the tolerance. */
template <class T> bool row_differs(const uint8_t* a, const uint8_t* b, int64_t n);

// Values differing by at most 1 count as equal. The difference is taken in int32_t so that uint8_t
// subtraction cannot wrap, and the whole row is scanned without an early exit.
template <> bool row_differs<uint8_t>(const uint8_t* a, const uint8_t* b, int64_t n) {
    bool differs = false;
    for (int64_t i = 0; i < n; i++) {
        const int32_t d = (int32_t)b[i] - (int32_t)a[i];
        differs |= d > 1 || d < -1;
    }
    return differs;
}

// The difference is taken in 64 bits because in 32 bits it can overflow: INT32_MAX minus INT32_MIN
// does not fit.
template <> bool row_differs<int32_t>(const uint8_t* a, const uint8_t* b, int64_t n) {
    const int32_t *x = (const int32_t*)a, *y = (const int32_t*)b;
    bool differs = false;
    for (int64_t i = 0; i < n; i++) {
        const int64_t d = (int64_t)y[i] - (int64_t)x[i];
        differs |= d > 1 || d < -1;
    }
    return differs;
}

// 128 bits hold any difference of two int64_t values, and the scan returns at the first
// difference.
template <> bool row_differs<int64_t>(const uint8_t* a, const uint8_t* b, int64_t n) {
    const int64_t *x = (const int64_t*)a, *y = (const int64_t*)b;
    for (int64_t i = 0; i < n; i++) {
        const __int128 d = (__int128)y[i] - (__int128)x[i];
        if (d > 1 || d < -1) return true;
    }
    return false;
}

// The absolute tolerance is 0.0001. A NaN on either side makes the test false, so it never counts
// as a difference.
template <> bool row_differs<float>(const uint8_t* a, const uint8_t* b, int64_t n) {
    const float *x = (const float*)a, *y = (const float*)b;
    const float tolerance = 0.0001f;
    bool differs = false;
    for (int64_t i = 0; i < n; i++)
        differs |= fabsf(y[i] - x[i]) > tolerance;
    return differs;
}

template <> bool row_differs<double>(const uint8_t* a, const uint8_t* b, int64_t n) {
    const double *x = (const double*)a, *y = (const double*)b;
    // The tolerance is the float constant widened to double, not the double nearest 0.0001.
    const double tolerance = (double)0.0001f;
    bool differs = false;
    for (int64_t i = 0; i < n; i++)
        differs |= fabs(y[i] - x[i]) > tolerance;
    return differs;
}

// n is the number of values per row, cols times the channel field: 10 columns with 3 channels give
// 30. Each matrix is read with its own step, so views with different strides compare.
template <class T> int compare_rows(const img_matrix* a, const img_matrix* b) {
    const int64_t n = (int64_t)a->cols * (a->type & IMG_CHANNEL_MASK);
    for (int32_t r = 0; r < a->rows; r++)
        if (row_differs<T>(a->data + (int64_t)r * a->step, b->data + (int64_t)r * b->step, n))
            return -1;
    return 0;
}

/* NaN: the bits without the sign exceed those of infinity. */
template <class Bits> int first_nan(const img_matrix* m, Bits infinity) {
    // The result is the 1-based flat index of the first NaN, or 0 when there is none. For n = 30,
    // the value at row 2, index 4 gives 2 * 30 + 4 + 1 = 65.
    const int64_t n = (int64_t)m->cols * (m->type & IMG_CHANNEL_MASK);
    // This mask keeps every bit but the sign, 0x7fffffff for 32 bits.
    const Bits magnitude = ~((Bits)1 << (sizeof(Bits) * 8 - 1));
    for (int32_t r = 0; r < m->rows; r++) {
        const uint8_t* row = m->data + (int64_t)r * m->step;
        for (int64_t i = 0; i < n; i++) {
            Bits v;
            memcpy(&v, row + i * (int64_t)sizeof(Bits), sizeof v);
            if ((v & magnitude) > infinity) return (int)(r * n + i + 1);
        }
    }
    return 0;
}

} // namespace

// A non-dense matrix on either side gives 0, the same as a match. A difference in format bits or
// size gives -1.
int img_matrix_compare(const img_matrix* a, const img_matrix* b) {
    if (!img_matrix_as_dense((void*)a) || !img_matrix_as_dense((void*)b)) return 0;
    if ((a->type & IMG_FORMAT_MASK) != (b->type & IMG_FORMAT_MASK)) return -1;
    if (a->rows != b->rows || a->cols != b->cols) return -1;
    switch (a->type & IMG_ELEM_MASK) {
    case IMG_S32:
        return compare_rows<int32_t>(a, b);
    case IMG_F32:
        return compare_rows<float>(a, b);
    case IMG_S64:
        return compare_rows<int64_t>(a, b);
    case IMG_F64:
        return compare_rows<double>(a, b);
    default:
        // The default case covers IMG_U8 and any element type not listed.
        return compare_rows<uint8_t>(a, b);
    }
}

int img_matrix_find_nan(const img_matrix* m) {
    // Only float element types are scanned; every other type gives 0.
    if (!img_matrix_as_dense((void*)m)) return 0;
    switch (m->type & IMG_ELEM_MASK) {
    case IMG_F32:
        return first_nan<uint32_t>(m, 0x7f800000u);
    case IMG_F64:
        return first_nan<uint64_t>(m, 0x7ff0000000000000ull);
    default:
        return 0;
    }
}

img_matrix img_matrix_region(const img_matrix* source, int top, int left, int rows, int cols) {
    img_matrix view;
    memset(&view, 0, sizeof view);
    view.type = IMG_DENSE | IMG_BORROWED_DATA | IMG_EXTERNAL_HEADER;
    // For a non-dense source the view is returned zeroed, with only its flags set, and data is
    // null.
    if (!img_matrix_as_dense((void*)source)) return view;
    view.type |= source->type & IMG_FORMAT_MASK;
    // When img_elem_size is not positive, a size of 1 is used so the offset still counts in bytes.
    const int64_t size = img_elem_size(source->type) > 0 ? img_elem_size(source->type) : 1;
    view.rows = rows;
    view.cols = cols;
    view.step = source->step;
    // The caller must keep the region within source. The byte offset is top * step + left *
    // channels * size: for three-channel IMG_F32 with left 5, that is 5 * 3 * 4 = 60 bytes into
    // the row.
    view.data = source->data + (int64_t)top * source->step +
                (int64_t)left * (source->type & IMG_CHANNEL_MASK) * size;
    return view;
}
