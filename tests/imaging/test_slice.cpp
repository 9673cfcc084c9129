// Slicing a window out of a matrix: windows inside, across and outside the
// source, what is cleared and what is kept, conversion, and the calls that
// must not write.
#include "img_slice.h"
#include "matrix_fixture.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

using namespace fixture;

// A 10 x 10 source of two channels whose elements are all distinct.
Matrix source(img_type elem) {
    // Channel 0 holds 10r + c + 1 and channel 1 its negative, so every element is distinct.
    Matrix m = make(10, 10, elem | 2);
    for (int r = 0; r < 10; r++)
        for (int c = 0; c < 10; c++)
            for (int k = 0; k < 2; k++)
                put(m.get(), r, c, k, (k ? -1 : 1) * (10 * r + c + 1));
    return m;
}

// row and col place the window's top-left corner in the source and may be negative. rows and cols
// give its size.
struct Window {
    int row, col, rows, cols;
};

// Destination (r, c) holds the source element under the window, or (when
// outside the source) 0 if the window reaches outside, else `kept`.
void expect_window(const img_matrix* src, const img_matrix* dst, Window w, double kept,
                   const std::string& what) {
    // When the window lies wholly inside the source, destination cells outside the window keep
    // their value. Otherwise the whole destination is cleared before the window is copied.
    const bool inside =
        w.row >= 0 && w.col >= 0 && w.row + w.rows <= src->rows && w.col + w.cols <= src->cols;
    for (int r = 0; r < dst->rows; r++)
        for (int c = 0; c < dst->cols; c++)
            for (int k = 0; k < 2; k++) {
                const int sr = w.row + r, sc = w.col + c;
                double want = inside ? kept : 0;
                // A cell takes a source value only if it is inside the window and its source
                // position exists. For window {8, 8, 4, 4}, that is just the 2 x 2 block at source
                // rows and columns 8..9.
                if (r < w.rows && c < w.cols && sr >= 0 && sr < src->rows && sc >= 0 &&
                    sc < src->cols) {
                    uint8_t b[8];
                    // The value goes through the destination type before F64, so the expected
                    // value carries the same clamping and rounding as the slice.
                    img_convert_elem(at(src, sr, sc, k), src->type, b, dst->type);
                    img_convert_elem(b, dst->type, &want, IMG_F64);
                }
                ASSERT_EQ(value(dst, r, c, k), want) << what << " at " << r << "," << c << "," << k;
            }
}

const struct WindowCase {
    const char* name;
    Window w;
} kWindows[] = {
    {"inside", {2, 3, 4, 5}},
    {"whole source", {0, 0, 10, 10}},
    {"past right and bottom", {8, 8, 4, 4}},
    {"above and left", {-1, -2, 4, 5}},
    {"larger than the source on all sides", {-2, -3, 14, 16}},
    {"below the source", {10, 0, 3, 3}},
    {"above the source", {-3, 2, 3, 3}},
    {"right of the source", {0, 12, 2, 2}},
    {"no rows", {1, 1, 0, 5}},
    {"no columns", {1, 1, 5, 0}},
};

// Each source type is tried with requests 0, IMG_U8 and IMG_F64 on every window. A new destination
// takes the window's size and the requested type (or the source's), with two channels.
TEST(ImgSlice, NewDestinationHoldsTheWindow) {
    for (img_type from : kElemTypes)
        for (img_type to : {img_type(0), IMG_U8, IMG_F64})
            for (const WindowCase& c : kWindows) {
                Matrix src = source(from);
                img_matrix* dst = nullptr;
                img_slice(src.get(), &dst, to, c.w.row, c.w.col, c.w.rows, c.w.cols);
                Matrix owned(dst);
                const std::string what =
                    std::string(c.name) + " " + elem_name(from) + "->" + elem_name(to ? to : from);
                ASSERT_NE(dst, nullptr) << what;
                EXPECT_EQ(dst->type, (to ? to : from) | 2 | IMG_DENSE) << what;
                EXPECT_EQ(dst->rows, c.w.rows);
                EXPECT_EQ(dst->cols, c.w.cols);
                // A new destination has nothing to keep, so cells outside the source must be 0.
                expect_window(src.get(), dst, c.w, 0, what);
            }
}

TEST(ImgSlice, SuppliedDestinationIsClearedOnlyWhenTheWindowLeavesTheSource) {
    for (const WindowCase& c : kWindows) {
        Matrix src = source(IMG_S32);
        // At 16 x 18, held is large enough for the largest window (14 x 16). It is prefilled with
        // 42 so kept and cleared cells can be told apart.
        Matrix held = make(16, 18, IMG_F32 | 2, std::vector<double>(16 * 18 * 2, 42));
        img_matrix* dst = held.get();
        // The IMG_U8 request is ignored for a supplied destination, which stays F32.
        img_slice(src.get(), &dst, IMG_U8, c.w.row, c.w.col, c.w.rows, c.w.cols);
        EXPECT_EQ(dst, held.get()) << c.name;
        EXPECT_EQ(held->type & IMG_ELEM_MASK, IMG_F32) << "keeps its own type";
        expect_window(src.get(), held.get(), c.w, 42, c.name);
    }
}

// NaN, -0.0, a denormal and infinity are compared by bits, because an equality test on doubles
// would fail for NaN and would not tell -0.0 from 0.
TEST(ImgSlice, TypeZeroCopiesBitForBit) {
    Matrix src = make(3, 3, IMG_F64 | 1, {NAN, -0.0, 1e-310, INFINITY, 1, 2, 3, 4, 5});
    img_matrix* dst = nullptr;
    img_slice(src.get(), &dst, 0, 0, 0, 3, 3);
    Matrix owned(dst);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(bits(dst, i / 3, i % 3), bits(src.get(), i / 3, i % 3)) << i;
}

// -3.7 clamps to 0, 300 clamps to 255 and NaN gives 0.
TEST(ImgSlice, IntoEightBits) {
    Matrix src = make(1, 3, IMG_F64 | 1, {-3.7, 300, NAN});
    img_matrix* dst = nullptr;
    img_slice(src.get(), &dst, IMG_U8, 0, 0, 1, 3);
    Matrix owned(dst);
    EXPECT_EQ(value(dst, 0, 0), 0);
    EXPECT_EQ(value(dst, 0, 1), 255);
    EXPECT_EQ(value(dst, 0, 2), 0);
}

TEST(ImgSlice, CallsThatMustNotWrite) {
    Matrix src = source(IMG_U8);
    img_matrix not_dense = *src;
    // This header shares src's storage but carries IMG_PACKED_ROWS in place of the dense flag.
    not_dense.type = (src->type & ~IMG_DENSE) | IMG_PACKED_ROWS;
    Matrix held = make(4, 4, IMG_U8 | 2, std::vector<double>(32, 9));
    img_matrix held_not_dense = *held;
    held_not_dense.type = (held->type & ~IMG_DENSE) | IMG_SPARSE;
    img_matrix view = *src; // the source's storage under another header

    const struct {
        const char* name;
        const img_matrix* src;
        img_matrix* slot;
        Window w;
    } cases[] = {
        {"source not dense", &not_dense, nullptr, {0, 0, 2, 2}},
        {"source not dense, slot held", &not_dense, held.get(), {-1, 0, 2, 2}},
        {"destination not dense", src.get(), &held_not_dense, {-1, 0, 2, 2}},
        {"negative row count", src.get(), nullptr, {0, 0, -1, 2}},
        {"negative column count", src.get(), nullptr, {0, 0, 2, -3}},
        // Slicing into the source itself would clear it before reading.
        {"destination is the source", src.get(), src.get(), {-1, -1, 3, 3}},
        {"destination shares the source's storage", src.get(), &view, {-1, -1, 3, 3}},
    };
    // Each call must leave the slot unchanged, held's 9s intact and the source's values intact.
    for (const auto& c : cases) {
        img_matrix* slot = c.slot;
        img_slice(c.src, &slot, 0, c.w.row, c.w.col, c.w.rows, c.w.cols);
        EXPECT_EQ(slot, c.slot) << c.name;
        for (int i = 0; i < 16; i++)
            ASSERT_EQ(value(held.get(), i / 4, i % 4), 9) << c.name;
        // For channel 0, element (i / 10, i % 10) was set to 10r + c + 1, which is i + 1.
        for (int i = 0; i < 100; i++)
            ASSERT_EQ(value(src.get(), i / 10, i % 10), i + 1) << c.name;
    }
}

} // namespace
