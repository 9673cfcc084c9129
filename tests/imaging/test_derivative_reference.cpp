// The derivative filter on random images: the 3x3 Sobel and the Gaussian
// case against plain per-pixel references written here from the kernel
// definitions, and the symmetries every case must keep (channels filtered
// apart, y as transposed x, anti-diagonal as mirrored diagonal) over all
// element-type pairs.
#include "img_derivative.h"
#include "img_derivative_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Deleter for the Matrix owner: every matrix made in these tests is released through
// img_matrix_destroy when its owner leaves scope, including when an ASSERT returns early from a
// test.
struct Destroy {
    void operator()(img_matrix* m) const { img_matrix_destroy(m); }
};
using Matrix = std::unique_ptr<img_matrix, Destroy>;

// The channel count is held in the type's bits under IMG_CHANNEL_MASK; types are built below as
// element | channels, e.g. IMG_U8 | 3.
int channels_of(const img_matrix* m) {
    return int(m->type & IMG_CHANNEL_MASK);
}
size_t elem_bytes(const img_matrix* m) {
    return size_t(img_elem_size(m->type));
}

// Rows are step bytes apart and pixels within a row are packed channel after channel. For example,
// with 3 channels of 4-byte elements, (r=1, c=2, k=1) lies at step + (2*3+1)*4 = step + 28 bytes
// from data.
uint8_t* at(const img_matrix* m, int r, int c, int k) {
    return m->data + size_t(r) * size_t(m->step) +
           (size_t(c) * size_t(channels_of(m)) + size_t(k)) * elem_bytes(m);
}

// Contents are left to the caller, which writes every element it later reads.
Matrix blank(int rows, int cols, img_type type) {
    return Matrix(img_matrix_create(rows, cols, type, nullptr));
}

// Random elements: full-range integers (so that wrapping shows), finite
// floats with fractions.
Matrix random_matrix(int rows, int cols, img_type type, std::mt19937_64& rng) {
    // Filled element by element through at(), so any gap between the packed row width and step is
    // never written or read.
    Matrix m = blank(rows, cols, type);
    const int n = channels_of(m.get());
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            for (int k = 0; k < n; ++k) {
                uint8_t* e = at(m.get(), r, c, k);
                // A 64-bit draw and a real draw are both made for every element whatever its type,
                // so the generator advances the same way for every element type.
                const uint64_t bits = rng();
                const double x = real(rng);
                switch (type & IMG_ELEM_MASK) {
                case IMG_U8:
                    *e = uint8_t(bits);
                    break;
                case IMG_S32:
                    // Copies 4 of the 8 random bytes, so any 32-bit pattern can appear, including
                    // negative and extreme values.
                    std::memcpy(e, &bits, 4);
                    break;
                case IMG_S64:
                    std::memcpy(e, &bits, 8);
                    break;
                case IMG_F32:
                    *reinterpret_cast<float*>(e) = float(x);
                    break;
                case IMG_F64:
                    *reinterpret_cast<double*>(e) = x;
                    break;
                }
            }
    return m;
}

// b starts null and img_derivative fills it in; the returned Matrix then owns whatever b points
// to.
Matrix derive(const img_matrix* a, img_type type, int dx, int dy) {
    img_matrix* b = nullptr;
    img_derivative(a, &b, type, dx, dy);
    return Matrix(b);
}

// Element-for-element copies with the positions rearranged.
enum class Rearrange { Transpose, Mirror };
// Transpose swaps rows and cols so that out(c, r) = m(r, c); Mirror keeps the shape and reverses
// the columns, so that out(r, cols-1-c) = m(r, c), e.g. in a 6-wide row column 0 goes to 5. Either
// one applied twice restores the input, which lets the symmetry test map results back.
Matrix rearranged(const img_matrix* m, Rearrange how) {
    const bool t = how == Rearrange::Transpose;
    Matrix out = blank(t ? m->cols : m->rows, t ? m->rows : m->cols, m->type & IMG_FORMAT_MASK);
    for (int r = 0; r < m->rows; ++r)
        for (int c = 0; c < m->cols; ++c)
            for (int k = 0; k < channels_of(m); ++k)
                std::memcpy(t ? at(out.get(), c, r, k) : at(out.get(), r, m->cols - 1 - c, k),
                            at(m, r, c, k), elem_bytes(m));
    return out;
}

// Channel k of m as a one-channel matrix.
Matrix channel(const img_matrix* m, int k) {
    // Same element type as m, with the channel count forced to 1.
    Matrix out = blank(m->rows, m->cols, (m->type & IMG_ELEM_MASK) | 1);
    for (int r = 0; r < m->rows; ++r)
        for (int c = 0; c < m->cols; ++c)
            std::memcpy(at(out.get(), r, c, 0), at(m, r, c, k), elem_bytes(m));
    return out;
}

// Same size and type, and every element bit for bit the same.
::testing::AssertionResult same(const img_matrix* x, const img_matrix* y) {
    // Only the packed bytes of each row are compared, so padding up to step is ignored and
    // matrices with different steps but identical pixels count as the same.
    if (x->rows != y->rows || x->cols != y->cols ||
        (x->type & IMG_FORMAT_MASK) != (y->type & IMG_FORMAT_MASK))
        return ::testing::AssertionFailure() << "shapes differ";
    const size_t row = size_t(x->cols) * size_t(channels_of(x)) * elem_bytes(x);
    for (int r = 0; r < x->rows; ++r)
        if (std::memcmp(at(x, r, 0, 0), at(y, r, 0, 0), row) != 0)
            return ::testing::AssertionFailure() << "row " << r << " differs";
    return ::testing::AssertionSuccess();
}

// Repeats edge pixels: any index below 0 maps to 0 and any at or past n maps to n-1, e.g. -1 -> 0
// and 7 -> 4 when n is 5.
int clamp_index(int i, int n) {
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}
// Saturates to 0..255, as each pass into 8-bit output is expected to do.
int clamp_u8(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

struct Shape {
    int rows, cols, channels;
};
// Covers single-row, single-column and 2x2 images, where taps reaching past the image are clamped
// back onto it, and wider images with 2 or 3 channels.
const Shape kShapes[] = {{2, 2, 1},   {3, 5, 1},   {1, 9, 1},  {9, 1, 2},
                         {17, 33, 1}, {40, 70, 3}, {5, 130, 1}};

// The 3x3 Sobel of 8-bit images, one pixel at a time: the kernel applied to
// the image with its edge pixels repeated outward. Exact in every output
// type but 8-bit.
TEST(ImgDerivativeReference, SobelOfBytesMatchesTheKernel) {
    // A fixed seed makes every failure repeat exactly.
    std::mt19937_64 rng(7);
    // wx takes the horizontal difference, weighted 1, 2, 1 down the rows; wy is its transpose.
    const int wx[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
    const int wy[3][3] = {{-1, -2, -1}, {0, 0, 0}, {1, 2, 1}};
    for (const Shape& s : kShapes) {
        Matrix a = random_matrix(s.rows, s.cols, IMG_U8 | img_type(s.channels), rng);
        auto A = [&](int r, int c, int k) {
            return int(*at(a.get(), clamp_index(r, s.rows), clamp_index(c, s.cols), k));
        };
        for (bool in_x : {true, false}) {
            const int(&w)[3][3] = in_x ? wx : wy;
            for (img_type out : {IMG_S32, IMG_F32, IMG_S64, IMG_F64}) {
                // Orders (3, 0) and (0, 3) select the 3x3 kernel in x and in y respectively.
                Matrix b = derive(a.get(), out, in_x ? 3 : 0, in_x ? 0 : 3);
                for (int r = 0; r < s.rows; ++r)
                    for (int c = 0; c < s.cols; ++c)
                        for (int k = 0; k < s.channels; ++k) {
                            // The largest magnitude is 4*255 = 1020, so the int sum is exact and
                            // is held exactly by every output type checked here, including when it
                            // is compared as a double.
                            int expected = 0;
                            for (int i = 0; i < 3; ++i)
                                for (int j = 0; j < 3; ++j)
                                    expected += w[i][j] * A(r + i - 1, c + j - 1, k);
                            const uint8_t* e = at(b.get(), r, c, k);
                            double got = 0;
                            switch (out) {
                            case IMG_S32:
                                got = *reinterpret_cast<const int32_t*>(e);
                                break;
                            case IMG_F32:
                                got = *reinterpret_cast<const float*>(e);
                                break;
                            case IMG_S64:
                                got = double(*reinterpret_cast<const int64_t*>(e));
                                break;
                            case IMG_F64:
                                got = *reinterpret_cast<const double*>(e);
                                break;
                            }
                            ASSERT_EQ(got, expected)
                                << s.rows << "x" << s.cols << "x" << s.channels
                                << (in_x ? " x" : " y") << " out " << std::hex << out << std::dec
                                << " at " << r << "," << c << "," << k;
                        }
            }
        }
    }
}

// Into 8-bit elements each pass is clamped: the vertical one (smoothing for
// x, difference for y) and the horizontal one over the clamped values.
TEST(ImgDerivativeReference, SobelOfBytesIntoBytesClampsEachPass) {
    std::mt19937_64 rng(8);
    for (const Shape& s : kShapes) {
        Matrix a = random_matrix(s.rows, s.cols, IMG_U8 | img_type(s.channels), rng);
        auto A = [&](int r, int c, int k) {
            return int(*at(a.get(), clamp_index(r, s.rows), clamp_index(c, s.cols), k));
        };
        for (bool in_x : {true, false}) {
            auto S = [&](int r, int c, int k) {
                c = clamp_index(c, s.cols);
                // The vertical pass is 1, 2, 1 smoothing for x and the lower minus the upper
                // neighbour for y. Each result is clamped before the horizontal pass, so a y
                // difference of 10 - 200 enters that pass as 0, not -190.
                return in_x ? clamp_u8(A(r - 1, c, k) + 2 * A(r, c, k) + A(r + 1, c, k))
                            : clamp_u8(A(r + 1, c, k) - A(r - 1, c, k));
            };
            Matrix b = derive(a.get(), IMG_U8, in_x ? 3 : 0, in_x ? 0 : 3);
            for (int r = 0; r < s.rows; ++r)
                for (int c = 0; c < s.cols; ++c)
                    for (int k = 0; k < s.channels; ++k) {
                        // The horizontal pass is the difference for x and 1, 2, 1 smoothing for y,
                        // and its result is clamped again.
                        const int expected =
                            in_x ? clamp_u8(S(r, c + 1, k) - S(r, c - 1, k))
                                 : clamp_u8(S(r, c - 1, k) + 2 * S(r, c, k) + S(r, c + 1, k));
                        ASSERT_EQ(int(*at(b.get(), r, c, k)), expected)
                            << s.rows << "x" << s.cols << (in_x ? " x" : " y") << " at " << r << ","
                            << c;
                    }
        }
    }
}

// The Gaussian case into 32-bit integers, one pixel at a time: taps scaled
// by 256, the row correlation floored by 256, then the column correlation
// of those values floored by 256, every index clamped into the image.
TEST(ImgDerivativeReference, GaussianIntoS32MatchesTheTwoCorrelations) {
    // size is the derivative order given to img_derivative. For x, the d taps run along the row
    // and the s taps down the column; for y, the two are swapped.
    const struct {
        int size;
        std::vector<int> d, s;
    } kernels[] = {
        {2, {-54, 0}, {54, 1726}},
        {4, {-65, -258, 0, 258}, {32, 258, 516, 258}},
        {5, {-169, -200, 0, 200, 169}, {85, 200, 267, 200, 85}},
        {7, {-124, -181, -144, 0, 144, 181, 124}, {41, 90, 144, 169, 144, 90, 41}},
    };
    const Shape shapes[] = {{23, 150, 1}, {9, 45, 3}, {150, 5, 1}, {1, 70, 1}, {6, 2, 2}};
    std::mt19937_64 rng(9);
    for (const Shape& s : shapes) {
        Matrix a = random_matrix(s.rows, s.cols, IMG_U8 | img_type(s.channels), rng);
        for (const auto& kern : kernels)
            for (bool in_x : {true, false}) {
                const std::vector<int>& kr = in_x ? kern.d : kern.s;
                const std::vector<int>& kc = in_x ? kern.s : kern.d;
                // Tap i sits at offset i - half. For size 4, half is 2, so offsets run from -2 to
                // 1, one further back than forward.
                const int half = kern.size / 2;
                auto P = [&](int r, int c, int k) {
                    int sum = 0;
                    for (int i = 0; i < kern.size; ++i)
                        sum += kr[size_t(i)] * int(*at(a.get(), clamp_index(r, s.rows),
                                                       clamp_index(c + i - half, s.cols), k));
                    // The right shift floors negative sums: -300 >> 8 is -2, not -1.
                    return sum >> 8;
                };
                // Output type 0 is passed here; the result is read back as 32-bit integers below.
                Matrix b = derive(a.get(), 0, in_x ? kern.size : 0, in_x ? 0 : kern.size);
                for (int r = 0; r < s.rows; ++r)
                    for (int c = 0; c < s.cols; ++c)
                        for (int k = 0; k < s.channels; ++k) {
                            // P clamps the row index itself, so rows above or below the image
                            // repeat the edge row.
                            int sum = 0;
                            for (int j = 0; j < kern.size; ++j)
                                sum += kc[size_t(j)] * P(r + j - half, c, k);
                            ASSERT_EQ(*reinterpret_cast<const int32_t*>(at(b.get(), r, c, k)),
                                      sum >> 8)
                                << "size " << kern.size << (in_x ? " x " : " y ") << s.rows << "x"
                                << s.cols << " at " << r << "," << c << "," << k;
                        }
            }
    }
}

// The Gaussian case into float and double, one pixel at a time: the row
// correlation in the output type (each product rounded, added in tap order
// from 0), then the column correlation of those values, every index clamped.
// Only the taps come from the filter; they are checked against their table
// elsewhere.
template <class T, class In>
void check_gaussian_floats(img_type in_type, img_type out_type, std::mt19937_64& rng) {
    // Like the integer test, the shapes include a single row and a tall narrow image, so clamping
    // is exercised at every edge.
    const Shape shapes[] = {{23, 150, 1}, {9, 45, 3}, {150, 5, 1}, {1, 70, 1}};
    for (const Shape& s : shapes) {
        Matrix a = random_matrix(s.rows, s.cols, in_type | img_type(s.channels), rng);
        // Each input element is converted to T before it is multiplied, so all arithmetic happens
        // in the output type.
        auto A = [&](int r, int c, int k) {
            return T(*reinterpret_cast<const In*>(
                at(a.get(), clamp_index(r, s.rows), clamp_index(c, s.cols), k)));
        };
        for (int size : {4, 7})
            for (bool in_x : {true, false}) {
                std::vector<double> d(static_cast<size_t>(size)), sm(static_cast<size_t>(size));
                // The taps come from img_deriv::gauss_taps and are converted to T, so only the
                // summation order and the rounding are under test here.
                img_deriv::gauss_taps(size, d.data(), sm.data());
                std::vector<T> kr, kc;
                for (int i = 0; i < size; ++i) {
                    kr.push_back(T(in_x ? d[size_t(i)] : sm[size_t(i)]));
                    kc.push_back(T(in_x ? sm[size_t(i)] : d[size_t(i)]));
                }
                const int half = size / 2;
                auto P = [&](int r, int c, int k) {
                    T sum = 0;
                    for (int i = 0; i < size; ++i)
                        sum = sum + T(A(r, c + i - half, k) * kr[size_t(i)]);
                    return sum;
                };
                Matrix b = derive(a.get(), out_type, in_x ? size : 0, in_x ? 0 : size);
                for (int r = 0; r < s.rows; ++r)
                    for (int c = 0; c < s.cols; ++c)
                        for (int k = 0; k < s.channels; ++k) {
                            T sum = 0;
                            for (int j = 0; j < size; ++j)
                                sum = sum +
                                      T(P(clamp_index(r + j - half, s.rows), c, k) * kc[size_t(j)]);
                            ASSERT_EQ(*reinterpret_cast<const T*>(at(b.get(), r, c, k)), sum)
                                << "size " << size << (in_x ? " x " : " y ") << s.rows << "x"
                                << s.cols << " at " << r << "," << c << "," << k;
                        }
            }
    }
}

TEST(ImgDerivativeReference, GaussianIntoFloatsAddsInTapOrder) {
    std::mt19937_64 rng(12);
    // Float input into float output, then 8-bit input into double output, both drawing on one
    // generator.
    check_gaussian_floats<float, float>(IMG_F32, IMG_F32, rng);
    check_gaussian_floats<double, uint8_t>(IMG_U8, IMG_F64, rng);
}

// All five element types; the tests below pair them as input and output, 25 combinations.
const img_type kElems[] = {IMG_U8, IMG_S32, IMG_F32, IMG_S64, IMG_F64};
// (dx, dy) selectors: one-tap x and y, both diagonal patterns, the 3x3 pair, single-direction
// orders 5 and 4, and (3, 3).
const int kCases[][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}, {3, 0}, {0, 3}, {5, 0}, {0, 4}, {3, 3}};

// Each channel's result equals the result of that channel alone.
TEST(ImgDerivativeReference, ChannelsAreFilteredApart) {
    std::mt19937_64 rng(10);
    for (img_type in : kElems) {
        Matrix a = random_matrix(6, 7, in | 3, rng);
        // The single-channel planes are extracted once per input type and reused for every output
        // type and case.
        Matrix planes[3] = {channel(a.get(), 0), channel(a.get(), 1), channel(a.get(), 2)};
        for (img_type out : kElems)
            for (const auto& d : kCases) {
                Matrix b = derive(a.get(), out, d[0], d[1]);
                for (int k = 0; k < 3; ++k) {
                    Matrix alone = derive(planes[k].get(), out, d[0], d[1]);
                    // A bitwise match is required, so no channel's value may leak into another's
                    // result, even through rounding.
                    EXPECT_TRUE(same(channel(b.get(), k).get(), alone.get()))
                        << "(" << d[0] << "," << d[1] << ") in " << std::hex << in << " out " << out
                        << " channel " << k;
                }
            }
    }
}

// The one-tap derivative in y is the one in x of the transposed image,
// transposed back, element for element; the anti-diagonal difference is the
// diagonal one of the mirrored image, mirrored back; and the sign of the
// diagonal selectors does not matter.
TEST(ImgDerivativeReference, CasesKeepTheirSymmetries) {
    std::mt19937_64 rng(11);
    const Shape shapes[] = {{5, 6, 1}, {2, 7, 2}, {7, 2, 1}, {3, 40, 1}};
    for (const Shape& s : shapes)
        for (img_type in : kElems) {
            Matrix a = random_matrix(s.rows, s.cols, in | img_type(s.channels), rng);
            // The transposed and mirrored copies are made once per shape and input type and reused
            // for every output type.
            Matrix transposed = rearranged(a.get(), Rearrange::Transpose);
            Matrix mirrored = rearranged(a.get(), Rearrange::Mirror);
            for (img_type out : kElems) {
                SCOPED_TRACE(testing::Message() << s.rows << "x" << s.cols << " in " << std::hex
                                                << in << " out " << out);
                Matrix y = derive(a.get(), out, 0, 1);
                Matrix x_of_t = derive(transposed.get(), out, 1, 0);
                // The y result must equal the x result of the transposed image, transposed back,
                // bit for bit; this includes edge handling on the non-square shapes.
                EXPECT_TRUE(same(y.get(), rearranged(x_of_t.get(), Rearrange::Transpose).get()));

                Matrix anti = derive(a.get(), out, 1, -1);
                Matrix diag_of_m = derive(mirrored.get(), out, 1, 1);
                // Reversing the columns turns the (1, -1) direction into (1, 1), so the mirrored
                // diagonal result, mirrored back, must equal the anti-diagonal one.
                EXPECT_TRUE(same(anti.get(), rearranged(diag_of_m.get(), Rearrange::Mirror).get()));

                // Negating both diagonal selectors must leave the result unchanged, and (-1, 1)
                // must give the same result as (1, -1).
                EXPECT_TRUE(
                    same(derive(a.get(), out, 1, 1).get(), derive(a.get(), out, -1, -1).get()));
                EXPECT_TRUE(same(anti.get(), derive(a.get(), out, -1, 1).get()));
            }
        }
}

} // namespace
