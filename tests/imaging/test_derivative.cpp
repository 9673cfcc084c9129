// The derivative filter: worked examples of every kernel case and element
// type, the output type rule, the store conversions, and images too small
// for their kernel (clamped neighbours, nothing written outside the matrix
// or into row padding).
#include "img_derivative.h"
#include "img_derivative_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Deleter that lets std::unique_ptr release a matrix through img_matrix_destroy.
struct Destroy {
    void operator()(img_matrix* m) const { img_matrix_destroy(m); }
};
using Matrix = std::unique_ptr<img_matrix, Destroy>;

// Number of stored values, counting channels. The channel count is passed in rather than read from
// the type.
size_t elem_count(const img_matrix* m, int channels) {
    return size_t(m->rows) * size_t(m->cols) * size_t(channels);
}

// Element i in row-major order (padding skipped), as a double.
double get(const img_matrix* m, int channels, size_t i) {
    // Splits index i into a row and an element offset, then finds the row by step in bytes. With 4
    // columns and 1 channel, i = 5 is row 1, offset 1.
    const size_t row_len = size_t(m->cols) * size_t(channels);
    const uint8_t* row = m->data + (i / row_len) * size_t(m->step);
    const size_t k = i % row_len;
    // Anything other than the four wider types, U8 or an unknown element type, is read as a byte.
    switch (m->type & IMG_ELEM_MASK) {
    case IMG_S32:
        return reinterpret_cast<const int32_t*>(row)[k];
    case IMG_F32:
        return reinterpret_cast<const float*>(row)[k];
    case IMG_S64:
        return double(reinterpret_cast<const int64_t*>(row)[k]);
    case IMG_F64:
        return reinterpret_cast<const double*>(row)[k];
    default:
        return row[k];
    }
}

// Writes element i with the same row-major indexing as get, converting with plain C++ casts rather
// than the library's store rules.
void put(img_matrix* m, int channels, size_t i, double v) {
    const size_t row_len = size_t(m->cols) * size_t(channels);
    uint8_t* row = m->data + (i / row_len) * size_t(m->step);
    const size_t k = i % row_len;
    switch (m->type & IMG_ELEM_MASK) {
    case IMG_S32:
        reinterpret_cast<int32_t*>(row)[k] = int32_t(v);
        break;
    case IMG_F32:
        reinterpret_cast<float*>(row)[k] = float(v);
        break;
    case IMG_S64:
        reinterpret_cast<int64_t*>(row)[k] = int64_t(v);
        break;
    case IMG_F64:
        reinterpret_cast<double*>(row)[k] = v;
        break;
    default:
        row[k] = uint8_t(v);
        break;
    }
}

// Creates a rows × cols matrix of elem with the given channel count and writes values in row-major
// order. A shorter list leaves the remaining elements as created.
Matrix make(int rows, int cols, img_type elem, int channels, const std::vector<double>& values) {
    Matrix m(img_matrix_create(rows, cols, elem | img_type(channels), nullptr));
    for (size_t i = 0; i < values.size(); ++i)
        put(m.get(), channels, i, values[i]);
    return m;
}

// Reads every element back with padding skipped, so results can be compared as one flat list.
std::vector<double> contents(const img_matrix* m, int channels) {
    std::vector<double> v(elem_count(m, channels));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = get(m, channels, i);
    return v;
}

// Passes a null output pointer so that img_derivative creates the result. The returned Matrix owns
// it and holds null if none was made.
Matrix derive(const img_matrix* a, img_type type, int dx, int dy) {
    img_matrix* b = nullptr;
    img_derivative(a, &b, type, dx, dy);
    return Matrix(b);
}

// Powers of two at which float precision or the 32-bit range runs out, used to build inputs and
// results on those edges.
constexpr double k2p24 = 16777216.0;
constexpr double k2p31 = 2147483648.0;
constexpr double k2p32 = 4294967296.0;

// One worked example: the selectors dx and dy, the input and output element types, a rows × cols ×
// channels input, and the expected result. A tolerance of 0 asks for exact equality; any other
// value asks for nearness within it.
struct Example {
    const char* name;
    int dx, dy;
    img_type in, out;
    int rows, cols, channels;
    std::vector<double> input, expected;
    double tolerance;
};

// Row-major values; `expected` is compared element by element.
const std::vector<double> kRamp4x3 = {10, 20, 40, 70, 0, 255, 0, 255, 5, 5, 5, 5};
// 4 × 4 bytes with no pattern, so each diagonal case gives a result that differs at every
// position.
const std::vector<double> kPi4x4 = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
// 3 × 3 bytes with large jumps, used where 8-bit outputs must clamp at both ends.
const std::vector<double> kMix3x3 = {0, 10, 50, 200, 30, 5, 90, 255, 40};
const std::vector<double> kFloat3x3 = {0, 1.25, -2.5, 3.75, 0.5, 1, -0.75, 2, 0.25};
// Three rows, each rising from 0 to 100 between columns 2 and 3. The x kernels respond to it; y
// kernels that cancel on constant columns give 0.
const std::vector<double> kStep3x6 = {0,   0,   0,   100, 100, 100, 0,   0,   0,
                                      100, 100, 100, 0,   0,   0,   100, 100, 100};
// A single 1 at row 1, column 1, so the Sobel results show the kernel's taps: "sobel y impulse"
// gives 1 2 1 above it and -1 -2 -1 below.
const std::vector<double> kImpulse4x4 = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// A 1 at the top-left corner. With clamped neighbours the corner value stands in for the
// neighbours outside, so in "sobel x corner" its 1 2 1 column sum is 1 + 2 + 0 = 3 and the result
// is 0 - 3 = -3.
const std::vector<double> kCorner4x4 = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const std::vector<double> kZero16(16, 0.0);

// Repeats one row rows times, for images that are constant down each column.
std::vector<double> rows_of(int rows, std::vector<double> row) {
    std::vector<double> v;
    for (int r = 0; r < rows; ++r)
        v.insert(v.end(), row.begin(), row.end());
    return v;
}

// clang-format off
const Example kExamples[] = {
    // Central differences, doubled at the ends.
    {"x 8-bit to s32", 1, 0, IMG_U8, IMG_S32, 3, 4, 1, kRamp4x3,
     {20, 30, 50, 60, 510, 0, 0, 510, 0, 0, 0, 0}, 0},
    {"y 8-bit to s32", 0, 1, IMG_U8, IMG_S32, 3, 4, 1, kRamp4x3,
     {-20, 470, -80, 370, -5, -15, -35, -65, 10, -500, 10, -500}, 0},
    {"x 8-bit to 8-bit clamps", 1, 0, IMG_U8, IMG_U8, 3, 4, 1, kRamp4x3,
     {20, 30, 50, 60, 255, 0, 0, 255, 0, 0, 0, 0}, 0},
    {"y 8-bit to 8-bit clamps", 0, 1, IMG_U8, IMG_U8, 3, 4, 1, kRamp4x3,
     {0, 255, 0, 255, 0, 0, 0, 0, 10, 0, 10, 0}, 0},
    {"x keeps channels apart", 1, 0, IMG_U8, IMG_S32, 1, 3, 2, {1, 100, 4, 90, 9, 50},
     {6, -20, 8, -50, 10, -80}, 0},
    {"x on two columns", 1, 0, IMG_U8, IMG_S32, 2, 2, 1, {1, 2, 3, 7},
     {2, 2, 8, 8}, 0},
    {"y on two rows", 0, 1, IMG_U8, IMG_S32, 2, 3, 1, {1, 2, 3, 7, 5, 3},
     {12, 6, 0, 12, 6, 0}, 0},
    // A float result is truncated only after the doubling: 2 × 4.75 stores 9.
    {"x float truncates after doubling", 1, 0, IMG_F32, IMG_S32, 1, 4, 1, {0.25, 1.5, -1.75, 3.0},
     {2, -2, 1, 9}, 0},
    {"x float to 8-bit", 1, 0, IMG_F32, IMG_U8, 1, 4, 1, {0.25, 1.5, -1.75, 300.0},
     {2, 0, 255, 255}, 0},
    // 10^8 - 1 rounds to the float 10^8 before it is doubled and widened.
    {"x float rounding kept in double", 1, 0, IMG_F32, IMG_F64, 1, 2, 1, {1.0, 1e8},
     {2e8, 2e8}, 0},
    {"x s32 wraps before widening", 1, 0, IMG_S32, IMG_S64, 1, 3, 1, {-k2p31, 0, k2p31 - 1},
     {0, -1, -2}, 0},
    {"x s32 wraps", 1, 0, IMG_S32, IMG_S32, 1, 3, 1, {-k2p31, 0, k2p31 - 1},
     {0, -1, -2}, 0},
    // A doubled end difference that leaves 32 bits wraps like every other
    // 32-bit result before it is clamped: 2 × 2^30 is -2^31, stored as 0.
    {"x s32 doubled end wraps before clamping", 1, 0, IMG_S32, IMG_U8, 1, 2, 1, {0, 1073741824},
     {0, 0}, 0},
    {"x s64 to s32 keeps low bits", 1, 0, IMG_S64, IMG_S32, 1, 3, 1, {0, k2p32, k2p32 + 5},
     {0, 5, 10}, 0},
    {"x s64 to 8-bit cuts before clamping", 1, 0, IMG_S64, IMG_U8, 1, 3, 1, {0, k2p32, k2p32 + 5},
     {0, 5, 10}, 0},
    // Store conversions, seen in the middle element of (0, ?, v), which is v.
    {"store s32 -1 into 8-bit", 1, 0, IMG_S32, IMG_U8, 1, 3, 1, {0, 0, -1},
     {0, 0, 0}, 0},
    {"store s32 256 into 8-bit", 1, 0, IMG_S32, IMG_U8, 1, 3, 1, {0, 0, 256},
     {0, 255, 255}, 0},
    {"store float -0.9 into 8-bit", 1, 0, IMG_F32, IMG_U8, 1, 3, 1, {0, 0, -0.9},
     {0, 0, 0}, 0},
    {"store float -0.9 into s32", 1, 0, IMG_F32, IMG_S32, 1, 3, 1, {0, 0, -0.9},
     {0, 0, -1}, 0},
    {"store float 254.99 into 8-bit", 1, 0, IMG_F32, IMG_U8, 1, 3, 1, {0, 0, 254.99},
     {0, 254, 255}, 0},
    {"store float 300.5 into 8-bit", 1, 0, IMG_F32, IMG_U8, 1, 3, 1, {0, 0, 300.5},
     {0, 255, 255}, 0},
    {"store s64 2^31 into s32", 1, 0, IMG_S64, IMG_S32, 1, 3, 1, {0, 0, k2p31},
     {0, -k2p31, 0}, 0},
    {"store s32 2^24+1 into float", 1, 0, IMG_S32, IMG_F32, 1, 3, 1, {0, 0, k2p24 + 1},
     {0, k2p24, 2 * k2p24}, 0},
    {"store double 1e10 into s32 gives the minimum", 1, 0, IMG_F64, IMG_S32, 1, 3, 1, {0, 0, 1e10},
     {0, -k2p31, -k2p31}, 0},
    {"store double 1e10 into 8-bit gives 0", 1, 0, IMG_F64, IMG_U8, 1, 3, 1, {0, 0, 1e10},
     {0, 0, 0}, 0},
    {"store double NaN into s64 gives the minimum", 1, 0, IMG_F64, IMG_S64, 1, 3, 1,
     {0, 0, std::nan("")},
     {0, -9223372036854775808.0, -9223372036854775808.0}, 0},
    {"store double -3e19 into s64 gives the minimum", 1, 0, IMG_F64, IMG_S64, 1, 3, 1,
     {0, 0, -3e19},
     {0, -9223372036854775808.0, -9223372036854775808.0}, 0},
    // Diagonal differences.
    {"diagonal 4x4", 1, 1, IMG_U8, IMG_S32, 4, 4, 1, kPi4x4,
     {12, 2, 4, 10, -4, 2, 7, 4, 4, 4, -6, 12, 8, 4, 12, -4}, 0},
    {"diagonal with negative selectors", -1, -1, IMG_U8, IMG_S32, 4, 4, 1, kPi4x4,
     {12, 2, 4, 10, -4, 2, 7, 4, 4, 4, -6, 12, 8, 4, 12, -4}, 0},
    {"anti-diagonal 4x4", 1, -1, IMG_U8, IMG_S32, 4, 4, 1, kPi4x4,
     {4, 8, 10, 2, 8, 1, 2, -2, -8, 7, 1, 2, 12, 4, 2, -10}, 0},
    {"anti-diagonal other sign", -1, 1, IMG_U8, IMG_S32, 4, 4, 1, kPi4x4,
     {4, 8, 10, 2, 8, 1, 2, -2, -8, 7, 1, 2, 12, 4, 2, -10}, 0},
    {"diagonal 3x3", 1, 1, IMG_U8, IMG_S32, 3, 3, 1, kMix3x3,
     {60, -10, -90, 110, 40, -10, -220, 110, 20}, 0},
    {"diagonal 3x3 to 8-bit", 1, 1, IMG_U8, IMG_U8, 3, 3, 1, kMix3x3,
     {60, 0, 0, 110, 40, 0, 0, 110, 20}, 0},
    {"anti-diagonal 3x3", 1, -1, IMG_U8, IMG_S32, 3, 3, 1, kMix3x3,
     {400, 380, -40, 380, 40, 500, 120, 500, 70}, 0},
    {"anti-diagonal 3x3 to 8-bit", 1, -1, IMG_U8, IMG_U8, 3, 3, 1, kMix3x3,
     {255, 255, 0, 255, 40, 255, 120, 255, 70}, 0},
    // The corners where the diagonal leaves sideways step straight down.
    {"diagonal ramp corners", 1, 1, IMG_U8, IMG_S32, 3, 3, 1, {10, 20, 30, 40, 50, 60, 70, 80, 90},
     {80, 80, 60, 80, 80, 80, 60, 80, 80}, 0},
    {"anti-diagonal ramp corners", 1, -1, IMG_U8, IMG_S32, 3, 3, 1,
     {10, 20, 30, 40, 50, 60, 70, 80, 90},
     {60, 40, 40, 40, 40, 40, 40, 40, 60}, 0},
    {"diagonal float", 1, 1, IMG_F32, IMG_F32, 3, 3, 1, kFloat3x3,
     {1, -0.5, 7, -3.5, 0.25, -0.5, -9, -3.5, -0.5}, 0},
    {"diagonal float to s32", 1, 1, IMG_F32, IMG_S32, 3, 3, 1, kFloat3x3,
     {1, 0, 7, -3, 0, 0, -9, -3, 0}, 0},
    {"anti-diagonal float", 1, -1, IMG_F32, IMG_F32, 3, 3, 1, kFloat3x3,
     {7.5, 5, 6, 5, 1.75, 2, -2.5, 2, -1.5}, 0},
    {"anti-diagonal float to s32", 1, -1, IMG_F32, IMG_S32, 3, 3, 1, kFloat3x3,
     {7, 5, 6, 5, 1, 2, -2, 2, -1}, 0},
    {"diagonal two rows", 1, 1, IMG_U8, IMG_S32, 2, 2, 1, {1, 2, 4, 8},
     {14, 12, 6, 14}, 0},
    {"anti-diagonal two rows", 1, -1, IMG_U8, IMG_S32, 2, 2, 1, {1, 2, 4, 8},
     {6, 4, 4, 12}, 0},
    {"diagonal two rows one column", 1, 1, IMG_U8, IMG_S32, 2, 1, 1, {1, 4},
     {6, 6}, 0},
    {"anti-diagonal two rows one column", 1, -1, IMG_U8, IMG_S32, 2, 1, 1, {1, 4},
     {6, 6}, 0},
    {"diagonal keeps channels apart", 1, 1, IMG_U8, IMG_S32, 2, 2, 2, {1, 10, 2, 20, 4, 40, 8, 80},
     {14, 140, 12, 120, 6, 60, 14, 140}, 0},
    {"diagonal doubled border", 1, 1, IMG_U8, IMG_S32, 2, 2, 1, {0, 0, 0, 128},
     {256, 256, 0, 256}, 0},
    {"diagonal doubled border to 8-bit", 1, 1, IMG_U8, IMG_U8, 2, 2, 1, {0, 0, 0, 128},
     {255, 255, 0, 255}, 0},
    {"diagonal float rounding kept in double", 1, 1, IMG_F32, IMG_F64, 2, 2, 1, {1, 0, 0, 1e8},
     {2e8, 2e8, -2, 2e8}, 0},
    {"diagonal s32 wraps before widening", 1, 1, IMG_S32, IMG_S64, 2, 2, 1, {-1, 0, 0, k2p31 - 1},
     {0, -2, 2, 0}, 0},
    {"diagonal s64", 1, 1, IMG_S64, IMG_S64, 2, 2, 1, {-1, 0, 0, k2p31 - 1},
     {k2p32, k2p32 - 2, 2, k2p32}, 0},
    {"diagonal s64 to s32", 1, 1, IMG_S64, IMG_S32, 2, 2, 1, {-1, 0, 0, k2p31 - 1},
     {0, -2, 2, 0}, 0},
    // 3x3 Sobel.
    {"sobel x vertical edge", 3, 0, IMG_U8, IMG_S32, 4, 4, 1, rows_of(4, {10, 10, 50, 50}),
     rows_of(4, {0, 160, 160, 0}), 0},
    {"sobel y vertical edge", 0, 3, IMG_U8, IMG_S32, 4, 4, 1, rows_of(4, {10, 10, 50, 50}),
     kZero16, 0},
    {"sobel y horizontal edge", 0, 3, IMG_U8, IMG_S32, 4, 4, 1,
     {10, 10, 10, 10, 10, 10, 10, 10, 50, 50, 50, 50, 50, 50, 50, 50},
     {0, 0, 0, 0, 160, 160, 160, 160, 160, 160, 160, 160, 0, 0, 0, 0}, 0},
    {"sobel x horizontal edge", 3, 0, IMG_U8, IMG_S32, 4, 4, 1,
     {10, 10, 10, 10, 10, 10, 10, 10, 50, 50, 50, 50, 50, 50, 50, 50},
     kZero16, 0},
    {"sobel x impulse", 3, 0, IMG_U8, IMG_S32, 4, 4, 1, kImpulse4x4,
     {1, 0, -1, 0, 2, 0, -2, 0, 1, 0, -1, 0, 0, 0, 0, 0}, 0},
    {"sobel y impulse", 0, 3, IMG_U8, IMG_S32, 4, 4, 1, kImpulse4x4,
     {1, 2, 1, 0, 0, 0, 0, 0, -1, -2, -1, 0, 0, 0, 0, 0}, 0},
    {"sobel x corner counts the edge three times", 3, 0, IMG_U8, IMG_S32, 4, 4, 1, kCorner4x4,
     {-3, -3, 0, 0, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    {"sobel y corner counts the edge three times", 0, 3, IMG_U8, IMG_S32, 4, 4, 1, kCorner4x4,
     {-3, -1, 0, 0, -3, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    {"sobel x 2x2", 3, 0, IMG_U8, IMG_S32, 2, 2, 1, {1, 2, 3, 4},
     {4, 4, 4, 4}, 0},
    {"sobel y 2x2", 0, 3, IMG_U8, IMG_S32, 2, 2, 1, {1, 2, 3, 4},
     {8, 8, 8, 8}, 0},
    {"sobel x keeps channels apart", 3, 0, IMG_U8, IMG_S32, 3, 3, 2,
     rows_of(3, {10, 7, 10, 7, 50, 7}),
     rows_of(3, {0, 0, 160, 0, 160, 0}), 0},
    // An 8-bit output is clamped after the vertical pass: both sides reach 255.
    {"sobel x 8-bit saturates between passes", 3, 0, IMG_U8, IMG_U8, 4, 4, 1,
     rows_of(4, {100, 100, 200, 200}),
     kZero16, 0},
    {"sobel x same into s32", 3, 0, IMG_U8, IMG_S32, 4, 4, 1, rows_of(4, {100, 100, 200, 200}),
     rows_of(4, {0, 400, 400, 0}), 0},
    {"sobel x 8-bit drops negatives", 3, 0, IMG_U8, IMG_U8, 4, 4, 1, rows_of(4, {50, 50, 10, 10}),
     kZero16, 0},
    {"sobel y 8-bit drops falling edges", 0, 3, IMG_U8, IMG_U8, 4, 4, 1,
     {50, 50, 50, 50, 50, 50, 50, 50, 10, 10, 10, 10, 10, 10, 10, 10},
     kZero16, 0},
    {"sobel y 8-bit keeps rising edges", 0, 3, IMG_U8, IMG_U8, 4, 4, 1,
     {10, 10, 10, 10, 10, 10, 10, 10, 50, 50, 50, 50, 50, 50, 50, 50},
     {0, 0, 0, 0, 160, 160, 160, 160, 160, 160, 160, 160, 0, 0, 0, 0}, 0},
    {"sobel x float", 3, 0, IMG_F32, IMG_F32, 3, 3, 1, {0.5, 1.25, -2, 3, 0, 1, 2, 2.5, -1},
     {-0.75, -9.5, -8.75, -4.75, -9.5, -4.75, -1.5, -11, -9.5}, 0},
    // The vertical sums are truncated before the differences are taken.
    {"sobel x float to s32 truncates between passes", 3, 0, IMG_F32, IMG_S32, 3, 3, 1,
     {0.5, 1.25, -2, 3, 0, 1, 2, 2.5, -1},
     {-1, -9, -8, -5, -9, -4, -2, -11, -9}, 0},
    {"sobel y float to s32", 0, 3, IMG_F32, IMG_S32, 3, 3, 1, {0.5, 1.25, -2, 3, 0, 1, 2, 2.5, -1},
     {5, 3, 8, 4, 4, 4, -1, 1, -4}, 0},
    {"sobel x s32 wraps before widening", 3, 0, IMG_S32, IMG_S64, 2, 2, 1,
     {1073741824, 0, 1073741824, 0},
     {0, 0, 0, 0}, 0},
    {"sobel x s64", 3, 0, IMG_S64, IMG_S64, 2, 2, 1, {1073741824, 0, 1073741824, 0},
     {-k2p32, -k2p32, -k2p32, -k2p32}, 0},
    // ((0.5 + 0.5) + 2^24) - 2^24 is 0 in float: sums keep their order.
    {"sobel x float sum order", 3, 0, IMG_F32, IMG_F32, 3, 2, 1, {-k2p24, 0, 0.5, 0, k2p24, 0},
     {3 * k2p24, 3 * k2p24, 0, 0, -3 * k2p24, -3 * k2p24}, 0},
    {"sobel y float sum order", 0, 3, IMG_F32, IMG_F32, 2, 3, 1, {0, 0, 0, -k2p24, 0.5, k2p24},
     {-3 * k2p24, 0, 3 * k2p24, -3 * k2p24, 0, 3 * k2p24}, 0},
    // Gaussian derivatives.
    {"gauss 5 in x", 5, 0, IMG_U8, IMG_S32, 3, 6, 1, kStep3x6,
     rows_of(3, {0, 215, 470, 470, 215, 0}), 0},
    // The shift floors, so the mirrored image is not the negated result.
    {"gauss 5 in x mirrored", 5, 0, IMG_U8, IMG_S32, 3, 6, 1, rows_of(3, {100, 100, 100, 0, 0, 0}),
     rows_of(3, {0, -220, -475, -475, -220, 0}), 0},
    {"gauss 5 in y", 0, 5, IMG_U8, IMG_S32, 3, 6, 1, kStep3x6,
     std::vector<double>(18, 0.0), 0},
    {"gauss 7 reads replicated edges", 7, 0, IMG_U8, IMG_S32, 3, 6, 1, kStep3x6,
     rows_of(3, {134, 334, 491, 491, 334, 134}), 0},
    {"gauss 7 with the smaller selector 5", 7, 5, IMG_U8, IMG_S32, 3, 6, 1, kStep3x6,
     rows_of(3, {134, 334, 491, 491, 334, 134}), 0},
    {"gauss 7 in y for (5, 7)", 5, 7, IMG_U8, IMG_S32, 3, 6, 1, kStep3x6,
     std::vector<double>(18, 0.0), 0},
    {"gauss 5 in double", 5, 0, IMG_U8, IMG_F64, 3, 6, 1, kStep3x6,
     rows_of(3, {0, 215.742, 470.883, 470.883, 215.742, 0}), 5e-4},
    {"gauss 7 in double", 7, 0, IMG_U8, IMG_F64, 3, 6, 1, kStep3x6,
     rows_of(3, {136.830, 335.874, 494.815, 494.815, 335.874, 136.830}), 5e-4},
    {"gauss 5 in float", 5, 0, IMG_U8, IMG_F32, 3, 6, 1, kStep3x6,
     rows_of(3, {0, 215.742, 470.883, 470.883, 215.742, 0}), 5e-4},
    {"gauss 4 is off centre", 4, 0, IMG_U8, IMG_S32, 2, 4, 1, std::vector<double>(8, 10.0),
     std::vector<double>(8, -13.0), 0},
    {"gauss 2 is off centre", 2, 0, IMG_U8, IMG_S32, 2, 4, 1, std::vector<double>(8, 10.0),
     std::vector<double>(8, -21.0), 0},
    {"gauss 4 in double", 4, 0, IMG_U8, IMG_F64, 2, 4, 1, std::vector<double>(8, 10.0),
     std::vector<double>(8, -10.5208), 5e-5},
    {"gauss 2 on the step", 2, 0, IMG_U8, IMG_S32, 3, 6, 1, kStep3x6,
     rows_of(3, {0, 0, 0, 0, -153, -153}), 0},
    // (3, 3) is size 3 of the Gaussian case (taps 258 516 258), not the Sobel.
    {"(3, 3) is no sobel", 3, 3, IMG_U8, IMG_S32, 3, 6, 1, kStep3x6,
     rows_of(3, {0, 0, 403, 403, 0, 0}), 0},
    {"size 1 is zero", 1, -2, IMG_U8, IMG_S32, 3, 6, 1, kStep3x6,
     std::vector<double>(18, 0.0), 0},
    {"size 1 other way is zero", -2, 1, IMG_U8, IMG_F64, 3, 6, 1, kStep3x6,
     std::vector<double>(18, 0.0), 0},
    {"gauss 8-bit output is zero", 5, 0, IMG_U8, IMG_U8, 3, 6, 1, kStep3x6,
     std::vector<double>(18, 0.0), 0},
    // 64-bit taps are the double taps truncated: size 3 gives -1 0 1 and 1 2 1.
    {"gauss 3 in 64 bits", 3, 3, IMG_S64, IMG_S64, 3, 6, 1,
     rows_of(3, {0, 0, 0, 25600, 25600, 25600}),
     rows_of(3, {0, 0, 1, 1, 0, 0}), 0},
    // Images smaller than the kernel: neighbours clamp into the image.
    {"sobel x on one row", 3, 0, IMG_U8, IMG_S32, 1, 3, 1, {1, 2, 4},
     {4, 12, 8}, 0},
    {"sobel y on one row", 0, 3, IMG_U8, IMG_S32, 1, 3, 1, {1, 2, 4},
     {0, 0, 0}, 0},
    {"sobel y on one column", 0, 3, IMG_U8, IMG_S32, 3, 1, 1, {1, 2, 4},
     {4, 12, 8}, 0},
    {"sobel x on one pixel", 3, 0, IMG_U8, IMG_S32, 1, 1, 1, {9},
     {0}, 0},
    {"x on one column", 1, 0, IMG_U8, IMG_S32, 3, 1, 1, {1, 2, 4},
     {0, 0, 0}, 0},
    {"y on one row", 0, 1, IMG_U8, IMG_S32, 1, 3, 1, {1, 2, 4},
     {0, 0, 0}, 0},
    {"diagonal on one row", 1, 1, IMG_U8, IMG_S32, 1, 3, 1, {1, 2, 4},
     {2, 4, 0}, 0},
    {"diagonal on one column", 1, 1, IMG_U8, IMG_S32, 3, 1, 1, {1, 2, 4},
     {2, 4, 4}, 0},
    {"anti-diagonal on one column", 1, -1, IMG_U8, IMG_S32, 3, 1, 1, {1, 2, 4},
     {2, 4, 4}, 0},
    {"gauss on one pixel", 5, 0, IMG_U8, IMG_S32, 1, 1, 1, {9},
     {0}, 0},
};
// clang-format on

TEST(ImgDerivative, WorkedExamples) {
    // In "x 8-bit to s32", row 0 is 10 20 40 70. The inner columns take 40 - 10 = 30 and 70 - 20 =
    // 50, and the end columns double their one-sided difference: 2 × (20 - 10) = 20 and 2 × (70 -
    // 40) = 60. The Sobel cases clamp neighbours instead: for 10 10 50 50 the column sums are 40
    // 40 200 200, and column 1 gives 200 - 40 = 160.
    for (const Example& e : kExamples) {
        SCOPED_TRACE(e.name);
        Matrix a = make(e.rows, e.cols, e.in, e.channels, e.input);
        Matrix b = derive(a.get(), e.out, e.dx, e.dy);
        ASSERT_NE(b, nullptr);
        // Only the element bits are checked here. The channel count used for reading comes from
        // the example.
        ASSERT_EQ(b->type & IMG_ELEM_MASK, e.out);
        const std::vector<double> got = contents(b.get(), e.channels);
        ASSERT_EQ(got.size(), e.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // A tolerance of 0 marks results that must come out bit-exact, integer and float
            // alike.
            if (e.tolerance == 0) {
                EXPECT_EQ(got[i], e.expected[i]) << "element " << i;
            } else {
                EXPECT_NEAR(got[i], e.expected[i], e.tolerance) << "element " << i;
            }
        }
    }
}

// Selector pairs with neither value positive give an all-zero result in every output element type.
// Other negative selectors, such as (-1, -1), choose the diagonal kernels instead.
TEST(ImgDerivative, ZeroSizeGivesZerosInEveryOutputType) {
    const int pairs[][2] = {{0, 0}, {-3, 0}, {0, -1}, {-5, -4}};
    const img_type outs[] = {IMG_U8, IMG_S32, IMG_F32, IMG_S64, IMG_F64};
    Matrix a = make(3, 6, IMG_U8, 1, kStep3x6);
    for (const auto& d : pairs)
        for (img_type out : outs) {
            Matrix b = derive(a.get(), out, d[0], d[1]);
            for (double v : contents(b.get(), 1))
                EXPECT_EQ(v, 0.0) << d[0] << "," << d[1] << " type " << std::hex << out;
        }
}

TEST(ImgDerivative, GaussianTapsMatchTheTable) {
    // 256 × D rounded half away from zero, 256 × S + 0.5 truncated.
    const struct {
        int size;
        std::vector<int> d, s;
    } table[] = {
        {2, {-54, 0}, {54, 1726}},
        {3, {-258, 0, 258}, {258, 516, 258}},
        {4, {-65, -258, 0, 258}, {32, 258, 516, 258}},
        {5, {-169, -200, 0, 200, 169}, {85, 200, 267, 200, 85}},
        {6, {-60, -169, -200, 0, 200, 169}, {20, 85, 200, 267, 200, 85}},
        {7, {-124, -181, -144, 0, 144, 181, 124}, {41, 90, 144, 169, 144, 90, 41}},
    };
    // Each tap from gauss_taps is scaled by 256 and rounded as described above, then matched
    // against the integer row.
    for (const auto& row : table) {
        std::vector<double> d(size_t(row.size)), s(size_t(row.size));
        img_deriv::gauss_taps(row.size, d.data(), s.data());
        for (int i = 0; i < row.size; ++i) {
            EXPECT_EQ(int(std::round(d[size_t(i)] * 256)), row.d[size_t(i)])
                << row.size << " d" << i;
            EXPECT_EQ(int(s[size_t(i)] * 256 + 0.5), row.s[size_t(i)]) << row.size << " s" << i;
        }
    }
    // Size 5 is checked again unscaled, to within 1e-6.
    std::vector<double> d(5), s(5);
    img_deriv::gauss_taps(5, d.data(), s.data());
    const double d5[] = {-0.660789, -0.781464, 0, 0.781464, 0.660789};
    const double s5[] = {0.330394, 0.781464, 1.041200, 0.781464, 0.330394};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(d[i], d5[i], 1e-6);
        EXPECT_NEAR(s[i], s5[i], 1e-6);
    }
}

// The result has the input's rows, columns and channel count. Its element type is the element bits
// of the type argument, or S32 when those bits name no known type, and IMG_DENSE is set.
TEST(ImgDerivative, OutputTypeFollowsTheTypeArgument) {
    const struct {
        const char* name;
        img_type input, type, expected;
    } cases[] = {
        {"default is s32 with the input's channels", IMG_U8 | 3, 0, IMG_S32 | 3 | IMG_DENSE},
        {"default for double input is still s32", IMG_F64 | 1, 0, IMG_S32 | 1 | IMG_DENSE},
        {"only the element bits of type count", IMG_U8 | 1, IMG_F64 | 7, IMG_F64 | 1 | IMG_DENSE},
        // A word with no element type would make a matrix without element
        // size; it is taken as the default.
        {"channel count alone is the default", IMG_U8 | 2, 7, IMG_S32 | 2 | IMG_DENSE},
        {"unknown element type is the default", IMG_U8 | 1, 0x3000, IMG_S32 | 1 | IMG_DENSE},
        {"no channels", IMG_U8, IMG_F32, IMG_F32 | IMG_DENSE},
    };
    for (const auto& c : cases) {
        Matrix a(img_matrix_create(2, 3, c.input, nullptr));
        // Every byte of a's storage, padding included, is set to 1, so the derivative reads
        // defined data whatever the element type.
        std::memset(a->data, 1, size_t(a->rows) * size_t(a->step));
        Matrix b = derive(a.get(), c.type, 3, 0);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->type, c.expected) << c.name;
        EXPECT_EQ(b->rows, 2) << c.name;
        EXPECT_EQ(b->cols, 3) << c.name;
    }
}

TEST(ImgDerivative, ReusedOutputKeepsItsOwnElementType) {
    Matrix a = make(4, 4, IMG_U8, 1, rows_of(4, {10, 10, 50, 50}));
    img_matrix* given = img_matrix_create(4, 4, IMG_F32 | 1, nullptr);
    img_matrix* b = given;
    // An existing output with a type argument of 0 is reused in place and keeps its own F32
    // element type, so the Sobel x result 0 160 160 0 is stored as floats.
    img_derivative(a.get(), &b, 0, 3, 0);
    Matrix owner(b);
    EXPECT_EQ(b, given);
    EXPECT_EQ(contents(b, 1), rows_of(4, {0, 160, 160, 0}));
}

TEST(ImgDerivative, InputWithoutElementTypeIsReadAsBytes) {
    Matrix a = make(1, 3, IMG_U8, 1, {1, 2, 4});
    // With the element bits replaced by 0x3000, no known element type is left and the values are
    // read as bytes. The x derivative of 1 2 4 then gives 2 × (2 - 1) = 2, 4 - 1 = 3 and 2 × (4 -
    // 2) = 4.
    a->type = (a->type & ~IMG_ELEM_MASK) | 0x3000;
    Matrix b = derive(a.get(), 0, 1, 0);
    EXPECT_EQ(contents(b.get(), 1), (std::vector<double>{2, 3, 4}));
}

// One selector pair for check_tiny, with flags saying how far its result on a constant image can
// be checked.
struct TinyCase {
    int dx, dy;
    // The Gaussian case: its float sums of a constant need not cancel
    // exactly; its odd sizes do cancel exactly in integers.
    bool gauss, odd;
};

// Runs one case on a constant image of rows × cols × n in matrices allocated
// to their exact size (the sanitizers catch any access outside them). The
// output has one column of storage more than the image, so that every row
// ends in padding, which is filled beforehand and must come back untouched.
void check_tiny(const TinyCase& d, int rows, int cols, int n, img_type in, img_type out) {
    Matrix a(img_matrix_create(rows, cols, in | img_type(n), nullptr));
    for (size_t i = 0; i < elem_count(a.get(), n); ++i)
        put(a.get(), n, i, 7);
    // b is made one column wider and then narrowed, so each row keeps at least one element of
    // storage past the image, and nothing may be written there.
    Matrix b(img_matrix_create(rows, cols + 1, out | img_type(n), nullptr));
    // The whole storage of b, values and padding, starts as 0xa5 bytes.
    std::memset(b->data, 0xa5, size_t(b->rows) * size_t(b->step));
    b->cols = cols;
    img_matrix* given = b.get();
    // With type 0, b is reused and keeps its own element type, out.
    img_derivative(a.get(), &given, 0, d.dx, d.dy);

    // row_bytes is where the image ends in each row. With n of 0 it is 0, so the whole row of b
    // must come back as filled.
    const size_t row_bytes = size_t(cols) * size_t(n) * size_t(img_elem_size(out));
    for (int r = 0; r < rows; ++r) {
        const uint8_t* row = b->data + size_t(r) * size_t(b->step);
        for (size_t k = row_bytes; k < size_t(b->step); ++k)
            ASSERT_EQ(row[k], 0xa5) << "padding of row " << r;
    }
    // Values are checked only where a constant input must give exact zeros: the non-Gaussian
    // kernels, and odd Gaussian sizes when the output is not F64. Even sizes are off centre;
    // "gauss 4 is off centre" turns a constant 10 into -13.
    if (!d.gauss || (d.odd && out != IMG_F64)) {
        for (double v : contents(b.get(), n))
            ASSERT_EQ(v, 0.0);
    }
}

TEST(ImgDerivative, TinyImagesStayInsideTheirMatrices) {
    const TinyCase cases[] = {{1, 0, false, true},  {0, 1, false, true}, {1, 1, false, true},
                              {1, -1, false, true}, {3, 0, false, true}, {0, 3, false, true},
                              {5, 0, true, true},   {0, 4, true, false}, {9, 9, true, true}};
    // The shapes include a single row, a single column, and zero rows or columns.
    const int sizes[][2] = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {0, 3}, {3, 0}, {0, 0}, {2, 3}};
    const img_type ins[] = {IMG_U8, IMG_S32, IMG_F32, IMG_S64, IMG_F64};
    // The output types cover bytes, 32-bit integers and doubles.
    const img_type outs[] = {IMG_U8, IMG_S32, IMG_F64};
    // 9 selector pairs × 8 shapes × 3 channel counts × 5 input types × 3 output types make 3240
    // runs.
    for (const TinyCase& d : cases)
        for (const auto& sz : sizes)
            for (int n : {0, 1, 3})
                for (img_type in : ins)
                    for (img_type out : outs) {
                        SCOPED_TRACE(testing::Message()
                                     << "(" << d.dx << "," << d.dy << ") " << sz[0] << "x" << sz[1]
                                     << "x" << n << " in " << std::hex << in << " out " << out);
                        check_tiny(d, sz[0], sz[1], n, in, out);
                    }
}

// Kernel sizes and rows whose scratch does not fit the 64 KiB kept on the
// stack take it from the heap and give the same results.
TEST(ImgDerivative, LargeScratchComesFromTheHeap) {
    const int cols = 9000; // 72 000 bytes per double row
    std::vector<double> row(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c)
        row[size_t(c)] = (c * 37) % 101;
    Matrix a = make(2, cols, IMG_F64, 1, rows_of(2, row));
    Matrix sobel = derive(a.get(), IMG_F64, 3, 0);
    // The two rows are equal, so the clamped 1 2 1 column sums are four times each value, and
    // every inner column must be 4 × (right - left).
    for (int c = 1; c + 1 < cols; ++c)
        ASSERT_EQ(get(sobel.get(), 1, size_t(c)), 4 * (row[size_t(c) + 1] - row[size_t(c) - 1]))
            << c;

    // A kernel of 20 001 taps on 3 pixels: every tap past an edge reads it.
    Matrix small = make(1, 3, IMG_U8, 1, {5, 5, 5});
    // On a constant row the odd-sized Gaussian result cancels exactly in S32, so each output must
    // be 0.
    Matrix wide = derive(small.get(), IMG_S32, 20001, 0);
    for (double v : contents(wide.get(), 1))
        EXPECT_EQ(v, 0.0);
}

} // namespace
