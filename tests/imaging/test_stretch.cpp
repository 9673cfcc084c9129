// Range stretch to 8 bits: the worked cases with their NaN and infinity
// rules, the in-place form, channel sums, agreement with a direct model,
// and the calls that must not write.
#include "img_stretch.h"
#include "matrix_fixture.h"

#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <random>

namespace {

using namespace fixture;

// Passes a null output so the call allocates the result, which Matrix then owns, and reads its
// bytes row by row through step.
std::vector<int> stretched(const img_matrix* src) {
    img_matrix* out = nullptr;
    img_stretch_to_u8(src, &out);
    Matrix owned(out);
    std::vector<int> v;
    for (int r = 0; r < out->rows; r++)
        for (int c = 0; c < out->cols; c++)
            v.push_back(out->data[r * out->step + c]);
    return v;
}

TEST(ImgStretch, WorkedCases) {
    // Outputs truncate toward zero: 75 between 50 and 100 gives 25 × 255 / 50 = 127.5, so 127. NaN
    // and infinities follow the running-extremes rule of the long-row test. A leading NaN is
    // replaced by the next value, a trailing NaN leaves both extremes NaN so every output is 0,
    // and an infinite maximum gives 0 for finite values and NaN, hence 0, for the infinity itself.
    const struct {
        const char* name;
        img_type format;
        std::vector<double> values; // one row
        std::vector<int> want;
    } cases[] = {
        {"50, 75, 100", IMG_U8 | 1, {50, 75, 100}, {0, 127, 255}},
        {"all equal: 0 / 0", IMG_S32 | 1, {7, 7, 7}, {0, 0, 0}},
        {"8U channels summed without wrapping", IMG_U8 | 3, {255, 255, 255, 0, 0, 0}, {255, 0}},
        {"NaN first is replaced by the next value", IMG_F32 | 1, {NAN, 1, 2}, {0, 0, 255}},
        {"NaN last takes the range over", IMG_F64 | 1, {1, 2, NAN}, {0, 0, 0}},
        {"+inf largest: infinite range", IMG_F64 | 1, {INFINITY, 1, 5}, {0, 0, 0}},
        {"negative values", IMG_F64 | 1, {-10, 0, 10}, {0, 127, 255}},
        {"64S read as doubles", IMG_S64 | 1, {-1e18, 0, 1e18}, {0, 127, 255}},
        {"32F channels summed in 32F", IMG_F32 | 2, {16777216, 1, 0, 0}, {255, 0}},
    };
    for (const auto& c : cases) {
        // The column count is the value count divided by the channel count taken from the format.
        Matrix src =
            make(1, int(c.values.size() / (c.format & IMG_CHANNEL_MASK)), c.format, c.values);
        EXPECT_EQ(stretched(src.get()), c.want) << c.name;
    }
}

// Random values k / 3 with k below 200, in every element type with one to three channels, are
// compared with a model that sums the channels, takes plain extremes and truncates.
TEST(ImgStretch, AgreesWithADirectModel) {
    std::mt19937 rng(213);
    for (img_type elem : kElemTypes)
        for (int channels : {1, 2, 3}) {
            Matrix src = make(7, 13, elem | img_type(channels));
            for (int r = 0; r < 7; r++)
                for (int c = 0; c < 13; c++)
                    for (int k = 0; k < channels; k++)
                        put(src.get(), r, c, k, double(rng() % 200) / 3);
            const std::vector<int> got = stretched(src.get());
            // Channel sums in double are exact here (small integers and
            // thirds) except for 32F, whose sums the model takes through
            // float like the operation does.
            std::vector<double> v;
            for (int r = 0; r < 7; r++)
                for (int c = 0; c < 13; c++) {
                    double s = 0;
                    float sf = 0;
                    for (int k = 0; k < channels; k++) {
                        s += value(src.get(), r, c, k);
                        sf += float(value(src.get(), r, c, k));
                    }
                    v.push_back(elem == IMG_F32 ? double(sf) : s);
                }
            // Plain minimum and maximum suffice, since no NaN occurs here.
            double lo = DBL_MAX, hi = -DBL_MAX;
            for (double x : v) {
                lo = fmin(lo, x);
                hi = fmax(hi, x);
            }
            for (size_t i = 0; i < v.size(); i++) {
                // The same formula as the worked cases, (v - lo) × 255 / (hi - lo), truncated by
                // int.
                const double t = ((v[i] - lo) * 255.0) / (hi - lo);
                ASSERT_EQ(got[i], int(t)) << elem_name(elem) << " x" << channels << " at " << i;
            }
        }
}

// Rows long enough for the vector loops, with a NaN or an infinity placed
// in their middle, against the running-extremes rule applied one value at
// a time.
TEST(ImgStretch, NanAndInfinityInsideLongRows) {
    const struct {
        const char* name;
        int at;
        double special;
    } cases[] = {
        {"NaN in the first lanes", 2, NAN},
        {"NaN in the middle", 21, NAN},
        {"NaN in the tail", 37, NAN},
        {"NaN last", 39, NAN},
        {"+inf in the middle", 17, INFINITY},
        {"-inf in the middle", 9, -INFINITY},
        {"no special", -1, 0},
    };
    for (img_type elem : {IMG_F32, IMG_F64})
        for (const auto& c : cases) {
            std::vector<double> v(40);
            for (int i = 0; i < 40; i++)
                v[size_t(i)] = double((i * 37) % 101) - 30.5;
            if (c.at >= 0) v[size_t(c.at)] = c.special;
            Matrix src = make(2, 20, elem | 1, v);
            double lo = DBL_MAX, hi = -DBL_MAX;
            for (double x : v) {
                // Comparisons with NaN are false, so a NaN replaces both extremes when met and the
                // next value replaces it again; infinities simply become extremes.
                if (!(lo < x)) lo = x;
                if (!(hi > x)) hi = x;
            }
            const std::vector<int> got = stretched(src.get());
            for (size_t i = 0; i < v.size(); i++) {
                const double t = ((v[i] - lo) * 255.0) / (hi - lo);
                // Clamps to 0 to 255 and maps NaN to 0.
                const int want = t < 0 ? 0 : t > 255 ? 255 : t == t ? int(t) : 0;
                ASSERT_EQ(got[i], want) << c.name << " " << elem_name(elem) << " at " << i;
            }
        }
}

TEST(ImgStretch, InPlaceOnOneChannelBytes) {
    // lo is 50 and hi is 100 across both rows, so the second row gives 10, 20, 30 × 255 / 50 = 51,
    // 102, 153.
    Matrix m = make(2, 3, IMG_U8 | 1, {50, 75, 100, 60, 70, 80});
    img_matrix* out = m.get();
    // Passing the source as the output stretches in place, and the output pointer stays the
    // source.
    img_stretch_to_u8(m.get(), &out);
    EXPECT_EQ(out, m.get());
    const int want[6] = {0, 127, 255, 51, 102, 153};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(value(m.get(), i / 3, i % 3), want[i]) << i;
}

TEST(ImgStretch, EmptyAndChannelFreeSources) {
    // A zero-row source still yields a dense one-channel 8-bit output with the same column count.
    for (img_type format : {IMG_U8 | 1, IMG_S32 | 3}) {
        Matrix src(img_matrix_create(0, 4, format, nullptr));
        img_matrix* out = nullptr;
        img_stretch_to_u8(src.get(), &out);
        Matrix owned(out);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->type, IMG_U8 | 1 | IMG_DENSE);
        EXPECT_EQ(out->cols, 4);
    }
    // No channels means no element data: the output is all zeros.
    Matrix none(img_matrix_create(2, 3, IMG_F64 | 0, nullptr));
    // Prefilled with 9 and handed over as the output, so the zeros must be written into it.
    Matrix held = make(2, 3, IMG_U8 | 1, std::vector<double>(6, 9));
    img_matrix* out = held.get();
    img_stretch_to_u8(none.get(), &out);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(value(held.get(), i / 3, i % 3), 0);
}

TEST(ImgStretch, CallsThatMustNotWrite) {
    Matrix src = make(1, 3, IMG_U8 | 1, {1, 2, 3});
    // A header copy flagged sparse instead of dense, sharing the source's data.
    img_matrix not_dense = *src;
    not_dense.type = (src->type & ~IMG_DENSE) | IMG_SPARSE;
    img_matrix* slot = nullptr;
    // A non-dense source is refused, and the output slot stays null.
    img_stretch_to_u8(&not_dense, &slot);
    EXPECT_EQ(slot, nullptr);
    Matrix held = make(1, 3, IMG_U8 | 1, {9, 9, 9});
    img_matrix held_not_dense = *held;
    held_not_dense.type = (held->type & ~IMG_DENSE) | IMG_SPARSE;
    // A non-dense destination is refused too, and held's data, shared by the copy, keeps its 9.
    slot = &held_not_dense;
    img_stretch_to_u8(src.get(), &slot);
    EXPECT_EQ(slot, &held_not_dense);
    EXPECT_EQ(value(held.get(), 0, 0), 9);
    // 70000 × 70000 elements of three channels run far past 2^31 bytes, and the call must refuse
    // them without touching the slot.
    img_matrix huge{IMG_U8 | 3 | IMG_DENSE | IMG_EXTERNAL_HEADER, 70000, 70000, 210000, nullptr};
    img_stretch_to_u8(&huge, &slot);
    EXPECT_EQ(slot, &held_not_dense) << "sums past 2^31 bytes";
}

} // namespace
