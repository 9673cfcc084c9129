// RealFft at the sizes the runtime uses, against a long-double DFT, and
// its set-ups in caller memory.
#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "dft_reference.h"
#include "real_fft.h"

namespace {

TEST(RealFft, MatchesTheLongDoubleDft) {
    // The sizes include 960, which is not a power of two, and 2, the smallest accepted; forward
    // writes all n/2 + 1 complex bins directly, DC and Nyquist included.
    for (int n : {2, 8, 512, 960}) {
        RealFft* fft = RealFft::create(n);
        ASSERT_NE(fft, nullptr) << n;
        EXPECT_EQ(fft->size(), n);
        std::vector<float> x = test_signal(n);
        std::vector<std::complex<float>> out(n / 2 + 1);
        fft->forward(x.data(), out.data());
        const auto ref = dft_reference(x);
        const long double tol = 2e-6L * largest_bin(ref);
        for (int k = 0; k <= n / 2; ++k) {
            EXPECT_NEAR(out[k].real(), static_cast<double>(ref[k].real()), tol) << n << " " << k;
            EXPECT_NEAR(out[k].imag(), static_cast<double>(ref[k].imag()), tol) << n << " " << k;
        }
        RealFft::destroy(fft);
    }
}

TEST(RealFft, PlacedSetupMatchesHeapSetupAtAnyAlignment) {
    const int n = 960;
    const size_t need = RealFft::footprint(n);
    ASSERT_GT(need, 0u);
    std::vector<unsigned char> block(need + 3);
    // The offset of 3 misaligns the memory; the placed set-up must still give the same bins bit
    // for bit as the heap one.
    RealFft* placed = RealFft::place(n, block.data() + 3, need);
    RealFft* heap = RealFft::create(n);
    ASSERT_NE(placed, nullptr);
    ASSERT_NE(heap, nullptr);
    std::vector<float> x = test_signal(n);
    std::vector<std::complex<float>> a(n / 2 + 1), b(n / 2 + 1);
    placed->forward(x.data(), a.data());
    heap->forward(x.data(), b.data());
    EXPECT_EQ(a, b);
    RealFft::destroy(heap);
}

TEST(RealFft, RefusesOddSizesAndShortMemory) {
    struct Case {
        const char* name;
        int n;
    };
    for (const Case& c :
         {Case{"odd", 961}, Case{"zero", 0}, Case{"negative", -4}, Case{"one", 1}}) {
        // Odd, zero, negative and one-point sizes get neither a footprint nor a heap set-up; place
        // needs non-null memory of at least the full footprint, and destroy accepts null.
        EXPECT_EQ(RealFft::footprint(c.n), 0u) << c.name;
        EXPECT_EQ(RealFft::create(c.n), nullptr) << c.name;
    }
    std::vector<unsigned char> block(RealFft::footprint(512));
    EXPECT_EQ(RealFft::place(512, block.data(), block.size() - 1), nullptr);
    EXPECT_EQ(RealFft::place(512, nullptr, block.size()), nullptr);
    EXPECT_NE(RealFft::place(512, block.data(), block.size()), nullptr);
    RealFft::destroy(nullptr);
}

} // namespace
