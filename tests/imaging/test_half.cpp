// Half precision: the worked cases, NaNs that stay NaNs, every half to
// float and back, every half against an independent decoder, and every
// float (a fixed stride of them in the sanitizer build) against an
// independent truncating encoder.
#include "img_half.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

uint32_t bits_of(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}
float float_of(uint32_t b) {
    float f;
    memcpy(&f, &b, 4);
    return f;
}

uint16_t to_half(uint32_t f_bits) {
    const float f = float_of(f_bits);
    uint16_t h = 0xDEAD;
    img_float_to_half(&f, &h, 1);
    return h;
}

uint32_t to_float_bits(uint16_t h) {
    float f = 0;
    img_half_to_float(&h, &f, 1);
    return bits_of(f);
}

// Truncating encoder written from the formats: the float's value is
// (1.mant) x 2^E, and a half keeps 10 fraction bits above 2^-14 and counts
// whole steps of 2^-24 below it.
uint16_t reference_half(uint32_t f) {
    const uint16_t sign = uint16_t((f >> 16) & 0x8000);
    const uint32_t exp = (f >> 23) & 0xFF, mant = f & 0x7FFFFF;
    if (exp == 255) {
        if (mant == 0) return sign | 0x7C00;
        const uint16_t payload = uint16_t(mant >> 13);
        return sign | 0x7C00 | (payload ? payload : 0x0200);
    }
    if (exp == 0) return sign; // float subnormals lie below 2^-126
    const int E = int(exp) - 127;
    if (E >= 16) return sign | 0x7C00;
    if (E >= -14) return sign | uint16_t(((E + 15) << 10) | int(mant >> 13));
    if (E < -24) return sign;
    // (1.mant) x 2^E / 2^-24 = (2^23 + mant) x 2^(E + 1), truncated.
    return sign | uint16_t((0x800000u | mant) >> (-1 - E));
}

// Decoder written from the format: the value, built by arithmetic.
uint32_t reference_float_bits(uint16_t h) {
    const bool negative = h & 0x8000;
    const int exp = (h >> 10) & 0x1F, mant = h & 0x3FF;
    if (exp == 31) {
        if (mant == 0) return negative ? 0xFF800000u : 0x7F800000u;
        return (negative ? 0x80000000u : 0) | 0x7F800000u | (uint32_t(mant) << 13);
    }
    const double v = exp == 0 ? ldexp(double(mant), -24) : ldexp(1.0 + mant / 1024.0, exp - 15);
    return bits_of(float(negative ? -v : v));
}

TEST(ImgHalf, FloatToHalfWorkedCases) {
    const struct {
        const char* name;
        uint32_t f;
        uint16_t h;
    } cases[] = {
        {"1.0", 0x3F800000u, 0x3C00},
        {"-2.5", bits_of(-2.5f), 0xC100},
        {"65504", bits_of(65504.0f), 0x7BFF},
        {"65520 stays finite", bits_of(65520.0f), 0x7BFF},
        {"65536", bits_of(65536.0f), 0x7C00},
        {"2^-24", bits_of(ldexpf(1, -24)), 0x0001},
        {"1.5 x 2^-24 truncates", bits_of(1.5f * ldexpf(1, -24)), 0x0001},
        {"2^-25", bits_of(ldexpf(1, -25)), 0x0000},
        {"-0.0", 0x80000000u, 0x8000},
        {"+inf", 0x7F800000u, 0x7C00},
        {"-inf", 0xFF800000u, 0xFC00},
        {"largest float below 1 + 2^-9 truncates", 0x3F803FFFu, 0x3C01},
        {"float subnormal", 0x00000001u, 0x0000},
        {"negative float subnormal", 0x807FFFFFu, 0x8000},
        {"quiet NaN", 0x7FC00000u, 0x7E00},
        // A NaN whose payload lies only in the low 13 bits stays a NaN.
        {"NaN 0x7F800001", 0x7F800001u, 0x7E00},
        {"NaN 0xFF801FFF", 0xFF801FFFu, 0xFE00},
        {"NaN keeps its top payload bits", 0x7F802000u, 0x7C01},
        {"NaN with sign and payload", 0xFFFFE000u, 0xFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_half(c.f), c.h) << c.name;
}

TEST(ImgHalf, HalfToFloatWorkedCases) {
    const struct {
        const char* name;
        uint16_t h;
        uint32_t f;
    } cases[] = {
        {"0x0001", 0x0001, bits_of(ldexpf(1, -24))},
        {"0x03FF", 0x03FF, bits_of(1023 * ldexpf(1, -24))},
        {"0x0400", 0x0400, bits_of(ldexpf(1, -14))},
        {"largest finite", 0x7BFF, bits_of(65504.0f)},
        {"NaN with mantissa bit 0", 0x7C01, 0x7F802000u},
        {"-0.0", 0x8000, 0x80000000u},
        {"-inf", 0xFC00, 0xFF800000u},
        {"1.0", 0x3C00, 0x3F800000u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_float_bits(c.h), c.f) << c.name;
}

TEST(ImgHalf, CountZeroTouchesNothing) {
    const float f = 1.0f;
    uint16_t h = 0x1234;
    img_float_to_half(&f, &h, 0);
    EXPECT_EQ(h, 0x1234);
    float out = 7.0f;
    img_half_to_float(&h, &out, 0);
    EXPECT_EQ(out, 7.0f);
}

TEST(ImgHalf, EveryHalfDecodesExactlyAndRoundTrips) {
    std::vector<uint16_t> halves(65536), back(65536);
    std::vector<float> floats(65536);
    for (uint32_t i = 0; i < 65536; i++)
        halves[i] = uint16_t(i);
    img_half_to_float(halves.data(), floats.data(), 65536);
    img_float_to_half(floats.data(), back.data(), 65536);
    for (uint32_t i = 0; i < 65536; i++) {
        ASSERT_EQ(bits_of(floats[i]), reference_float_bits(uint16_t(i))) << std::hex << i;
        ASSERT_EQ(back[i], i) << std::hex << i;
    }
}

// Every stride-th float, converted in blocks, checked against the
// reference on several threads.
TEST(ImgHalf, FloatsAgainstATruncatingEncoder) {
#if defined(__SANITIZE_ADDRESS__) || defined(IMG_PORTABLE_ONLY)
    const uint64_t stride = 4099; // a prime: every exponent and sign is visited
#else
    const uint64_t stride = 1;
#endif
    const uint64_t total = (uint64_t(1) << 32) / stride + 1;
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::atomic<uint64_t> checked{0};
    std::atomic<uint64_t> mismatch{0}; // float bits + 1
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; t++)
        pool.emplace_back([&, t] {
            const uint64_t block = 1 << 14;
            std::vector<float> in(block);
            std::vector<uint16_t> out(block);
            for (uint64_t start = t * block; start < total && !mismatch; start += threads * block) {
                const uint64_t n = std::min(block, total - start);
                for (uint64_t i = 0; i < n; i++)
                    in[i] = float_of(uint32_t((start + i) * stride));
                img_float_to_half(in.data(), out.data(), n);
                for (uint64_t i = 0; i < n; i++) {
                    const uint32_t f = uint32_t((start + i) * stride);
                    if (out[i] != reference_half(f)) {
                        mismatch = uint64_t(f) + 1;
                        return;
                    }
                }
                checked += n;
            }
        });
    for (std::thread& th : pool)
        th.join();
    ASSERT_EQ(mismatch.load(), 0u)
        << "float " << std::hex << mismatch - 1 << " gives " << to_half(uint32_t(mismatch - 1))
        << ", expected " << reference_half(uint32_t(mismatch - 1));
    EXPECT_EQ(checked.load(), total);
}

} // namespace
