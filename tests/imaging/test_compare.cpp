// Matrix comparison within a tolerance, the NaN scan and region views,
// including regions of regions, whose rows are not packed.
#include "img_compare.h"
#include "matrix_fixture.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

using namespace fixture;

// One row of the tolerance table. Two matrices differ only in one value, a against b, stored in
// format, and want is the result img_matrix_compare must give: 0 for equal, -1 for different.
struct CompareCase {
    const char* name;
    img_type format;
    double a, b;
    int want;
};

// Each case sits at the edge of its element type's tolerance, so one case passes and its neighbour
// fails. 8-bit values 10 and 11 are equal, but 12 and 10 are not. The 32-bit extremes differ by
// 2^32 - 1, which must not shrink to a small difference. A NaN on either side matches.
TEST(ImgCompare, ToleranceByElementType) {
    const CompareCase cases[] = {
        {"8U differ by 1", IMG_U8 | 1, 10, 11, 0},
        {"8U differ by 2", IMG_U8 | 1, 12, 10, -1},
        {"32S extremes do not wrap", IMG_S32 | 1, -2147483648.0, 2147483647.0, -1},
        {"32S differ by 1", IMG_S32 | 1, -5, -4, 0},
        {"64F 0 and 0.0001", IMG_F64 | 1, 0.0, 0.0001, -1},
        {"64F 0 and 0.00009", IMG_F64 | 1, 0.0, 0.00009, 0},
        {"32F 1 and 1.00005", IMG_F32 | 1, 1.0, 1.00005, 0},
        {"32F 1 and 1.0002", IMG_F32 | 1, 1.0, 1.0002, -1},
        {"NaN in a matches", IMG_F32 | 1, NAN, 5.0, 0},
        {"NaN in b matches", IMG_F64 | 1, 5.0, NAN, 0},
        {"infinities of one sign", IMG_F64 | 1, INFINITY, INFINITY, 0},
        {"infinity and a finite value", IMG_F32 | 1, INFINITY, 1e30, -1},
    };
    for (const CompareCase& c : cases) {
        // Only the last value, row 1 column 2, differs between a and b, so the comparison must
        // reach the final element of the final row to see it.
        Matrix a = make(2, 3, c.format, {1, 2, 3, 4, 5, c.a});
        Matrix b = make(2, 3, c.format, {1, 2, 3, 4, 5, c.b});
        EXPECT_EQ(img_matrix_compare(a.get(), b.get()), c.want) << c.name;
    }
}

TEST(ImgCompare, SixtyFourBitDifferencesAreExact) {
    const struct {
        int64_t a, b;
        int want;
    } cases[] = {
        {INT64_MIN, INT64_MAX, -1}, // wraps to 1 in 64 bits
        {INT64_MAX, INT64_MIN, -1},    {INT64_MAX, INT64_MAX - 1, 0},
        {INT64_MIN, INT64_MIN + 1, 0}, {-1, 1, -1},
    };
    for (const auto& c : cases) {
        // The values are written with put_s64 rather than through make's list of doubles. Near
        // 2^63, doubles are 1024 apart, so a double could not hold INT64_MAX - 1 apart from
        // INT64_MAX.
        Matrix a = make(1, 1, IMG_S64 | 1), b = make(1, 1, IMG_S64 | 1);
        put_s64(a.get(), 0, 0, 0, c.a);
        put_s64(b.get(), 0, 0, 0, c.b);
        EXPECT_EQ(img_matrix_compare(a.get(), b.get()), c.want) << c.a << " vs " << c.b;
    }
}

TEST(ImgCompare, FormatSizeAndKind) {
    // Two equal 2 × 3 two-channel byte matrices, every value 7. Each row holds 3 × 2 = 6 value
    // bytes, so byte 6 lies past the values of row 0.
    Matrix a = make(2, 3, IMG_U8 | 2, std::vector<double>(12, 7));
    Matrix b = make(2, 3, IMG_U8 | 2, std::vector<double>(12, 7));
    b->data[6] = 0x11; // row padding differs: it carries no value
    EXPECT_EQ(img_matrix_compare(a.get(), b.get()), 0);

    // Ownership takes no part in the result: a view built on b's storage still compares equal to
    // the owned a.
    img_matrix view = img_matrix_view(2, 3, IMG_U8 | 2, b->data);
    EXPECT_EQ(img_matrix_compare(a.get(), &view), 0) << "owned against a view";

    // Each of these matrices holds only 7s but differs from a in one of channel count, row count
    // or element type, and each difference alone makes the comparison fail.
    Matrix channels = make(2, 6, IMG_U8 | 1, std::vector<double>(12, 7));
    Matrix rows = make(3, 3, IMG_U8 | 2, std::vector<double>(18, 7));
    Matrix type = make(2, 3, IMG_S32 | 2, std::vector<double>(12, 7));
    EXPECT_EQ(img_matrix_compare(a.get(), channels.get()), -1) << "channel count";
    EXPECT_EQ(img_matrix_compare(a.get(), rows.get()), -1) << "rows";
    EXPECT_EQ(img_matrix_compare(a.get(), type.get()), -1) << "element type";

    // Two matrices with no rows and no storage compare equal, since there is no value that could
    // differ.
    Matrix none1(img_matrix_create(0, 4, IMG_F32 | 1, nullptr));
    Matrix none2(img_matrix_create(0, 4, IMG_F32 | 1, nullptr));
    EXPECT_EQ(img_matrix_compare(none1.get(), none2.get()), 0);

    // Kept: a matrix that is not dense compares as equal without a look.
    img_matrix sparse_kind = *rows;
    // Only the kind bits of the copied header change, and its data still points at the storage of
    // rows, whose shape differs from a. The result is 0 with the non-dense matrix in either
    // argument position.
    sparse_kind.type = (rows->type & ~IMG_DENSE) | IMG_SPARSE;
    EXPECT_EQ(img_matrix_compare(&sparse_kind, a.get()), 0);
    EXPECT_EQ(img_matrix_compare(a.get(), &sparse_kind), 0);
}

// img_matrix_find_nan returns one more than the storage index of the first NaN, counting channels,
// and 0 when there is none. For example, index 7 in a 2 × 2 three-channel matrix gives 8.
TEST(ImgNanScan, FirstNanInStorageOrder) {
    const struct {
        const char* name;
        img_type format;
        int rows, cols;
        int nan_at; // -1: none
        int want;
    } cases[] = {
        {"32F index 5", IMG_F32 | 1, 2, 4, 5, 6},
        {"64F three channels, index 7", IMG_F64 | 3, 2, 2, 7, 8},
        {"32F first value", IMG_F32 | 2, 3, 3, 0, 1},
        {"64F last value", IMG_F64 | 1, 3, 3, 8, 9},
        {"no NaN, infinities only", IMG_F32 | 1, 2, 2, -1, 0},
        {"no rows", IMG_F64 | 1, 0, 5, -1, 0},
    };
    for (const auto& c : cases) {
        // n counts every stored value: rows × cols × channels, for example 2 × 2 × 3 = 12.
        const int n = c.rows * c.cols * int(c.format & IMG_CHANNEL_MASK);
        std::vector<double> v(size_t(n), INFINITY);
        // Alternating -inf and +inf fill the matrix, so the scan must tell infinities of both
        // signs apart from NaN.
        for (int i = 0; i < n; i += 2)
            v[size_t(i)] = -INFINITY;
        if (c.nan_at >= 0) v[size_t(c.nan_at)] = NAN;
        Matrix m = make(c.rows, c.cols, c.format, v);
        EXPECT_EQ(img_matrix_find_nan(m.get()), c.want) << c.name;
    }
}

TEST(ImgNanScan, NanPatterns) {
    const uint64_t doubles[] = {0x7ff0000000000001ull, 0xfff0000100000000ull,
                                0x7ff8000000000000ull};
    // Each bit pattern is written over element (0, 1) with memcpy, bypassing make's list of
    // doubles, and the scan must report it at position 2.
    for (uint64_t bits64 : doubles) {
        Matrix m = make(1, 2, IMG_F64 | 1, {1, 2});
        memcpy(at(m.get(), 0, 1), &bits64, 8);
        EXPECT_EQ(img_matrix_find_nan(m.get()), 2) << std::hex << bits64;
    }
    const uint32_t floats[] = {0x7f800001u, 0xffc00000u, 0x7fffffffu};
    for (uint32_t bits32 : floats) {
        Matrix m = make(1, 2, IMG_F32 | 1, {1, 2});
        memcpy(at(m.get(), 0, 1), &bits32, 4);
        EXPECT_EQ(img_matrix_find_nan(m.get()), 2) << std::hex << bits32;
    }
    // Integer matrices hold no NaN, whatever their bits; nor is a matrix
    // of another kind read.
    Matrix ints = make(1, 2, IMG_S32 | 1);
    // The first float pattern, copied into a 32-bit integer element, is an ordinary integer there,
    // and the scan returns 0.
    memcpy(at(ints.get(), 0, 1), &floats[0], 4);
    EXPECT_EQ(img_matrix_find_nan(ints.get()), 0);
    Matrix nan = make(1, 1, IMG_F32 | 1, {NAN});
    // The copy keeps the NaN in its data but loses IMG_DENSE, and the scan then reports nothing.
    img_matrix sparse_kind = *nan;
    sparse_kind.type = (nan->type & ~IMG_DENSE) | IMG_SPARSE;
    EXPECT_EQ(img_matrix_find_nan(&sparse_kind), 0);
}

TEST(ImgRegion, ViewOfEightBitRows) {
    Matrix m = make(4, 6, IMG_U8 | 1);
    // The offset checked below rests on rows of 8 bytes: row 1, column 2 of one-byte elements lies
    // 1 × 8 + 2 = 10 bytes in.
    ASSERT_EQ(m->step, 8);
    img_matrix v = img_matrix_region(m.get(), 1, 2, 2, 3);
    EXPECT_EQ(v.data, m->data + 10);
    EXPECT_EQ(v.step, 8);
    EXPECT_EQ(v.rows, 2);
    EXPECT_EQ(v.cols, 3);
    // The view keeps the source's element type and channel count and adds flags marking its data
    // as borrowed and its header as external.
    EXPECT_EQ(v.type, IMG_U8 | 1 | IMG_DENSE | IMG_BORROWED_DATA | IMG_EXTERNAL_HEADER);
    // Writing through the view changes m, so the view shares m's storage.
    v.data[0] = 77;
    EXPECT_EQ(value(m.get(), 1, 2), 77);
    img_matrix_destroy(&v); // carries IMG_EXTERNAL_HEADER: left alone
    EXPECT_EQ(value(m.get(), 1, 2), 77);
}

// A region of a region has rows longer than its elements: every operation
// on it must step by `step`, not by its columns.
TEST(ImgRegion, RegionOfARegion) {
    // Each value encodes its position as 100 × row + 10 × column + channel, so a read from the
    // wrong row, column or channel shows up in the number.
    Matrix m = make(6, 7, IMG_F32 | 2);
    for (int r = 0; r < 6; r++)
        for (int c = 0; c < 7; c++)
            for (int k = 0; k < 2; k++)
                put(m.get(), r, c, k, 100 * r + 10 * c + k);
    // The outer region starts at m's (1, 1). The inner one starts at outer's (1, 2), which is m's
    // (2, 3).
    img_matrix outer = img_matrix_region(m.get(), 1, 1, 4, 5);
    img_matrix inner = img_matrix_region(&outer, 1, 2, 2, 2);
    // The inner view keeps m's row length. A packed row would be 2 columns × 2 channels × 4 bytes
    // = 16 bytes, shorter than m->step.
    EXPECT_EQ(inner.step, m->step);
    EXPECT_EQ(inner.data, at(m.get(), 2, 3));
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 2; c++)
            EXPECT_EQ(value(&inner, r, c, 1), 100 * (r + 2) + 10 * (c + 3) + 1);

    // The scan sees the region's own values, indexed within the region.
    put(m.get(), 2, 5, 0, NAN); // just right of the inner region
    EXPECT_EQ(img_matrix_find_nan(&inner), 0);
    put(m.get(), 3, 4, 1, NAN); // inner (1, 1), channel 1: index 7
    EXPECT_EQ(img_matrix_find_nan(&inner), 8);
    // In storage order the first NaN inside the outer region is the one at m(2, 5), channel 0,
    // index (1 × 5 + 4) × 2 = 18, so the scan reports 19. The NaN at m(3, 4) is outer (2, 3),
    // index 27, which comes later.
    EXPECT_EQ(img_matrix_find_nan(&outer), (1 * 5 + 4) * 2 + 0 + 1); // the first NaN: outer (1, 4)

    // Compared with a packed copy of the same values, it is equal.
    Matrix copy = make(2, 2, IMG_F32 | 2);
    // Each value is copied as its 4 raw bytes, so the packed copy holds exactly the region's bits.
    // That includes the NaN at inner (1, 1), which the comparison treats as matching.
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 2; c++)
            for (int k = 0; k < 2; k++)
                memcpy(at(copy.get(), r, c, k), at(&inner, r, c, k), 4);
    EXPECT_EQ(img_matrix_compare(&inner, copy.get()), 0);
    // Element (0, 1), channel 0, of inner holds 100 × 2 + 10 × 4 = 240. Storing 5 in the copy puts
    // it far outside any tolerance, and this check runs with the arguments swapped.
    put(copy.get(), 0, 1, 0, 5);
    EXPECT_EQ(img_matrix_compare(copy.get(), &inner), -1);
}

TEST(ImgRegion, SourceNotDenseGivesAnEmptyView) {
    Matrix m = make(2, 2, IMG_S32 | 1);
    img_matrix sparse_kind = *m;
    sparse_kind.type = (m->type & ~IMG_DENSE) | IMG_SPARSE;
    // A region taken from a non-dense source is an empty view: no rows, no columns and null data.
    img_matrix v = img_matrix_region(&sparse_kind, 0, 0, 1, 1);
    EXPECT_EQ(v.rows, 0);
    EXPECT_EQ(v.cols, 0);
    EXPECT_EQ(v.data, nullptr);
}

} // namespace
