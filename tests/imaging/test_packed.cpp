// Packed sparse matrices: what a line lists and in which order, the record's
// layout, round trips through the sparse form for every element type and
// both line directions, and the records that cannot be packed or unpacked.
#include "img_convert.h"
#include "img_packed.h"

#include <gtest/gtest.h>

#include <math.h>
#include <memory>
#include <random>
#include <set>
#include <string.h>
#include <tuple>
#include <vector>

namespace {

// img_matrix_destroy takes any record kind, so one deleter serves both the sparse and packed
// pointers.
struct Destroy {
    void operator()(void* m) const { img_matrix_destroy(m); }
};
using Sparse = std::unique_ptr<img_sparse, Destroy>;
using Packed = std::unique_ptr<img_packed, Destroy>;

const img_type kTypes[] = {IMG_U8, IMG_S32, IMG_F32, IMG_S64, IMG_F64};

// Stores v converted to the matrix's element type.
void put(img_sparse* m, int row, int col, double v) {
    // Eight bytes hold the widest element type.
    uint8_t bytes[8];
    img_convert_elem(&v, IMG_F64, bytes, m->type);
    img_sparse_set(m, row, col, bytes);
}

// Values are packed at element-size strides in listed order, so the k-th value starts k × size
// bytes in.
double value_at(const img_packed* p, int k) {
    double v;
    img_convert_elem(p->values + k * img_elem_size(p->type), p->type, &v, IMG_F64);
    return v;
}

Packed compress(const img_sparse* m) {
    // The output starts as a non-null placeholder, so a refusal test sees NULL only if compress
    // itself stores it.
    img_packed* p = reinterpret_cast<img_packed*>(1);
    img_sparse_compress(m, &p);
    return Packed(p);
}

Sparse decompress(const img_packed* p) {
    img_sparse* m = reinterpret_cast<img_sparse*>(1);
    img_sparse_decompress(p, &m);
    return Sparse(m);
}

// Line o's entries lie from offsets[o] up to offsets[o + 1], so the offsets array has one more
// entry than there are lines.
std::vector<int32_t> line_indices(const img_packed* p, int o) {
    return std::vector<int32_t>(p->indices + p->offsets[o], p->indices + p->offsets[o + 1]);
}

TEST(ImgPacked, EmptyMatrixPacksToZeroOffsets) {
    Sparse m(img_sparse_create(3, 7, IMG_F32 | 1, 0));
    Packed p = compress(m.get());
    ASSERT_NE(p, nullptr);
    // A record with by_columns 0 is packed by rows, and the sparse flags are replaced by the
    // packed one.
    EXPECT_EQ(p->type, IMG_F32 | 1 | IMG_PACKED_ROWS);
    EXPECT_EQ(p->rows, 3);
    EXPECT_EQ(p->cols, 7);
    EXPECT_EQ(p->count, 0);
    for (int o = 0; o <= 3; o++)
        EXPECT_EQ(p->offsets[o], 0);
}

TEST(ImgPacked, DenseLineListsItsNonZeroValues) {
    Sparse m(img_sparse_create(3, 4, IMG_S32 | 1 | IMG_SPARSE_DENSE_LINES, 0));
    const int32_t row[4] = {0, 5, 0, 7};
    for (int c = 0; c < 4; c++)
        img_sparse_set(m.get(), 1, c, &row[c]);
    Packed p = compress(m.get());
    EXPECT_EQ(p->count, 2);
    EXPECT_EQ(p->offsets[0], 0);
    EXPECT_EQ(p->offsets[1], 0) << "missing line 0";
    EXPECT_EQ(p->offsets[2], 2);
    EXPECT_EQ(p->offsets[3], 2) << "missing line 2";
    EXPECT_EQ(line_indices(p.get(), 1), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(value_at(p.get(), 0), 5);
    EXPECT_EQ(value_at(p.get(), 1), 7);
}

// Positions 9, 2 and 60 land in slots 32, 13 and 19. Every type lists them
// ascending except IMG_S64, whose lines stay in slot order (kept: callers
// may rely on it).
TEST(ImgPacked, HashedLineOrderPerElementType) {
    // The expected IMG_S64 order 2, 60, 9 follows the slots 13, 19, 32.
    const struct {
        img_type type;
        std::vector<int32_t> order;
    } cases[] = {
        {IMG_U8, {2, 9, 60}},  {IMG_S32, {2, 9, 60}}, {IMG_F32, {2, 9, 60}},
        {IMG_F64, {2, 9, 60}}, {IMG_S64, {2, 60, 9}},
    };
    for (const auto& c : cases) {
        Sparse m(img_sparse_create(1, 100, c.type | 1, 0));
        for (int pos : {9, 2, 60})
            put(m.get(), 0, pos, pos + 1);
        const img_sparse_line* line = img_sparse_find_line(m.get(), 0);
        // These checks pin the slots the expected orders depend on, so a change in hashing fails
        // here first.
        EXPECT_EQ(line->keys[32], 9);
        EXPECT_EQ(line->keys[13], 2);
        EXPECT_EQ(line->keys[19], 60);
        Packed p = compress(m.get());
        EXPECT_EQ(line_indices(p.get(), 0), c.order) << std::hex << c.type;
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(value_at(p.get(), k), p->indices[k] + 1) << std::hex << c.type;
    }
}

TEST(ImgPacked, WhatCountsAsNonZero) {
    // In dense lines a NaN is listed and -0.0 is dropped, since -0.0 compares equal to zero. A
    // hashed line lists an explicitly stored zero because it is an entry.
    for (img_type type : {IMG_F32, IMG_F64}) {
        Sparse dense(img_sparse_create(1, 4, type | 1 | IMG_SPARSE_DENSE_LINES, 0));
        put(dense.get(), 0, 0, NAN);
        put(dense.get(), 0, 1, -0.0);
        put(dense.get(), 0, 3, 0.25);
        Packed p = compress(dense.get());
        EXPECT_EQ(line_indices(p.get(), 0), (std::vector<int32_t>{0, 3})) << "NaN listed, -0 not";
        EXPECT_TRUE(isnan(value_at(p.get(), 0)));
    }
    Sparse hashed(img_sparse_create(1, 4, IMG_S32 | 1, 0));
    put(hashed.get(), 0, 2, 0);
    Packed p = compress(hashed.get());
    EXPECT_EQ(line_indices(p.get(), 0), (std::vector<int32_t>{2})) << "stored zero listed";
}

TEST(ImgPacked, ValuesStartOnAnEightByteBoundary) {
    // 3 indices and 3 offsets put the values 4 bytes past a multiple of 8
    // when packed tight.
    for (int count : {1, 2, 3}) {
        // With two rows there are three offsets, and counts 1 to 3 vary the index length, so the
        // boundary is checked at odd and even sizes.
        Sparse m(img_sparse_create(2, 10, IMG_F64 | 1, 0));
        for (int c = 0; c < count; c++)
            put(m.get(), 0, c, 1.0 + c);
        Packed p = compress(m.get());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p->values) % 8, 0u) << count;
        EXPECT_EQ(reinterpret_cast<const double*>(p->values)[count - 1], 1.0 + count - 1);
    }
}

TEST(ImgPacked, ColumnsPackByColumnsAndUnpackToColumns) {
    Sparse m(img_sparse_create(5, 3, IMG_S32 | 1, 1));
    put(m.get(), 4, 2, 8);
    put(m.get(), 1, 2, 6);
    put(m.get(), 0, 0, 1);
    Packed p = compress(m.get());
    EXPECT_EQ(p->type, IMG_S32 | 1 | IMG_PACKED_COLS);
    // Column 0 holds one entry, column 1 none, and column 2 rows 1 and 4: offsets 0, 1, 1, 3.
    const int32_t offsets[] = {0, 1, 1, 3};
    for (int o = 0; o < 4; o++)
        EXPECT_EQ(p->offsets[o], offsets[o]) << o;
    EXPECT_EQ(line_indices(p.get(), 2), (std::vector<int32_t>{1, 4}));
    Sparse back = decompress(p.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->by_columns, 1);
    // Decompression gives hashed lines along the same direction it was packed.
    EXPECT_EQ(back->type, IMG_S32 | 1 | IMG_SPARSE | IMG_SPARSE_HASHED_LINES);
    EXPECT_NE(img_sparse_find_line(back.get(), 2), nullptr);
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(img_sparse_get(back.get(), 4, 2)), 8);
}

// The entries of one line as (index, value bytes), in listed order.
using Entry = std::tuple<int32_t, uint64_t>;
// Values are compared by their raw bytes, so a NaN matches itself and -0.0 differs from 0.0.
std::vector<Entry> line_entries(const img_packed* p, int o) {
    std::vector<Entry> out;
    const int e = img_elem_size(p->type);
    for (int k = p->offsets[o]; k < p->offsets[o + 1]; k++) {
        uint64_t bits = 0;
        memcpy(&bits, p->values + k * e, (size_t)e);
        out.emplace_back(p->indices[k], bits);
    }
    return out;
}

// Only IMG_S64 records are compared up to order, because their lines list entries in slot order
// rather than ascending.
void expect_same_record(const img_packed* a, const img_packed* b, bool up_to_order,
                        const char* what) {
    ASSERT_EQ(a->type, b->type) << what;
    ASSERT_EQ(a->rows, b->rows) << what;
    ASSERT_EQ(a->cols, b->cols) << what;
    ASSERT_EQ(a->count, b->count) << what;
    const int lines = (a->type & IMG_PACKED_COLS) ? a->cols : a->rows;
    for (int o = 0; o <= lines; o++)
        ASSERT_EQ(a->offsets[o], b->offsets[o]) << what << " offset " << o;
    for (int o = 0; o < lines; o++) {
        std::vector<Entry> x = line_entries(a, o), y = line_entries(b, o);
        if (up_to_order) {
            std::sort(x.begin(), x.end());
            std::sort(y.begin(), y.end());
        }
        ASSERT_EQ(x, y) << what << " line " << o;
    }
}

TEST(ImgPacked, CompressDecompressCompressKeepsTheRecord) {
    for (img_type type : kTypes)
        for (img_type lines : {0u, IMG_SPARSE_DENSE_LINES})
            for (int by_columns : {0, 1}) {
                const int rows = 40, cols = 70;
                Sparse m(img_sparse_create(rows, cols, type | 1 | lines, by_columns));
                // The fixed seed per combination makes failures reproducible. The 900 random puts
                // may hit one position more than once, and a later one overwrites an earlier one.
                std::mt19937 rng(type + lines + by_columns);
                for (int i = 0; i < 900; i++)
                    put(m.get(), int(rng() % rows), int(rng() % cols),
                        double(int(rng() % 201) - 100));
                // Specials: a NaN (floating types), a -0.0 and an explicit zero.
                put(m.get(), 3, 5, NAN);
                put(m.get(), 4, 6, -0.0);
                put(m.get(), 5, 7, 0.0);
                Packed first = compress(m.get());
                ASSERT_NE(first, nullptr);
                Sparse rebuilt = decompress(first.get());
                ASSERT_NE(rebuilt, nullptr);
                EXPECT_EQ(rebuilt->by_columns, by_columns);
                Packed second = compress(rebuilt.get());
                // The type's element code and the line-kind flag are shown shifted down as small
                // numbers.
                const std::string what = "type " + std::to_string(type >> 12) + " lines " +
                                         std::to_string(lines >> 24) + " by_columns " +
                                         std::to_string(by_columns);
                expect_same_record(first.get(), second.get(), type == IMG_S64, what.c_str());
            }
}

TEST(ImgPacked, RecordsOfSeveralChannelsOrNoElementTypeAreRefused) {
    // Compress refuses two channels and the missing element code 0. Decompress refuses two
    // channels and the unknown code 3.
    for (img_type type : {IMG_S32 | 2, IMG_U8 | 0}) {
        Sparse m(img_sparse_create(2, 2, type, 0));
        EXPECT_EQ(compress(m.get()), nullptr) << type;
    }
    int32_t indices[1] = {0}, offsets[2] = {0, 1};
    int32_t values[2] = {1, 2};
    img_packed p{IMG_S32 | 2 | IMG_PACKED_ROWS, 1, 1, 1, indices, offsets, (uint8_t*)values};
    EXPECT_EQ(decompress(&p), nullptr);
    p.type = (3u << 12) | 1 | IMG_PACKED_ROWS;
    EXPECT_EQ(decompress(&p), nullptr);
}

TEST(ImgPacked, DecompressionSkipsStrayIndicesAndStopsAtBadOffsets) {
    // Three lines of four: line 0 holds an index past the line and one
    // before it; line 1's offsets run backwards, so line 2 is not read.
    int32_t indices[] = {1, 4, -1, 3, 0, 2};
    int32_t offsets[] = {0, 3, 2, 6};
    int32_t values[] = {10, 11, 12, 13, 14, 15};
    img_packed p{IMG_S32 | 1 | IMG_PACKED_ROWS, 3, 4, 6, indices, offsets, (uint8_t*)values};
    Sparse m = decompress(&p);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(img_sparse_get(m.get(), 0, 1)), 10);
    EXPECT_EQ(m->line_count, 1);
    EXPECT_EQ(img_sparse_find_line(m.get(), 0)->count, 1);
    EXPECT_EQ(img_sparse_find_line(m.get(), 2), nullptr);

    // Offsets past the count stop as well.
    int32_t long_offsets[] = {0, 7, 7, 7};
    p.offsets = long_offsets;
    Sparse none = decompress(&p);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->line_count, 0);
}

} // namespace
