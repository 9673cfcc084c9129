// Bit shifts: the worked cases, every pair of element types against a
// model, the in-place form, untouched row padding, and the counts and
// matrices that make the call return without writing.
#include "img_shift_bits.h"
#include "matrix_fixture.h"

#include <gtest/gtest.h>

#include <math.h>
#include <random>

namespace {

using namespace fixture;

// to of 0 keeps the source's element type, which is why 8U 200 << 1 clamps at 255. in_int is read
// for integer sources and in for floating ones.
struct ShiftCase {
    const char* name;
    img_type from, to;
    int64_t in_int; // integer sources
    double in;      // floating sources
    int left, right;
    double want;
};

// The case runs on a one-element matrix with a new output. -12345 marks a call that produced no
// output.
double shift_one(const ShiftCase& c) {
    Matrix a = make(1, 1, c.from | 1);
    if (c.from == IMG_F32 || c.from == IMG_F64)
        put(a.get(), 0, 0, 0, c.in);
    else
        put_s64(a.get(), 0, 0, 0, c.in_int);
    img_matrix* out = nullptr;
    img_shift_bits(a.get(), &out, c.to, c.left, c.right);
    Matrix owned(out);
    return out ? value(out, 0, 0) : -12345;
}

// The cases show the steps. 8U and 32S shift left in 32 bits and 64S in 64 bits, and floating
// sources ignore the left count. The value is then converted, and the right shift is a floor
// division (-7 >> 1 is -4), applied only to integer outputs. For example, 255 << 24 is 0xFF000000
// in 32 bits, which widens to -16777216.
TEST(ImgShiftBits, WorkedCases) {
    const ShiftCase cases[] = {
        {"8U 200 << 1 clamps", IMG_U8, 0, 200, 0, 1, 0, 255},
        {"8U 200 >> 1", IMG_U8, 0, 200, 0, 0, 1, 100},
        {"32S -7 >> 1 rounds down", IMG_S32, 0, -7, 0, 0, 1, -4},
        {"32S 1 << 31 wraps", IMG_S32, 0, 1, 0, 31, 0, -2147483648.0},
        {"8U 255 << 24 into 64S: 32-bit shift, then widening", IMG_U8, IMG_S64, 255, 0, 24, 0,
         -16777216},
        {"32S 2^30 << 1 into 64S", IMG_S32, IMG_S64, 1073741824, 0, 1, 0, -2147483648.0},
        {"64S 2^40 into 32S", IMG_S64, IMG_S32, 1LL << 40, 0, 0, 0, 0},
        {"64S 2^40 into 8U", IMG_S64, IMG_U8, 1LL << 40, 0, 0, 0, 0},
        {"64S 2^32 + 7 into 32S", IMG_S64, IMG_S32, (1LL << 32) + 7, 0, 0, 0, 7},
        {"64S -1 << 63", IMG_S64, 0, -1, 0, 63, 0, -9223372036854775808.0},
        {"64S min >> 63", IMG_S64, 0, INT64_MIN, 0, 0, 63, -1},
        {"32F 5.9 >> 1 into 32S", IMG_F32, IMG_S32, 0, 5.9, 0, 1, 2},
        {"32F -5.9 >> 1 into 32S", IMG_F32, IMG_S32, 0, -5.9, 0, 1, -3},
        {"32F left count plays no part", IMG_F32, IMG_S32, 0, 5.9, 7, 0, 5},
        {"32S 3 << 2 into 32F", IMG_S32, IMG_F32, 3, 0, 2, 0, 12},
        {"32F into 32F unchanged whatever the counts", IMG_F32, 0, 0, 2.75, 5, 9, 2.75},
        {"NaN into 32S", IMG_F64, IMG_S32, 0, NAN, 0, 0, -2147483648.0},
        {"NaN into 32S, then >> 4", IMG_F64, IMG_S32, 0, NAN, 0, 4, -134217728},
        {"NaN into 8U", IMG_F32, IMG_U8, 0, NAN, 0, 0, 0},
        {"64F into 32F rounds", IMG_F64, IMG_F32, 0, 1e300, 0, 0, INFINITY},
        {"8U 7 into 64F", IMG_U8, IMG_F64, 7, 0, 3, 0, 56},
    };
    for (const ShiftCase& c : cases)
        EXPECT_EQ(shift_one(c), c.want) << c.name;
}

TEST(ImgShiftBits, NoShiftsAndTypeZeroCopy) {
    for (img_type elem : kElemTypes) {
        Matrix a = make(3, 5, elem | 2);
        // Seeding by the element type makes each type's bytes differ but repeat between runs.
        std::mt19937_64 rng(elem);
        for (int r = 0; r < 3; r++)
            for (int i = 0; i < a->cols * 2 * img_elem_size(elem); i++)
                a->data[r * a->step + i] = uint8_t(rng());
        img_matrix* out = nullptr;
        // With type 0 and both counts 0, every element must be copied bit for bit.
        img_shift_bits(a.get(), &out, 0, 0, 0);
        Matrix owned(out);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 5; c++)
                for (int k = 0; k < 2; k++)
                    ASSERT_EQ(bits(out, r, c, k), bits(a.get(), r, c, k)) << elem_name(elem);
    }
}

// The steps as stated, with the element conversion doing the conversion.
uint64_t model(const img_matrix* a, int r, int c, img_type from, img_type to, int left, int right) {
    uint8_t work[8];
    img_type work_type = from;
    if (from == IMG_U8 || from == IMG_S32) {
        // 8U and 32S values are exact in a double, so they round-trip through value().
        int32_t v = int32_t(int64_t(value(a, r, c)));
        // Shifting through uint32_t lets counts up to 31 wrap without signed overflow. The 64-bit
        // branch uses uint64_t for the same reason.
        v = int32_t(uint32_t(v) << left);
        memcpy(work, &v, 4);
        work_type = IMG_S32;
    } else if (from == IMG_S64) {
        int64_t v;
        memcpy(&v, at(a, r, c), 8);
        v = int64_t(uint64_t(v) << left);
        memcpy(work, &v, 8);
    } else {
        memcpy(work, at(a, r, c), size_t(img_elem_size(from)));
    }
    // out holds the output element's bytes zero-extended, which is the form bits() is compared
    // against.
    uint64_t out = 0;
    if (to == IMG_U8 || to == IMG_S32) {
        int32_t v;
        img_convert_elem(work, work_type, &v, IMG_S32);
        v = int32_t(floor(double(v) / ldexp(1.0, right)));
        if (to == IMG_U8) v = v < 0 ? 0 : v > 255 ? 255 : v;
        memcpy(&out, &v, to == IMG_U8 ? 1 : 4);
        if (to == IMG_U8) out &= 0xff;
    } else if (to == IMG_S64) {
        int64_t v;
        img_convert_elem(work, work_type, &v, IMG_S64);
        v = int64_t(floorl((long double)v / ldexpl(1.0L, right)));
        memcpy(&out, &v, 8);
    } else {
        img_convert_elem(work, work_type, &out, to);
    }
    return out;
}

// Every source type is paired with every output type over 4 x 6 random elements and eight random
// count pairs each.
TEST(ImgShiftBits, EveryPairAgreesWithTheStatedSteps) {
    std::mt19937_64 rng(216);
    for (img_type from : kElemTypes)
        for (img_type to : kElemTypes) {
            Matrix a = make(4, 6, from | 1);
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 6; c++) {
                    if (from == IMG_F32 || from == IMG_F64)
                        put(a.get(), r, c, 0, double(int64_t(rng() % 4000001) - 2000000) / 3.5);
                    else
                        put_s64(a.get(), r, c, 0, int64_t(rng()) >> (rng() % 60));
                }
            // The left count stays below 64 for 64S sources and below 32 otherwise. The right
            // count stays below 64 for 64S outputs and below 32 otherwise.
            const int lw = from == IMG_S64 ? 64 : 32, rw = to == IMG_S64 ? 64 : 32;
            for (int trial = 0; trial < 8; trial++) {
                const int left = int(rng() % uint64_t(lw)), right = int(rng() % uint64_t(rw));
                img_matrix* out = nullptr;
                img_shift_bits(a.get(), &out, to, left, right);
                Matrix owned(out);
                for (int r = 0; r < 4; r++)
                    for (int c = 0; c < 6; c++)
                        ASSERT_EQ(bits(out, r, c), model(a.get(), r, c, from, to, left, right))
                            << elem_name(from) << " -> " << elem_name(to) << " << " << left
                            << " >> " << right << " at " << r << "," << c;
            }
        }
}

// In place, the IMG_F64 request is ignored and the matrix stays 8U. Left 1 gives 100 -> 200, while
// 200 and 255 both clamp to 255.
TEST(ImgShiftBits, InPlaceKeepsTheTypeAndThePadding) {
    Matrix a = make(2, 3, IMG_U8 | 1, {1, 2, 3, 100, 200, 255});
    img_matrix* out = a.get();
    img_shift_bits(a.get(), &out, IMG_F64, 1, 0);
    EXPECT_EQ(out, a.get());
    EXPECT_EQ(a->type, IMG_U8 | 1 | IMG_DENSE);
    const int want[6] = {2, 4, 6, 200, 255, 255};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(value(a.get(), i / 3, i % 3), want[i]) << i;
    // The byte after each row's three elements must still read 0xAB after the call.
    EXPECT_EQ(a->data[3], 0xAB) << "row padding untouched";
    EXPECT_EQ(a->data[a->step + 3], 0xAB);
}

// The counts are checked against the output's actual type. When held is supplied, its 64S type
// decides the right-count range, whatever type is requested. Left must be 0..31 on 8U or 32S
// sources and 0..63 on 64S, and right must be 0..31 into 8U or 32S and 0..63 into 64S.
TEST(ImgShiftBits, CallsThatMustNotWrite) {
    Matrix s32 = make(1, 2, IMG_S32 | 1, {5, 6});
    Matrix f64 = make(1, 2, IMG_F64 | 1, {5, 6});
    Matrix held = make(1, 2, IMG_S64 | 1, {9, 9});
    // The header copies share the storage of s32 and held, and only the dense flag is swapped.
    img_matrix not_dense = *s32;
    not_dense.type = (s32->type & ~IMG_DENSE) | IMG_SPARSE;
    img_matrix held_not_dense = *held;
    held_not_dense.type = (held->type & ~IMG_DENSE) | IMG_SPARSE;
    const struct {
        const char* name;
        const img_matrix* a;
        img_matrix* slot;
        img_type type;
        int left, right;
    } cases[] = {
        {"source not dense", &not_dense, nullptr, 0, 0, 0},
        {"output not dense", s32.get(), &held_not_dense, 0, 0, 0},
        {"left -1 on 32S", s32.get(), nullptr, IMG_F32, -1, 0},
        {"left 32 on 32S", s32.get(), nullptr, IMG_F32, 32, 0},
        {"right 32 into 32S", f64.get(), nullptr, IMG_S32, 0, 32},
        {"right 32 into 8U", s32.get(), nullptr, IMG_U8, 0, 32},
        {"right 64 into the 64S held", s32.get(), held.get(), IMG_F32, 0, 64},
        {"right -3 into the 64S held", f64.get(), held.get(), 0, 0, -3},
        {"left 64 on 64S into the held", held.get(), held.get(), 0, 64, 0},
    };
    for (const auto& c : cases) {
        img_matrix* slot = c.slot;
        img_shift_bits(c.a, &slot, c.type, c.left, c.right);
        EXPECT_EQ(slot, c.slot) << c.name;
        // held's second element must still be 9 after every case.
        EXPECT_EQ(value(held.get(), 0, 1), 9) << c.name;
    }
    // Counts that play no part are ignored: a floating source with any left
    // count, a floating output with any right count.
    img_matrix* out = nullptr;
    // A floating source ignores the left count and a floating output ignores the right count, so 6
    // is simply converted.
    img_shift_bits(f64.get(), &out, IMG_F32, 99, -99);
    Matrix owned(out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(value(out, 0, 1), 6);
    img_matrix* held_slot = held.get();
    // The F64 source ignores left -1, but the 64S held output applies right 1, so 6 becomes 3.
    img_shift_bits(f64.get(), &held_slot, 0, -1, 1);
    EXPECT_EQ(value(held.get(), 0, 1), 3);
}

} // namespace
