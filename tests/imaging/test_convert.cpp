// Element conversion between the five element types, with the cases C++
// leaves undefined written out (the sanitizer build checks that none slips).
#include "img_convert.h"

#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <string.h>

namespace {

// A tagged element: type names the element type, and bytes holds the value in native byte order,
// with eight bytes of room for the widest of the five types.
struct Any {
    img_type type;
    unsigned char bytes[8];
};

Any make_u8(uint8_t v) {
    Any a{IMG_U8, {}};
    memcpy(a.bytes, &v, 1);
    return a;
}
Any make_s32(int32_t v) {
    Any a{IMG_S32, {}};
    memcpy(a.bytes, &v, 4);
    return a;
}
Any make_f32(float v) {
    Any a{IMG_F32, {}};
    memcpy(a.bytes, &v, 4);
    return a;
}
Any make_s64(int64_t v) {
    Any a{IMG_S64, {}};
    memcpy(a.bytes, &v, 8);
    return a;
}
Any make_f64(double v) {
    Any a{IMG_F64, {}};
    memcpy(a.bytes, &v, 8);
    return a;
}

// The output is first filled with 0xcc bytes, so a conversion that left any byte unwritten would
// give a value other than the expected one.
template <class T> T convert(const Any& src, img_type to) {
    T out;
    memset(&out, 0xcc, sizeof out);
    img_convert_elem(src.bytes, src.type, &out, to);
    return out;
}

// Every source reaches 8 bits the way the 32-bit integer conversion gives it, then is clamped to
// 0..255. So 1e10 and +inf become INT32_MIN and then 0, and the 64-bit value 2^32 + 7 keeps its
// low 32 bits, 7.
TEST(ImgConvert, IntoU8GoesThroughClampedS32) {
    const struct {
        const char* name;
        Any src;
        int expected;
    } cases[] = {
        {"-3.7 (f64)", make_f64(-3.7), 0},
        {"255.9 (f64)", make_f64(255.9), 255},
        {"300 (s32)", make_s32(300), 255},
        {"-5 (s32)", make_s32(-5), 0},
        {"NaN (f32)", make_f32(NAN), 0},
        {"1e10 (f64) truncates past 32 bits", make_f64(1e10), 0},
        {"+inf (f32)", make_f32(INFINITY), 0},
        {"2^32 + 7 (s64) low bits", make_s64((1LL << 32) + 7), 7},
        {"2^31 (s64) low bits negative", make_s64(1LL << 31), 0},
        {"200 (u8) copied", make_u8(200), 200},
        {"-0.5 (f32)", make_f32(-0.5f), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert<uint8_t>(c.src, IMG_U8), c.expected) << c.name;
}

// Float sources truncate toward zero, while NaN, infinities and out-of-range values give the
// type's minimum. So 2^31 gives INT32_MIN, but 2^31 - 0.5 truncates to INT32_MAX. A 64-bit integer
// narrowed to 32 bits keeps its low 32 bits, so INT64_MIN gives 0.
TEST(ImgConvert, IntoIntegers) {
    const struct {
        const char* name;
        Any src;
        int32_t s32;
        int64_t s64;
    } cases[] = {
        {"-2.9 (f64)", make_f64(-2.9), -2, -2},
        {"NaN (f64)", make_f64(NAN), INT32_MIN, INT64_MIN},
        {"2^31 (f64)", make_f64(2147483648.0), INT32_MIN, 2147483648LL},
        {"-2^31 - 0.5 (f64) still fits", make_f64(-2147483648.5), INT32_MIN, -2147483648LL},
        {"2^31 - 0.5 (f64)", make_f64(2147483647.5), INT32_MAX, 2147483647LL},
        {"1e19 (f64)", make_f64(1e19), INT32_MIN, INT64_MIN},
        {"-inf (f32)", make_f32(-INFINITY), INT32_MIN, INT64_MIN},
        {"255 (u8) widened", make_u8(255), 255, 255},
        {"-7 (s32) sign-extended", make_s32(-7), -7, -7},
        {"2^32 + 7 (s64)", make_s64((1LL << 32) + 7), 7, (1LL << 32) + 7},
        {"INT64_MIN (s64)", make_s64(INT64_MIN), 0, INT64_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert<int32_t>(c.src, IMG_S32), c.s32) << c.name;
        EXPECT_EQ(convert<int64_t>(c.src, IMG_S64), c.s64) << c.name;
    }
}

TEST(ImgConvert, IntoFloats) {
    // Nearest, ties to even: 2^24 + 1 is halfway and goes to 2^24.
    EXPECT_EQ(convert<float>(make_s32(16777217), IMG_F32), 16777216.0f);
    // 2^24 + 3 lies halfway between the floats 2^24 + 2 and 2^24 + 4, and the tie goes to the even
    // one, 16777220.
    EXPECT_EQ(convert<float>(make_s64(16777219), IMG_F32), 16777220.0f);
    EXPECT_EQ(convert<float>(make_f64(1e300), IMG_F32), INFINITY);
    EXPECT_EQ(convert<float>(make_f64(-1e300), IMG_F32), -INFINITY);
    // Near FLT_MAX, floats are 2^104 apart, so adding 2^100 stays below the halfway point and
    // rounds back to FLT_MAX.
    EXPECT_EQ(convert<float>(make_f64((double)FLT_MAX + 0x1p100), IMG_F32),
              FLT_MAX); // just above, rounds down
    // This value lies exactly halfway between FLT_MAX and 2^128. Ties to even round it up, so it
    // overflows to infinity.
    EXPECT_EQ(convert<float>(make_f64(0x1.ffffffp127), IMG_F32), INFINITY); // the tie
    EXPECT_TRUE(isnan(convert<float>(make_f64(NAN), IMG_F32)));
    EXPECT_EQ(convert<double>(make_f32(0.1f), IMG_F64), (double)0.1f);
    // 2^53 + 1 lies halfway between two doubles and rounds to the even one, 2^53.
    EXPECT_EQ(convert<double>(make_s64((1LL << 53) + 1), IMG_F64), 9007199254740992.0);
    EXPECT_EQ(convert<double>(make_u8(9), IMG_F64), 9.0);
    // Same type: bits unchanged, payload NaN included.
    uint32_t nan_bits = 0x7f800001u;
    Any src{IMG_F32, {}};
    memcpy(src.bytes, &nan_bits, 4);
    uint32_t out = convert<uint32_t>(src, IMG_F32);
    EXPECT_EQ(out, nan_bits);
}

} // namespace
