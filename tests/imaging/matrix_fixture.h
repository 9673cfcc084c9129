// Small helpers for tests of the matrix operations: owned matrices that
// release themselves, filling and reading elements of any element type
// through raw bytes, and the element type names for messages.
#pragma once

#include "img_convert.h"
#include "img_matrix.h"

#include <memory>
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

namespace fixture {

struct Destroy {
    void operator()(img_matrix* m) const { img_matrix_destroy(m); }
};
using Matrix = std::unique_ptr<img_matrix, Destroy>;

const img_type kElemTypes[] = {IMG_U8, IMG_S32, IMG_F32, IMG_S64, IMG_F64};

inline const char* elem_name(img_type t) {
    switch (t & IMG_ELEM_MASK) {
    case IMG_U8:
        return "8U";
    case IMG_S32:
        return "32S";
    case IMG_F32:
        return "32F";
    case IMG_S64:
        return "64S";
    case IMG_F64:
        return "64F";
    default:
        return "?";
    }
}

// Address of element k of position (r, c).
inline uint8_t* at(const img_matrix* m, int r, int c, int k = 0) {
    const int ch = int(m->type & IMG_CHANNEL_MASK);
    return m->data + int64_t(r) * m->step + (int64_t(c) * ch + k) * img_elem_size(m->type);
}

// An element of any type as the 64 bits that hold it (zero-extended).
inline uint64_t bits(const img_matrix* m, int r, int c, int k = 0) {
    uint64_t b = 0;
    memcpy(&b, at(m, r, c, k), size_t(img_elem_size(m->type)));
    return b;
}

// An element read as a double through the element conversion.
inline double value(const img_matrix* m, int r, int c, int k = 0) {
    double v;
    img_convert_elem(at(m, r, c, k), m->type, &v, IMG_F64);
    return v;
}

inline void put(img_matrix* m, int r, int c, int k, double v) {
    img_convert_elem(&v, IMG_F64, at(m, r, c, k), m->type);
}

inline void put_s64(img_matrix* m, int r, int c, int k, int64_t v) {
    img_convert_elem(&v, IMG_S64, at(m, r, c, k), m->type);
}

// A new owned matrix whose elements (row-major, channels interleaved) are
// the given values converted from double; row padding is filled with 0xAB
// so that tests see whether it is read or written.
inline Matrix make(int rows, int cols, img_type format, const std::vector<double>& values = {}) {
    Matrix m(img_matrix_create(rows, cols, format, nullptr));
    memset(m->data, 0xAB, size_t(rows) * size_t(m->step));
    const int ch = int(format & IMG_CHANNEL_MASK);
    size_t i = 0;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            for (int k = 0; k < ch; k++)
                put(m.get(), r, c, k, i < values.size() ? values[i++] : 0.0);
    return m;
}

// rows x cols one-channel matrix whose element (r, c) is 10 r + c + 1.
inline Matrix counting(int rows, int cols, img_type elem) {
    Matrix m = make(rows, cols, elem | 1);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            put(m.get(), r, c, 0, 10 * r + c + 1);
    return m;
}

} // namespace fixture
