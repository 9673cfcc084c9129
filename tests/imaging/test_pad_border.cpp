// Border padding: placement inside a zero border, row padding zeroed, the
// element conversion on the way, and the calls that must not write.
#include "img_pad_border.h"
#include "matrix_fixture.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

using namespace fixture;

// Every byte of out: a's converted elements at their padded place, zero
// everywhere else, row padding included.
void expect_padded(const img_matrix* a, const img_matrix* out, img_border b, const char* what) {
    ASSERT_EQ(out->rows, a->rows + b.top + b.bottom) << what;
    ASSERT_EQ(out->cols, a->cols + b.left + b.right) << what;
    // The channel count is taken from the source because the output keeps the source's channels.
    // Only the element size comes from the output type.
    const int ch = int(a->type & IMG_CHANNEL_MASK), e = img_elem_size(out->type);
    for (int r = 0; r < out->rows; r++) {
        // Each expected row is a full out->step bytes of zero, so any padding after the last
        // element must also read zero in out.
        std::vector<uint8_t> want(size_t(out->step), 0);
        // sr maps the output row back to a source row. Rows in the top or bottom margin fall
        // outside 0..rows-1 and stay all zero.
        const int sr = r - b.top;
        if (sr >= 0 && sr < a->rows)
            for (int c = 0; c < a->cols; c++)
                for (int k = 0; k < ch; k++)
                    img_convert_elem(at(a, sr, c, k), a->type,
                                     &want[size_t(((c + b.left) * ch + k) * e)], out->type);
        // The whole row is compared, padding included. The row offset is computed in 64 bits so r
        // * step cannot overflow int.
        ASSERT_EQ(memcmp(out->data + int64_t(r) * out->step, want.data(), want.size()), 0)
            << what << ": row " << r;
    }
}

// Each case is padded into a new output and compared byte for byte with the expected layout. The
// cases cover empty sources, several channel counts and both narrowing and widening conversions.
TEST(ImgPadBorder, PlacesTheSourceInsideAZeroBorder) {
    // format is the source type with its channel count. type is the requested output type, and 0
    // means the source's element type is kept.
    const struct {
        const char* name;
        int rows, cols;
        img_type format;
        img_border border;
        img_type type;
    } cases[] = {
        {"margins (1, 2, 3, 4) on 2 x 2 8U", 2, 2, IMG_U8 | 1, {1, 2, 3, 4}, 0},
        {"no margins: a copy, padding zeroed", 3, 5, IMG_U8 | 1, {0, 0, 0, 0}, 0},
        {"no source rows", 0, 4, IMG_S32 | 1, {1, 2, 1, 3}, 0},
        {"no source columns", 2, 0, IMG_U8 | 3, {2, 1, 1, 0}, 0},
        {"three channels of 32F", 2, 3, IMG_F32 | 3, {2, 1, 0, 2}, 0},
        {"8U into 64F", 3, 3, IMG_U8 | 2, {1, 1, 1, 1}, IMG_F64},
        {"64S into 8U, odd width", 2, 3, IMG_S64 | 1, {0, 1, 2, 0}, IMG_U8},
        {"type's channel bits ignored", 2, 2, IMG_S32 | 2, {1, 0, 0, 1}, IMG_F32 | 7},
    };
    for (const auto& c : cases) {
        Matrix a = make(c.rows, c.cols, c.format);
        // Every element gets a distinct value that starts at -19.5, so negative and fractional
        // values reach the conversion.
        for (int r = 0; r < c.rows; r++)
            for (int col = 0; col < c.cols; col++)
                for (int k = 0; k < int(c.format & IMG_CHANNEL_MASK); k++)
                    put(a.get(), r, col, k, 1 + r * 37 + col * 5 + k - 20.5);
        // A null slot makes the call allocate the output.
        img_matrix* out = nullptr;
        img_pad_border(a.get(), &out, c.type, c.border);
        Matrix owned(out);
        ASSERT_NE(out, nullptr) << c.name;
        // The expected element is the requested one when type is non-zero, else the source's. The
        // last case asks for IMG_F32 | 7 on a two-channel source and still expects two channels.
        const img_type elem = c.type ? c.type & IMG_ELEM_MASK : c.format & IMG_ELEM_MASK;
        // The output type is that element plus the source's channels plus IMG_DENSE.
        EXPECT_EQ(out->type, elem | (c.format & IMG_CHANNEL_MASK) | IMG_DENSE) << c.name;
        expect_padded(a.get(), out, c.border, c.name);
    }
}

// With left 1, top 2, right 3 and bottom 4, a 2 x 2 source becomes 2 + 2 + 4 = 8 rows by 2 + 1 + 3
// = 6 columns.
TEST(ImgPadBorder, MarginsOneTwoThreeFourSpelledOut) {
    Matrix a = make(2, 2, IMG_U8 | 1, {1, 2, 3, 4});
    img_matrix* out = nullptr;
    img_pad_border(a.get(), &out, 0, img_border{1, 2, 3, 4});
    Matrix owned(out);
    ASSERT_EQ(out->rows, 8);
    ASSERT_EQ(out->cols, 6);
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 6; c++) {
            // The source sits at rows 2..3 (after the top margin of 2) and columns 1..2 (after the
            // left margin of 1).
            const bool inside = r >= 2 && r <= 3 && c >= 1 && c <= 2;
            // The source is row-major {1, 2, 3, 4}. Output (3, 2), for example, is source (1, 1) =
            // 1 + 2 + 1 = 4.
            EXPECT_EQ(value(out, r, c), inside ? 1 + (r - 2) * 2 + (c - 1) : 0) << r << "," << c;
        }
}

// The cases show the conversion rules. 64S values keep their low 32 bits first, so 2^32 + 7 gives
// 7 and 2^31 gives INT32_MIN, which then clamps to 0 in 8U. Floats truncate toward zero. NaN and
// 3e9 give INT32_MIN in 32S and 0 in 8U. Wide integers round to the nearest float.
TEST(ImgPadBorder, ElementConversion) {
    const struct {
        const char* name;
        img_type from, to;
        double in;
        // 64S inputs are kept as integers because a double cannot hold 2^53 + 1 exactly.
        int64_t in_s64; // used when from is 64S
        double out;
    } cases[] = {
        {"32S -5 to 8U", IMG_S32, IMG_U8, -5, 0, 0},
        {"32S 300 to 8U", IMG_S32, IMG_U8, 300, 0, 255},
        {"64S 2^32 + 7 to 8U", IMG_S64, IMG_U8, 0, (1LL << 32) + 7, 7},
        {"64S 2^32 + 7 to 32S", IMG_S64, IMG_S32, 0, (1LL << 32) + 7, 7},
        {"64S 2^31 to 32S", IMG_S64, IMG_S32, 0, 1LL << 31, -2147483648.0},
        {"64S 2^31 to 8U", IMG_S64, IMG_U8, 0, 1LL << 31, 0},
        {"32F -1.7 to 32S", IMG_F32, IMG_S32, -1.7, 0, -1},
        {"32F 2.9 to 8U", IMG_F32, IMG_U8, 2.9, 0, 2},
        {"32F 256 to 8U", IMG_F32, IMG_U8, 256, 0, 255},
        {"NaN to 32S", IMG_F32, IMG_S32, NAN, 0, -2147483648.0},
        {"NaN to 8U", IMG_F64, IMG_U8, NAN, 0, 0},
        {"64F 3e9 to 32S", IMG_F64, IMG_S32, 3.0e9, 0, -2147483648.0},
        {"64F 3e9 to 8U", IMG_F64, IMG_U8, 3.0e9, 0, 0},
        {"32S 2^24 + 1 to 32F", IMG_S32, IMG_F32, 16777217, 0, 16777216},
        {"64S 2^53 + 1 to 64F", IMG_S64, IMG_F64, 0, (1LL << 53) + 1, 9007199254740992.0},
        {"64F 1e300 to 32F", IMG_F64, IMG_F32, 1e300, 0, INFINITY},
        {"8U 255 to 64S", IMG_U8, IMG_S64, 255, 0, 255},
        {"32S -1 to 64S", IMG_S32, IMG_S64, -1, 0, -1},
    };
    for (const auto& c : cases) {
        Matrix a = make(1, 1, c.from | 1);
        if (c.from == IMG_S64)
            put_s64(a.get(), 0, 0, 0, c.in_s64);
        else
            put(a.get(), 0, 0, 0, c.in);
        img_matrix* out = nullptr;
        // A one-element border on every side puts the single source element at (1, 1) of a 3 x 3
        // output.
        img_pad_border(a.get(), &out, c.to, img_border{1, 1, 1, 1});
        Matrix owned(out);
        EXPECT_EQ(value(out, 1, 1), c.out) << c.name;
        // Two opposite corners of the border are checked to be zero.
        EXPECT_EQ(value(out, 0, 0) + value(out, 2, 2), 0) << c.name;
    }
}

// The supplied 32S output is already 4 x 5, which matches left 2, top 1, right 1, bottom 1 around
// a 2 x 2 source. The IMG_U8 request is ignored and the output stays 32S.
TEST(ImgPadBorder, SuppliedOutputIsClearedInFullAndKeepsItsType) {
    Matrix a = make(2, 2, IMG_F64 | 1, {1.5, -2.5, 300, 7});
    // Every element is prefilled with 99, so any byte the call fails to clear would show.
    Matrix out = make(4, 5, IMG_S32 | 1, std::vector<double>(20, 99));
    img_matrix* slot = out.get();
    img_pad_border(a.get(), &slot, IMG_U8, img_border{2, 1, 1, 1});
    // The pointer is unchanged, so the call wrote into the given matrix rather than replacing it.
    EXPECT_EQ(slot, out.get());
    expect_padded(a.get(), out.get(), img_border{2, 1, 1, 1}, "into 32S");
    // Output (1, 2) is source (0, 0), and 1.5 truncates to 1 in 32S. Output (1, 3) holds -2.5,
    // which truncates to -2.
    EXPECT_EQ(value(out.get(), 1, 2), 1);
    EXPECT_EQ(value(out.get(), 1, 3), -2);
}

TEST(ImgPadBorder, CallsThatMustNotWrite) {
    Matrix a = make(2, 2, IMG_U8 | 1, {1, 2, 3, 4});
    Matrix held = make(3, 3, IMG_U8 | 1, std::vector<double>(9, 5));
    // This header copy shares a's storage. Only its dense flag is swapped for the sparse one.
    img_matrix sparse_kind = *a;
    sparse_kind.type = (a->type & ~IMG_DENSE) | IMG_SPARSE;
    const struct {
        const char* name;
        const img_matrix* src;
        bool supply;
        // The last three borders overflow rows, overflow columns, or give each dimension a fitting
        // size but about 4098 x 1048578 elements in total.
        img_border border;
    } cases[] = {
        {"source not dense", &sparse_kind, false, {1, 1, 1, 1}},
        {"source not dense, output supplied", &sparse_kind, true, {0, 0, 1, 0}},
        {"negative left", a.get(), false, {-1, 0, 0, 0}},
        {"negative bottom, output supplied", a.get(), true, {0, 1, 0, -1}},
        {"rows past 32 bits", a.get(), false, {0, INT32_MAX, 0, 1}},
        {"columns past 32 bits", a.get(), false, {INT32_MAX, 0, INT32_MAX, 0}},
        {"output too large to make", a.get(), false, {0, 0, 1 << 20, 1 << 12}},
    };
    for (const auto& c : cases) {
        // The slot is either held or null. Afterwards it must be the same, so nothing was
        // allocated or swapped in.
        img_matrix* slot = c.supply ? held.get() : nullptr;
        img_pad_border(c.src, &slot, 0, c.border);
        EXPECT_EQ(slot, c.supply ? held.get() : nullptr) << c.name;
        // held's 5s are checked after every case, including cases that never pass held.
        for (int i = 0; i < 9; i++)
            ASSERT_EQ(value(held.get(), i / 3, i % 3), 5) << c.name;
    }
    // A supplied output that is not dense is not written through.
    uint8_t storage[64];
    memset(storage, 7, sizeof storage);
    // The data starts at byte 16 of storage, and every byte from there to the end must still read
    // 7.
    img_matrix not_dense{IMG_U8 | 1 | IMG_SPARSE, 4, 4, 4, storage + 16};
    img_matrix* slot = &not_dense;
    img_pad_border(a.get(), &slot, 0, img_border{1, 1, 1, 1});
    EXPECT_EQ(slot, &not_dense);
    for (int i = 16; i < 64; i++)
        ASSERT_EQ(storage[i], 7) << i;
}

} // namespace
