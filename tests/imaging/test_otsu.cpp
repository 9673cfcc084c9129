// Otsu's threshold on histograms whose best split is known.
#include "img_otsu.h"

#include <gtest/gtest.h>

#include <math.h>
#include <vector>

namespace {

double otsu(std::vector<int32_t> values, int range, int* threshold) {
    img_matrix m = img_matrix_view(1, (int)values.size(), IMG_S32 | 1, values.data());
    double variance = -1.0;
    *threshold = img_otsu_threshold(&m, &variance, range);
    return variance;
}

TEST(ImgOtsu, KnownSplits) {
    const struct {
        const char* name;
        std::vector<int32_t> values;
        int range, threshold;
        double variance;
    } cases[] = {
        // between = 1 * 1 * 4^2 = 16 at t = 1; t = 2..4 tie and keep t = 1.
        {"1 and 5", {1, 5}, 6, 1, 4.0},
        {"0, 0, 10, 10", {0, 0, 10, 10}, 11, 0, 25.0},
        {"all equal", {3, 3, 3}, 5, 0, 0.0},
        {"single value", {2}, 5, 0, 0.0},
        // -4 counts in bin 0 and 7 in bin 2: like 0 and 2.
        {"clamped into the bins", {-4, 7}, 3, 0, 1.0},
        {"range 0 with no values", {}, 0, 0, NAN},
        // 2, 2, 12, 2, 2: lower class all 2s, upper the 12.
        {"gaps of a line", {2, 2, 12, 2, 2}, 13, 2, 16.0},
        // Ties between splits keep the lowest threshold (empty bins between).
        {"three clusters", {0, 0, 5, 5, 10, 10}, 11, 0, 12.5},
    };
    for (const auto& c : cases) {
        int t = -1;
        double v = otsu(c.values, c.range, &t);
        EXPECT_EQ(t, c.threshold) << c.name;
        if (isnan(c.variance)) {
            EXPECT_TRUE(isnan(v)) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(v, c.variance) << c.name;
        }
    }
}

TEST(ImgOtsu, EmptyMatrixGivesNotANumber) {
    int32_t none[1] = {0};
    img_matrix m = img_matrix_view(1, 0, IMG_S32 | 1, none);
    double v = 0.0;
    EXPECT_EQ(img_otsu_threshold(&m, &v, 1), 0);
    EXPECT_TRUE(isnan(v));
    EXPECT_EQ(img_otsu_threshold(&m, nullptr, 1), 0);
}

TEST(ImgOtsu, ElementTypesReduceToIntegers) {
    // 0, 0, 10, 10 in each type; floats truncate toward zero (10.9 -> 10),
    // 64-bit values by their low 32 bits (2^32 + 10 -> 10).
    uint8_t u8[4] = {0, 0, 10, 10};
    float f32[4] = {0.9f, -0.5f, 10.9f, 10.0f};
    int64_t s64[4] = {1LL << 32, 0, (1LL << 32) + 10, 10};
    double f64[4] = {0.0, NAN, 10.5, 10.0}; // NaN counts in bin 0
    const struct {
        img_type type;
        void* data;
    } cases[] = {{IMG_U8, u8}, {IMG_F32, f32}, {IMG_S64, s64}, {IMG_F64, f64}};
    for (const auto& c : cases) {
        img_matrix m = img_matrix_view(1, 4, c.type | 1, c.data);
        double v = 0.0;
        EXPECT_EQ(img_otsu_threshold(&m, &v, 11), 0) << std::hex << c.type;
        EXPECT_DOUBLE_EQ(v, 25.0) << std::hex << c.type;
    }
    // Rows are read through the step, first cols elements each.
    uint8_t two_rows[8] = {0, 10, 99, 99, 10, 0, 99, 99};
    img_matrix m = img_matrix_view(2, 2, IMG_U8 | 1, two_rows);
    double v = 0.0;
    EXPECT_EQ(img_otsu_threshold(&m, &v, 11), 0);
    EXPECT_DOUBLE_EQ(v, 25.0);
}

TEST(ImgOtsu, WideRangeNeedsNoStack) {
    // A range far larger than a thread's stack would hold as 32-bit bins.
    std::vector<int32_t> values = {5, 5, 3000000, 3000000};
    int t = -1;
    double v = otsu(values, 4000000, &t);
    EXPECT_EQ(t, 5);
    EXPECT_DOUBLE_EQ(v, (2999995.0 / 2) * (2999995.0 / 2));
}

} // namespace
