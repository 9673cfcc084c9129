/* img_convert_row.cpp - one conversion loop per pair of element types,
 * with the scalar rules of img_scalar.h (those of img_convert.cpp, inline so
 * that the loops can be vectorised).
 */
#include "img_convert_row.h"
#include "img_scalar.h"

#include "img_multiversion.h"

#include <float.h>
#include <math.h>
#include <string.h>

namespace {

using namespace img_scalar;

/* The destination value of one source value, by destination type. */
template <class D> struct To;

// Into bytes every source passes through a signed 32-bit value before clamping: floats are
// truncated first and 64-bit integers cut to their low 32 bits, as in img_convert_elem.
template <> struct To<uint8_t> {
    static uint8_t from(uint8_t x) { return x; }
    static uint8_t from(int32_t x) { return sat8(x); }
    static uint8_t from(float x) { return sat8(trunc32(x)); }
    static uint8_t from(int64_t x) { return sat8(low32(x)); }
    static uint8_t from(double x) { return sat8(trunc32(x)); }
};
template <> struct To<int32_t> {
    static int32_t from(uint8_t x) { return x; }
    static int32_t from(int32_t x) { return x; }
    static int32_t from(float x) { return trunc32(x); }
    static int32_t from(int64_t x) { return low32(x); }
    static int32_t from(double x) { return trunc32(x); }
};
// Bytes widen exactly; 32- and 64-bit integers round to nearest; doubles go through nearest32, so
// out-of-range values become an infinity rather than being undefined.
template <> struct To<float> {
    static float from(uint8_t x) { return x; }
    static float from(int32_t x) { return (float)x; }
    static float from(float x) { return x; }
    static float from(int64_t x) { return (float)x; }
    static float from(double x) { return nearest32(x); }
};
template <> struct To<int64_t> {
    static int64_t from(uint8_t x) { return x; }
    static int64_t from(int32_t x) { return x; }
    static int64_t from(float x) { return trunc64(x); }
    static int64_t from(int64_t x) { return x; }
    static int64_t from(double x) { return trunc64(x); }
};
template <> struct To<double> {
    static double from(uint8_t x) { return x; }
    static double from(int32_t x) { return x; }
    static double from(float x) { return x; }
    static double from(int64_t x) { return (double)x; }
    static double from(double x) { return x; }
};

// Each element is read and written through memcpy, so neither run needs any alignment, and offsets
// are formed in 64 bits, so no index product overflows int.
template <class S, class D> IMG_MULTIVERSIONED void convert(const void* src, void* dst, int64_t n) {
    const uint8_t* s = (const uint8_t*)src;
    uint8_t* d = (uint8_t*)dst;
    for (int64_t i = 0; i < n; i++) {
        S x;
        memcpy(&x, s + i * (int64_t)sizeof(S), sizeof x);
        D y = To<D>::from(x);
        memcpy(d + i * (int64_t)sizeof(D), &y, sizeof y);
    }
}

// memmove lets the two runs overlap; a count of zero or less copies nothing instead of becoming a
// huge size_t.
template <class T> void copy(const void* src, void* dst, int64_t n) {
    if (n > 0) memmove(dst, src, (size_t)n * sizeof(T));
}

// One row of the table per source type, indexed by destination slot in the order U8, S32, F32,
// S64, F64; its same-type entry is never returned, because equal slots take kSame.
template <class S>
const img_convert_row_fn kRow[5] = {convert<S, uint8_t>, convert<S, int32_t>, convert<S, float>,
                                    convert<S, int64_t>, convert<S, double>};

} // namespace

img_convert_row_fn img_convert_row_for(img_type src_type, img_type dst_type) {
    static const img_convert_row_fn kSame[5] = {copy<uint8_t>, copy<int32_t>, copy<float>,
                                                copy<int64_t>, copy<double>};
    static const img_convert_row_fn* const kFrom[5] = {kRow<uint8_t>, kRow<int32_t>, kRow<float>,
                                                       kRow<int64_t>, kRow<double>};
    const int s = img_scalar::elem_slot(src_type), d = img_scalar::elem_slot(dst_type);
    // For example, an S32 source and an F64 destination give slots 1 and 4, so kFrom[1][4] is
    // convert<int32_t, double>.
    return s == d ? kSame[s] : kFrom[s][d];
}
