// Moving a matrix's contents: the four directions and their combinations,
// vacated positions (zero in a new destination, kept in a supplied one),
// moving a matrix onto itself, conversion, and the calls that must not
// write.
#include "img_move.h"
#include "matrix_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace fixture;

// The offsets are added to a destination position to find its source. "up 1" means dst(r, c) takes
// src(r + 1, c), and negative values move content down or right. The INT_MIN case checks that a
// huge offset vacates everything.
const struct Offsets {
    const char* name;
    int rows, cols;
} kOffsets[] = {
    {"none", 0, 0},
    {"up 1", 1, 0},
    {"down 1", -1, 0},
    {"left 2", 0, 2},
    {"right 2", 0, -2},
    {"down 1, left 2", -1, 2},
    {"up 2, right 1", 2, -1},
    {"up 3, left 4", 3, 4},
    {"down 3, right 4", -3, -4},
    {"all rows", 4, 0},
    {"past the columns", 0, -9},
    {"INT_MIN", INT32_MIN, 0},
};

// dst (r, c) holds src (r + dr, c + dc) where that lies in src, else
// `vacated` (NaN: whatever before[] held).
void expect_moved(const img_matrix* src, const img_matrix* dst, Offsets o,
                  const std::vector<double>& before, const std::string& what) {
    const int ch = int(src->type & IMG_CHANNEL_MASK);
    for (int r = 0; r < dst->rows; r++)
        for (int c = 0; c < dst->cols; c++)
            for (int k = 0; k < ch; k++) {
                // The sums are taken in 64 bits so that r + INT32_MIN cannot wrap back into range.
                const int64_t sr = int64_t(r) + o.rows, sc = int64_t(c) + o.cols;
                // The default is the prior value at the same position, indexed row-major with
                // channels innermost.
                double want = before[size_t((r * dst->cols + c) * ch + k)];
                if (sr >= 0 && sr < src->rows && sc >= 0 && sc < src->cols) {
                    uint8_t b[8];
                    // The expected value passes through the destination type first, so any
                    // narrowing (for example a negative value into u8) matches what img_move
                    // stores. It is then widened to double. Eight bytes hold the largest element.
                    img_convert_elem(at(src, int(sr), int(sc), k), src->type, b, dst->type);
                    img_convert_elem(b, dst->type, &want, IMG_F64);
                }
                ASSERT_EQ(value(dst, r, c, k), want) << what << " at " << r << "," << c << "," << k;
            }
}

// Channel 0 holds 10r + c + 1 and channel 1 its negative, so (2, 3) holds 24 and -24. Every value
// is distinct and non-zero, so a wrong offset or a zeroed vacated cell shows.
Matrix source(img_type elem) {
    Matrix m = make(4, 5, elem | 2);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 5; c++)
            for (int k = 0; k < 2; k++)
                put(m.get(), r, c, k, (k ? -1 : 1) * (10 * r + c + 1));
    return m;
}

TEST(ImgMove, NewDestinationHasZeroWhereNothingMoved) {
    for (const Offsets& o : kOffsets)
        for (img_type to : {img_type(0), IMG_S64, IMG_U8}) {
            Matrix src = source(IMG_F32);
            img_matrix* dst = nullptr;
            img_move(src.get(), &dst, to, o.rows, o.cols);
            Matrix owned(dst);
            ASSERT_NE(dst, nullptr) << o.name;
            EXPECT_EQ(dst->type, (to ? to : IMG_F32) | 2 | IMG_DENSE) << o.name;
            expect_moved(src.get(), dst, o, std::vector<double>(40, 0), o.name);
            // The 8-bit rows carry padding, zeroed too.
            if (to == IMG_U8) {
                // Five columns of two u8 channels fill 10 bytes per row, and the bytes from 10 to
                // the end of the step must be zero.
                for (int r = 0; r < 4; r++)
                    for (int i = 10; i < dst->step; i++)
                        ASSERT_EQ(dst->data[r * dst->step + i], 0) << o.name;
            }
        }
}

TEST(ImgMove, SuppliedDestinationKeepsItsVacatedPositions) {
    for (const Offsets& o : kOffsets) {
        Matrix src = source(IMG_S32);
        std::vector<double> before(40);
        for (size_t i = 0; i < before.size(); i++)
            before[i] = 1000 + double(i);
        // The supplied destination holds 1000 + i, so any vacated position it keeps is told apart
        // from moved values and from zero. Moved values are compared through the matrix's own f64
        // type.
        Matrix held = make(4, 5, IMG_F64 | 2, before);
        img_matrix* dst = held.get();
        img_move(src.get(), &dst, IMG_U8, o.rows, o.cols);
        EXPECT_EQ(dst, held.get());
        expect_moved(src.get(), held.get(), o, before, o.name);
    }
}

TEST(ImgMove, OntoItselfInEveryDirection) {
    for (const Offsets& o : kOffsets)
        for (img_type elem : kElemTypes) {
            Matrix src = source(elem);
            // The identical second source is the reference, since src itself is overwritten.
            Matrix copy = source(elem);
            std::vector<double> before(40);
            // Index i maps to row i / 10, column (i / 2) % 5, channel i % 2, matching the (r × 5 +
            // c) × 2 + k layout: i = 13 is row 1, column 1, channel 1.
            for (int i = 0; i < 40; i++)
                before[size_t(i)] = value(src.get(), i / 10, (i / 2) % 5, i % 2);
            img_matrix* dst = src.get();
            img_move(src.get(), &dst, 0, o.rows, o.cols);
            EXPECT_EQ(dst, src.get());
            expect_moved(copy.get(), src.get(), o, before,
                         std::string(o.name) + " " + elem_name(elem));
        }
}

TEST(ImgMove, CallsThatMustNotWrite) {
    Matrix src = source(IMG_U8);
    // These header copies share the real matrices' data and differ only in their kind flag, so any
    // write through them would show in held.
    img_matrix not_dense = *src;
    not_dense.type = (src->type & ~IMG_DENSE) | IMG_SPARSE;
    Matrix held = make(4, 5, IMG_U8 | 2, std::vector<double>(40, 9));
    img_matrix held_not_dense = *held;
    held_not_dense.type = (held->type & ~IMG_DENSE) | IMG_PACKED_COLS;
    const struct {
        const char* name;
        const img_matrix* src;
        img_matrix* slot;
    } cases[] = {
        {"source not dense", &not_dense, nullptr},
        {"source not dense, slot held", &not_dense, held.get()},
        {"destination not dense", src.get(), &held_not_dense},
    };
    // Each call must leave the slot pointer as it was and channel 0 of all 20 positions of held at
    // 9.
    for (const auto& c : cases) {
        img_matrix* slot = c.slot;
        img_move(c.src, &slot, 0, 1, 1);
        EXPECT_EQ(slot, c.slot) << c.name;
        for (int i = 0; i < 20; i++)
            ASSERT_EQ(value(held.get(), i / 5, i % 5), 9) << c.name;
    }
}

} // namespace
