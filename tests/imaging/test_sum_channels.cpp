// Channel sums: the worked cases, all 25 pairs of source and output types
// against a step-by-step model, and the calls that must not write.
#include "img_sum_channels.h"
#include "matrix_fixture.h"

#include <gtest/gtest.h>

#include <math.h>
#include <random>

namespace {

using namespace fixture;

// One worked case: the source element type, the requested output type (0 asks for the default),
// the channel values written into every pixel, and the value every output pixel must then hold.
struct SumCase {
    const char* name;
    img_type src, type;
    std::vector<double> channels;
    double want;
};

TEST(ImgSumChannels, WorkedCases) {
    // Wrapping and truncation happen after each addition, not once at the end: 200 + 100 is kept
    // as 44 in 8U and 44 + 10 gives 54; into 32S, 0 + 1.5 truncates to 1 and 1 + 1.5 to 2; into
    // 8U, 255 + 1 wraps to 0 and 0 - 0.5 truncates to 0; into 32F, 2^24 + 1 rounds to 2^24 as soon
    // as it enters the accumulator.
    const SumCase cases[] = {
        {"8U (200, 100, 10) default type", IMG_U8, 0, {200, 100, 10}, 310},
        {"8U (200, 100, 10) into 8U wraps", IMG_U8, IMG_U8, {200, 100, 10}, 54},
        {"32S (-1, 0) into 8U keeps low bits", IMG_S32, IMG_U8, {-1, 0}, 255},
        {"32F (1.5, 1.5) into 32S truncates each step", IMG_F32, IMG_S32, {1.5, 1.5}, 2},
        {"32F (255, 1, -0.5) into 8U wraps then truncates", IMG_F32, IMG_U8, {255, 1, -0.5}, 0},
        {"64F 300.7 into 8U", IMG_F64, IMG_U8, {300.7}, 44},
        {"64F -1.5 into 8U", IMG_F64, IMG_U8, {-1.5}, 255},
        {"64F NaN into 8U", IMG_F64, IMG_U8, {NAN}, 0},
        {"64F 3e9 into 8U", IMG_F64, IMG_U8, {3.0e9}, 0},
        {"32S (2^24 + 1, 0) into 32F rounds first", IMG_S32, IMG_F32, {16777217, 0}, 16777216},
        {"one channel converts", IMG_F64, IMG_S32, {-7.9}, -7},
        {"64F default keeps 64F", IMG_F64, 0, {0.1, 0.2}, 0.1 + 0.2},
        {"32F sums in float", IMG_F32, 0, {16777216, 1, 1}, 16777216},
        {"no channels", IMG_S32, 0, {}, 0},
    };
    for (const SumCase& c : cases) {
        const img_type ch = img_type(c.channels.size());
        Matrix src = make(2, 3, c.src | ch);
        for (int r = 0; r < 2; r++)
            for (int col = 0; col < 3; col++)
                for (img_type k = 0; k < ch; k++)
                    put(src.get(), r, col, int(k), c.channels[k]);
        img_matrix* out = nullptr;
        img_sum_channels(src.get(), &out, c.type);
        Matrix owned(out);
        ASSERT_NE(out, nullptr) << c.name;
        // With type 0 an 8U source sums into 32S and every other source keeps its own element
        // type; either way the output has one channel and is dense.
        const img_type want_elem = c.type ? c.type : c.src == IMG_U8 ? IMG_S32 : c.src;
        EXPECT_EQ(out->type, want_elem | 1 | IMG_DENSE) << c.name;
        for (int r = 0; r < 2; r++)
            for (int col = 0; col < 3; col++)
                EXPECT_EQ(value(out, r, col), c.want) << c.name;
    }
}

// The sum as stated, one channel at a time, with no shortcut.
uint64_t model(const uint8_t* x, img_type s, img_type o, int channels) {
    // The arithmetic follows the wider side of the pair: any 64F gives double sums, otherwise any
    // 32F gives float sums, otherwise any 64-bit integer keeps all 64 bits, and the rest wrap at
    // 32 bits.
    const bool f64 = s == IMG_F64 || o == IMG_F64;
    const bool f32 = !f64 && (s == IMG_F32 || o == IMG_F32);
    const bool s64 = !f64 && !f32 && (s == IMG_S64 || o == IMG_S64);
    // The running sum is held in the output type from zero, so even the first channel is converted
    // into the output type exactly as the later ones are.
    uint8_t acc[8] = {};
    const int es = img_elem_size(s), eo = img_elem_size(o);
    // Widens an integer element to 64 bits: 8U is unsigned, 32S sign-extends, and any other type
    // is read as 8 bytes.
    auto as_int = [](const uint8_t* p, img_type t) -> int64_t {
        switch (t) {
        case IMG_U8:
            return *p;
        case IMG_S32: {
            int32_t v;
            memcpy(&v, p, 4);
            return v;
        }
        default: {
            int64_t v;
            memcpy(&v, p, 8);
            return v;
        }
        }
    };
    auto as_double = [&](const uint8_t* p, img_type t) -> double {
        if (t == IMG_F32) {
            float v;
            memcpy(&v, p, 4);
            return v;
        }
        if (t == IMG_F64) {
            double v;
            memcpy(&v, p, 8);
            return v;
        }
        return double(as_int(p, t));
    };
    // A float operand stays as it is and an integer converts with one rounding, so a 32S 16777217
    // reads as 16777216.
    auto as_float = [&](const uint8_t* p, img_type t) -> float {
        if (t == IMG_F32) {
            float v;
            memcpy(&v, p, 4);
            return v;
        }
        return float(as_int(p, t)); // one rounding to nearest
    };
    // Each step adds one channel and stores the result back in the output type at once, which is
    // where the per-step wrapping and truncation come from.
    for (int k = 0; k < channels; k++) {
        const uint8_t* xk = x + k * es;
        if (f64 || f32) {
            const double sum = f64 ? as_double(acc, o) + as_double(xk, s)
                                   : double(as_float(acc, o) + as_float(xk, s));
            if (o == IMG_F64) {
                memcpy(acc, &sum, 8);
            } else if (o == IMG_F32) {
                float v = img_nearest_f32(sum);
                memcpy(acc, &v, 4);
            } else if (o == IMG_S64) {
                int64_t v = img_trunc_s64(sum);
                memcpy(acc, &v, 8);
            } else if (o == IMG_S32) {
                int32_t v = img_trunc_s32(sum);
                memcpy(acc, &v, 4);
            } else {
                // 8U output goes through 32-bit truncation and keeps the low byte: -1.5 becomes -1
                // and then 255, and 300.7 becomes 300 and then 44.
                acc[0] = uint8_t(uint32_t(img_trunc_s32(sum)));
            }
        } else {
            // Unsigned addition wraps without signed overflow; unless 64 bits are in play only the
            // low 32 bits are kept before the output's bytes are stored.
            const uint64_t sum = uint64_t(as_int(acc, o)) + uint64_t(as_int(xk, s));
            const uint64_t kept = s64 ? sum : uint64_t(uint32_t(sum));
            memcpy(acc, &kept, size_t(eo)); // low bytes: little-endian
        }
    }
    uint64_t out = 0;
    memcpy(&out, acc, size_t(eo));
    return out;
}

// A fixed seed makes the data repeatable; each pair of element types is tried with one to seven
// channels, and every pixel must match the model bit for bit.
TEST(ImgSumChannels, AllTwentyFivePairsMatchTheStepwiseModel) {
    std::mt19937_64 rng(25);
    const double specials[] = {NAN, INFINITY, -INFINITY, 3e9,          -3e9,       1e19, -0.0,
                               0.5, -0.5,     255.5,     2147483647.0, 16777217.0, 1e300};
    for (img_type s : kElemTypes)
        for (img_type o : kElemTypes)
            for (int channels : {1, 2, 3, 4, 5, 7}) {
                Matrix src = make(5, 9, s | img_type(channels));
                for (int r = 0; r < 5; r++)
                    for (int c = 0; c < 9; c++)
                        for (int k = 0; k < channels; k++) {
                            const uint64_t pick = rng();
                            // Integer sources always get raw 64-bit patterns, about a third of
                            // them shifted down to small values; float sources get such integers a
                            // quarter of the time, special values a quarter, and sevenths within
                            // about ±142857 the other half.
                            if (s == IMG_S64 || s == IMG_S32 || pick % 4 == 0) {
                                int64_t v = int64_t(rng());
                                if (pick % 3 == 0) v >>= 40;
                                put_s64(src.get(), r, c, k, v);
                            } else if (pick % 4 == 1) {
                                put(src.get(), r, c, k, specials[rng() % 13]);
                            } else {
                                put(src.get(), r, c, k,
                                    double(int64_t(rng() % 2000001) - 1000000) / 7);
                            }
                        }
                img_matrix* out = nullptr;
                img_sum_channels(src.get(), &out, o);
                Matrix owned(out);
                for (int r = 0; r < 5; r++)
                    for (int c = 0; c < 9; c++)
                        ASSERT_EQ(bits(out, r, c), model(at(src.get(), r, c), s, o, channels))
                            << elem_name(s) << " -> " << elem_name(o) << " x" << channels << " at "
                            << r << "," << c;
            }
}

TEST(ImgSumChannels, SuppliedOutputKeepsItsType) {
    Matrix src = make(1, 2, IMG_U8 | 2, {200, 100, 3, 4});
    Matrix held = make(1, 2, IMG_U8 | 1, {9, 9});
    img_matrix* out = held.get();
    // A dense output that is already there is written in place and keeps its pointer, so the F64
    // request has no effect: 3 + 4 gives 7 in the held 8U matrix.
    img_sum_channels(src.get(), &out, IMG_F64);
    EXPECT_EQ(out, held.get());
    EXPECT_EQ(value(out, 0, 0), 44); // 300 mod 256: the output's own type wins
    EXPECT_EQ(value(out, 0, 1), 7);
}

TEST(ImgSumChannels, EmptySourceStillGetsAnOutput) {
    // Both shapes have no pixels (0 x 3 and 3 x 0), yet an output of the same shape must still be
    // created.
    for (int rows : {0, 3}) {
        Matrix src(img_matrix_create(rows, 3 - rows, IMG_F32 | 3, nullptr));
        img_matrix* out = nullptr;
        img_sum_channels(src.get(), &out, 0);
        Matrix owned(out);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->rows, rows);
        EXPECT_EQ(out->cols, 3 - rows);
    }
}

TEST(ImgSumChannels, CallsThatMustNotWrite) {
    Matrix src = make(2, 2, IMG_U8 | 2, {1, 2, 3, 4, 5, 6, 7, 8});
    // Header copies that share their data but carry another layout flag; a call with either must
    // leave the slot and the held values alone.
    img_matrix not_dense = *src;
    not_dense.type = (src->type & ~IMG_DENSE) | IMG_SPARSE;
    Matrix held = make(2, 2, IMG_S32 | 1, {9, 9, 9, 9});
    img_matrix held_not_dense = *held;
    held_not_dense.type = (held->type & ~IMG_DENSE) | IMG_PACKED_ROWS;
    img_matrix* slot = nullptr;
    img_sum_channels(&not_dense, &slot, 0);
    EXPECT_EQ(slot, nullptr);
    slot = &held_not_dense;
    img_sum_channels(src.get(), &slot, 0);
    EXPECT_EQ(slot, &held_not_dense);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(value(held.get(), i / 2, i % 2), 9);
    // 1120000 is 70000 × 2 × 8, one row of two 8-byte channels; a one-channel F64 output of 70000
    // x 70000 needs 39.2e9 bytes, so the call must refuse before touching the null data.
    img_matrix huge{IMG_F64 | 2 | IMG_DENSE | IMG_EXTERNAL_HEADER, 70000, 70000, 1120000, nullptr};
    slot = nullptr;
    img_sum_channels(&huge, &slot, 0);
    EXPECT_EQ(slot, nullptr) << "output past 2^31 bytes";
}

} // namespace
