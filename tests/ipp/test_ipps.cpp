// The vector and FFT calls against double-precision references and the
// behaviour the noise detector relies on: packing, scaling, the window, the
// zero divisor, NaN maxima and refused arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dft_reference.h"
#include "ipps.h"

namespace {

// A real-FFT set-up made the way the noise detector makes one.
struct FftSetup {
    // Queries the sizes, allocates the spec and work buffers and builds the spec inside spec_mem
    // with no setup buffer, which the size test shows needs zero bytes.
    explicit FftSetup(int order) {
        EXPECT_EQ(ippsFFTGetSize_R_32f(order, ippFftNoScaling, ippAlgHintNone, &spec_size,
                                       &setup_size, &work_size),
                  ippStsNoErr);
        spec_mem = ippsMalloc_8u(spec_size);
        work = ippsMalloc_8u(work_size);
        EXPECT_EQ(
            ippsFFTInit_R_32f(&spec, order, ippFftNoScaling, ippAlgHintNone, spec_mem, nullptr),
            ippStsNoErr);
    }
    // The spec lives inside spec_mem, so freeing the two buffers releases all of it.
    ~FftSetup() {
        ippsFree(spec_mem);
        ippsFree(work);
    }
    // setup_size starts at -1 so the size test can tell that the query wrote it.
    int spec_size = 0, setup_size = -1, work_size = 0;
    Ipp8u* spec_mem = nullptr;
    Ipp8u* work = nullptr;
    IppsFFTSpec_R_32f* spec = nullptr;
};

TEST(Ipps, HannIsSymmetricWithDenominatorLenMinusOne) {
    // Starting from all ones, the in-place multiply leaves the window values themselves.
    std::vector<float> w(512, 1.0f);
    ASSERT_EQ(ippsWinHann_32f_I(w.data(), 512), ippStsNoErr);
    // With 511 as denominator both ends are exactly 0, and index 100 mirrors 411 because 100 + 411
    // = 511.
    for (int n : {0, 255, 511, 100}) {
        const float want = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * n / 511.0));
        EXPECT_EQ(w[n], want) << "n = " << n;
    }
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[511], 0.0f);
    EXPECT_EQ(w[100], w[411]);
}

TEST(Ipps, SizeQueryReportsNoSetupBufferAndRoomForTheBins) {
    for (int order : {1, 3, 9, 16}) {
        FftSetup s(order);
        EXPECT_GT(s.spec_size, 0);
        EXPECT_EQ(s.setup_size, 0);
        // The work buffer must hold n/2 + 1 complex bins: order 9 gives 257 × 2 × 4 = 2056 bytes.
        EXPECT_GE(s.work_size, ((1 << (order - 1)) + 1) * 2 * static_cast<int>(sizeof(float)));
        EXPECT_NE(s.spec, nullptr);
    }
}

TEST(Ipps, ForwardIsUnscaledAndPermPacked) {
    for (int order : {3, 9}) {
        const int n = 1 << order;
        FftSetup s(order);
        std::vector<float> x = test_signal(n);
        // Pre-filled with -7 so that any slot the transform skips shows up.
        std::vector<float> packed(n, -7.0f);
        ASSERT_EQ(ippsFFTFwd_RToPerm_32f(x.data(), packed.data(), s.spec, s.work), ippStsNoErr);
        const auto ref = dft_reference(x);
        // The tolerance is relative to the largest bin rather than absolute.
        const long double tol = 2e-6L * largest_bin(ref);
        // Perm layout: slot 0 holds the real DC bin, slot 1 the real Nyquist bin, and bin k sits
        // in slots 2k and 2k + 1.
        EXPECT_NEAR(packed[0], static_cast<double>(ref[0].real()), tol) << n;
        EXPECT_NEAR(packed[1], static_cast<double>(ref[n / 2].real()), tol) << n;
        for (int k = 1; k < n / 2; ++k) {
            EXPECT_NEAR(packed[2 * k], static_cast<double>(ref[k].real()), tol) << n << " R" << k;
            EXPECT_NEAR(packed[2 * k + 1], static_cast<double>(ref[k].imag()), tol)
                << n << " I" << k;
        }
    }
}

TEST(Ipps, ConjPermOfHalfAPackedSpectrumMirrorsItsFirstBins) {
    FftSetup s(9);
    std::vector<float> x = test_signal(512);
    std::vector<float> packed(512);
    ASSERT_EQ(ippsFFTFwd_RToPerm_32f(x.data(), packed.data(), s.spec, s.work), ippStsNoErr);
    std::vector<Ipp32fc> z(256, Ipp32fc{-7.0f, -7.0f});
    ASSERT_EQ(ippsConjPerm_32fc(packed.data(), z.data(), 256), ippStsNoErr);
    // Index k holds bin k for k < 128, the 512-point Nyquist bin at 128 and
    // bin 256 - k conjugated above it: bins 256..511 never appear.
    EXPECT_EQ(z[0].re, packed[0]);
    EXPECT_EQ(z[0].im, 0.0f);
    EXPECT_EQ(z[128].re, packed[1]);
    EXPECT_EQ(z[128].im, 0.0f);
    for (int k = 1; k < 128; ++k) {
        EXPECT_EQ(z[k].re, packed[2 * k]) << k;
        EXPECT_EQ(z[k].im, packed[2 * k + 1]) << k;
        EXPECT_EQ(z[256 - k].re, packed[2 * k]) << k;
        EXPECT_EQ(z[256 - k].im, -packed[2 * k + 1]) << k;
    }
}

TEST(Ipps, ConjPermOfOddLengthHasNoMiddleBin) {
    // Read as an odd-length Perm spectrum: DC 1, then bins (2, 3) and (4, 5), with no Nyquist
    // slot; indices 3 and 4 are the conjugates of bins 2 and 1.
    const float packed[5] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    Ipp32fc z[5];
    ASSERT_EQ(ippsConjPerm_32fc(packed, z, 5), ippStsNoErr);
    const float want[5][2] = {{1, 0}, {2, 3}, {4, 5}, {4, -5}, {2, -3}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(z[k].re, want[k][0]) << k;
        EXPECT_EQ(z[k].im, want[k][1]) << k;
    }
}

TEST(Ipps, ElementWiseCallsRoundLikeSeparateFloatSteps) {
    const float a[3] = {1.5f, -2.25f, 1e-3f};
    const float b[3] = {0.1f, 3.0f, 7.0f};
    float out[3];
    ASSERT_EQ(ippsMul_32f(a, b, out, 3), ippStsNoErr);
    // Each result must equal the plain float product exactly.
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(out[t], a[t] * b[t]);

    float m[3] = {1.0f, 2.0f, 3.0f};
    ASSERT_EQ(ippsMulC_32f_I(0.39999998f, m, 3), ippStsNoErr);
    ASSERT_EQ(ippsAddProductC_32f(a, 0.6f, m, 3), ippStsNoErr);
    // The expected value rounds the scaled m, the product a × 0.6 and their sum as three separate
    // float steps, so a fused multiply-add would not match.
    for (int t = 0; t < 3; ++t) {
        float want = (t + 1.0f) * 0.39999998f;
        float product = a[t] * 0.6f;
        want = want + product;
        EXPECT_EQ(m[t], want) << t;
    }

    Ipp32fc z[2] = {{3.0f, 4.0f}, {-1.0f, 0.5f}};
    const float c = 1.0f / 512.0f;
    ASSERT_EQ(ippsMulC_32fc_I(Ipp32fc{c, c}, z, 2), ippStsNoErr);
    // (3 + 4i)(c + ci) = (3c - 4c) + (3c + 4c)i.
    EXPECT_EQ(z[0].re, 3.0f * c - 4.0f * c);
    EXPECT_EQ(z[0].im, 3.0f * c + 4.0f * c);
    float power[2];
    ASSERT_EQ(ippsPowerSpectr_32fc(z, power, 2), ippStsNoErr);
    EXPECT_EQ(power[1], z[1].re * z[1].re + z[1].im * z[1].im);
}

TEST(Ipps, ReductionsAndTheZeroDivisor) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct MaxCase {
        const char* name;
        std::vector<float> values;
        bool is_nan;
        float want;
    };
    // NaN anywhere, first or after the largest value, must make the maximum NaN.
    const MaxCase max_cases[] = {
        {"positive", {0.5f, 3.0f, 2.0f}, false, 3.0f},
        {"all negative", {-4.0f, -1.5f, -2.0f}, false, -1.5f},
        {"infinity",
         {1.0f, std::numeric_limits<float>::infinity()},
         false,
         std::numeric_limits<float>::infinity()},
        {"NaN first", {nan, 5.0f, 1.0f}, true, 0.0f},
        {"NaN after the largest", {9.0f, 1.0f, nan}, true, 0.0f},
    };
    for (const auto& c : max_cases) {
        float m = 0.0f;
        ASSERT_EQ(ippsMax_32f(c.values.data(), static_cast<int>(c.values.size()), &m), ippStsNoErr);
        if (c.is_nan)
            EXPECT_TRUE(std::isnan(m)) << c.name;
        else
            EXPECT_EQ(m, c.want) << c.name;
    }

    const float v[4] = {1.0f, 2.5f, -0.5f, 1e-8f};
    float sum = 0.0f;
    ASSERT_EQ(ippsSum_32f(v, 4, &sum, ippAlgHintFast), ippStsNoErr);
    // Expected bit for bit as left-to-right float additions, even with the fast hint.
    EXPECT_EQ(sum, ((1.0f + 2.5f) + -0.5f) + 1e-8f);

    const float w[4] = {0.0f, 3.0f, 0.5f, 1.0f};
    float norm = -1.0f;
    ASSERT_EQ(ippsNormDiff_L1_32f(v, w, 4, &norm), ippStsNoErr);
    // |1 - 0| + |2.5 - 3| + |-0.5 - 0.5| + |1e-8 - 1|.
    EXPECT_FLOAT_EQ(norm, 1.0f + 0.5f + 1.0f + (1.0f - 1e-8f));
    const float with_nan[4] = {0.0f, nan, 0.0f, 0.0f};
    ASSERT_EQ(ippsNormDiff_L1_32f(v, with_nan, 4, &norm), ippStsNoErr);
    EXPECT_TRUE(std::isnan(norm));

    float out[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    // Both zero divisors are refused, positive zero with ippStsDivByZeroErr and negative zero with
    // -10, and out keeps its 7s.
    EXPECT_EQ(ippsDivC_32f(v, 0.0f, out, 4), ippStsDivByZeroErr);
    EXPECT_EQ(ippsDivC_32f(v, -0.0f, out, 4), -10);
    for (float o : out)
        EXPECT_EQ(o, 7.0f);
    ASSERT_EQ(ippsDivC_32f(v, 4.0f, out, 4), ippStsNoErr);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(out[t], v[t] / 4.0f);
}

TEST(Ipps, BuffersAreAlignedAndEmptyLengthsGiveNull) {
    Ipp32f* f = ippsMalloc_32f(512);
    Ipp32fc* c = ippsMalloc_32fc(256);
    Ipp8u* b = ippsMalloc_8u(13);
    for (const void* p :
         {static_cast<const void*>(f), static_cast<const void*>(c), static_cast<const void*>(b)}) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
    }
    f[511] = 1.0f; // the whole length is usable
    c[255] = {1.0f, 2.0f};
    b[12] = 1;
    ippsFree(f);
    ippsFree(c);
    ippsFree(b);
    ippsFree(nullptr);
    // Zero or negative lengths give null, and ippsFree accepts null.
    EXPECT_EQ(ippsMalloc_32f(0), nullptr);
    EXPECT_EQ(ippsMalloc_32fc(-1), nullptr);
    EXPECT_EQ(ippsMalloc_8u(-64), nullptr);
}

TEST(Ipps, RefusedArgumentsGiveANegativeStatusAndWriteNothing) {
    int spec = -1, setup = -1, work = -1;
    struct Case {
        const char* name;
        int order;
        int flag;
    };
    // Only ippFftNoScaling is accepted, and orders outside 1 to 16 are refused; the size test uses
    // both ends.
    const Case refused[] = {
        {"flag 1 (scale forward by 1/n)", 9, 1},
        {"flag 2", 9, 2},
        {"flag 4", 9, 4},
        {"order 0", 0, ippFftNoScaling},
        {"order 17", 17, ippFftNoScaling},
        {"negative order", -3, ippFftNoScaling},
    };
    std::vector<Ipp8u> mem(1 << 16);
    for (const auto& c : refused) {
        EXPECT_LT(ippsFFTGetSize_R_32f(c.order, c.flag, ippAlgHintNone, &spec, &setup, &work), 0)
            << c.name;
        IppsFFTSpec_R_32f* handle = nullptr;
        EXPECT_LT(ippsFFTInit_R_32f(&handle, c.order, c.flag, ippAlgHintNone, mem.data(), nullptr),
                  0)
            << c.name;
        EXPECT_EQ(handle, nullptr) << c.name;
    }
    // The -1 sentinels show that no refused query wrote a size.
    EXPECT_EQ(spec, -1);
    EXPECT_EQ(setup, -1);
    EXPECT_EQ(work, -1);

    float x[4] = {1, 2, 3, 4};
    float m = 0.0f;
    // Zero length, null input, negative length and a two-point Hann window are each refused,
    // leaving m and x untouched.
    EXPECT_LT(ippsMax_32f(x, 0, &m), 0);
    EXPECT_LT(ippsMax_32f(nullptr, 4, &m), 0);
    EXPECT_LT(ippsSum_32f(x, -1, &m, ippAlgHintFast), 0);
    EXPECT_LT(ippsWinHann_32f_I(x, 2), 0);
    EXPECT_EQ(m, 0.0f);
    EXPECT_EQ(x[1], 2.0f);
}

} // namespace
