// Row conversion gives, for all 25 pairs of element types, exactly the bits
// that the element conversion gives one element at a time.
#include "img_convert_row.h"
#include "matrix_fixture.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

using fixture::elem_name;
using fixture::kElemTypes;

// Source elements of one type: the conversion table's edge cases, in every
// type (each value converted into it first).
std::vector<uint8_t> sources(img_type type, int* count) {
    // Values at which the element conversion changes behaviour: signed zeros, fractions of both
    // signs, the ends of the 8-bit range, NaN of both signs, infinities, and the 32-bit and float
    // rounding edges.
    const double doubles[] = {0.0,    -0.0,         1.0,           -1.0,         2.9,        -2.9,
                              -3.7,   255.0,        255.9,         256.0,        300.0,      -5.0,
                              NAN,    -NAN,         INFINITY,      -INFINITY,    1e10,       -1e10,
                              3.0e9,  2147483647.5, -2147483648.5, 2147483648.0, 16777217.0, 1e300,
                              -1e300, 1e-300,       9.3e18,        -9.3e18};
    // Integers that a double cannot carry exactly, or that sit on 24-, 31-, 32- or 53-bit edges,
    // go in through the 64-bit type instead.
    const int64_t integers[] = {(1LL << 32) + 7, 1LL << 31, INT64_MIN,       INT64_MAX,
                                (1LL << 53) + 1, -1,        (1LL << 24) + 1, 1LL << 40};
    const int e = img_elem_size(type);
    std::vector<uint8_t> out;
    for (double d : doubles) {
        uint8_t b[8];
        img_convert_elem(&d, IMG_F64, b, type);
        out.insert(out.end(), b, b + e);
    }
    for (int64_t i : integers) {
        uint8_t b[8];
        img_convert_elem(&i, IMG_S64, b, type);
        out.insert(out.end(), b, b + e);
    }
    *count = int(out.size()) / e;
    return out;
}

TEST(ImgConvertRow, EveryPairMatchesTheElementConversion) {
    for (img_type from : kElemTypes)
        for (img_type to : kElemTypes) {
            int n = 0;
            const std::vector<uint8_t> src = sources(from, &n);
            const int e = img_elem_size(to);
            // got and want start from different fill bytes, so an element that either path leaves
            // unwritten shows up as a mismatch.
            std::vector<uint8_t> got(size_t(n) * e, 0xCD), want(size_t(n) * e, 0xEF);
            img_convert_row_for(from, to)(src.data(), got.data(), n);
            for (int i = 0; i < n; i++)
                img_convert_elem(&src[size_t(i) * img_elem_size(from)], from, &want[size_t(i) * e],
                                 to);
            // Elements are compared as bytes, so NaN results must match bit for bit.
            for (int i = 0; i < n; i++)
                ASSERT_EQ(memcmp(&got[size_t(i) * e], &want[size_t(i) * e], size_t(e)), 0)
                    << elem_name(from) << " -> " << elem_name(to) << " element " << i;
        }
}

TEST(ImgConvertRow, UnknownElementTypesAreBytes) {
    const uint8_t src[3] = {1, 200, 255};
    uint8_t dst[3] = {};
    // An element type of 0 or 0x3000 is read as one unsigned byte per element, so 200 widens to
    // 200, not to a negative value.
    img_convert_row_for(0, IMG_U8)(src, dst, 3);
    EXPECT_EQ(memcmp(src, dst, 3), 0);
    int32_t wide[3];
    img_convert_row_for(0x3000u, IMG_S32)(src, wide, 3);
    EXPECT_EQ(wide[1], 200);
}

TEST(ImgConvertRow, EqualTypesMayOverlap) {
    int32_t v[6] = {1, 2, 3, 4, 5, 6};
    // Source and destination overlap by two elements. The result is that of reading all four
    // source values first, 1 2 3 4 into positions 2 to 5. Copying forward in place would give 1 2
    // 1 2 1 2 instead.
    img_convert_row_for(IMG_S32, IMG_S32)(v, v + 2, 4);
    const int32_t want[6] = {1, 2, 1, 2, 3, 4};
    EXPECT_EQ(memcmp(v, want, sizeof v), 0);
}

} // namespace
