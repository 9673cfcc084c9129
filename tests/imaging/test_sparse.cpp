// Hashed sparse matrices: the table sizes and hashing the layout is built
// on, growth of buckets and lines at their load limits, lookups of absent
// elements, sets outside the matrix, and a model test against std::map.
#include "img_sparse.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <stdint.h>
#include <string.h>
#include <sys/resource.h>
#include <utility>

// Lets the sanitizer build see a refused allocation as NULL, as the plain
// build does, so the out-of-memory path can be driven.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

// Lets Sparse free matrices through img_matrix_destroy; a null unique_ptr never calls it.
struct Destroy {
    void operator()(img_sparse* m) const { img_matrix_destroy(m); }
};
using Sparse = std::unique_ptr<img_sparse, Destroy>;

// Reads the current number of buckets back through the size table, using the matrix's size index.
int32_t bucket_count(const img_sparse* m) {
    return img_sparse_table_size(m->size_index);
}

// Finds which slot of a hashed line holds position q, or -1, by scanning every slot. This lets
// tests see where probing placed a position.
int32_t slot_of(const img_sparse_line* line, int32_t q) {
    for (int32_t s = 0; s < line->size; s++)
        if (line->keys[s] == q) return s;
    return -1;
}

void set_s32(img_sparse* m, int row, int col, int32_t v) {
    img_sparse_set(m, row, col, &v);
}

// INT32_MIN marks an absent element. memcpy reads the bytes without assuming p is aligned for
// int32_t.
int32_t get_s32(const img_sparse* m, int row, int col) {
    const uint8_t* p = img_sparse_get(m, row, col);
    int32_t v = INT32_MIN;
    if (p) memcpy(&v, p, sizeof v);
    return v;
}

// Trial division in 64 bits, so d * d cannot overflow for sizes near INT32_MAX.
bool is_prime(int64_t n) {
    if (n < 2) return false;
    for (int64_t d = 2; d * d <= n; d++)
        if (n % d == 0) return false;
    return true;
}

// The first sixteen sizes are a fixed list. After that, each size must be the smallest prime at
// least twice the previous one, until the function returns 0 past the last size that fits in 32
// bits.
TEST(ImgSparse, TableSizesAreTheListThenPrimesAtLeastDoubling) {
    const int32_t listed[] = {53,    97,    193,   389,   769,    1543,   3079,   6151,
                              12289, 24593, 49157, 98317, 196613, 393241, 786433, 1572869};
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(img_sparse_table_size(i), listed[i]) << i;
    int i = 16;
    for (; img_sparse_table_size(i) > 0; i++) {
        const int64_t size = img_sparse_table_size(i), before = img_sparse_table_size(i - 1);
        EXPECT_TRUE(is_prime(size)) << size;
        EXPECT_GE(size, 2 * before);
        // Every number from twice the previous size up to this size must be composite, which makes
        // this size the smallest qualifying prime.
        for (int64_t n = 2 * before; n < size; n++)
            ASSERT_FALSE(is_prime(n)) << "smaller prime " << n << " skipped";
    }
    // The loop stopped at the first non-positive size, so i - 1 is the last size. Doubling it must
    // overflow int32_t, which shows the table did not end early.
    EXPECT_GT(2 * (int64_t)img_sparse_table_size(i - 1), (int64_t)INT32_MAX);
    EXPECT_EQ(img_sparse_table_size(-1), 0);
}

// Creation adds IMG_SPARSE, and also IMG_SPARSE_HASHED_LINES when no kind of line is asked for. An
// element type is required and negative sizes are refused, while a 0 by 0 matrix is allowed.
TEST(ImgSparse, CreateSetsTheLineFlagAndRefusesMalformedRequests) {
    const struct {
        const char* name;
        int rows, cols;
        img_type type;
        bool made;
        img_type stored;
    } cases[] = {
        {"hashed by default", 4, 5, IMG_S32 | 1, true,
         IMG_S32 | 1 | IMG_SPARSE | IMG_SPARSE_HASHED_LINES},
        {"dense lines kept", 4, 5, IMG_F64 | 2 | IMG_SPARSE_DENSE_LINES, true,
         IMG_F64 | 2 | IMG_SPARSE | IMG_SPARSE_DENSE_LINES},
        {"no element type", 4, 5, 1, false, 0},
        {"unknown element type", 4, 5, (3u << 12) | 1, false, 0},
        {"negative rows", -1, 5, IMG_U8 | 1, false, 0},
        {"negative cols", 4, -5, IMG_U8 | 1, false, 0},
        {"empty matrix", 0, 0, IMG_U8 | 1, true, IMG_U8 | 1 | IMG_SPARSE | IMG_SPARSE_HASHED_LINES},
    };
    for (const auto& c : cases) {
        // The last argument 0 makes the lines rows.
        Sparse m(img_sparse_create(c.rows, c.cols, c.type, 0));
        ASSERT_EQ(m != nullptr, c.made) << c.name;
        if (!m) continue;
        EXPECT_EQ(m->type, c.stored) << c.name;
        // Each new matrix starts at the first table size with no lines.
        EXPECT_EQ(bucket_count(m.get()), 53) << c.name;
        EXPECT_EQ(m->line_count, 0) << c.name;
        // A sparse matrix views as itself and has no dense view.
        EXPECT_EQ(img_matrix_as_sparse(m.get()), m.get()) << c.name;
        EXPECT_EQ(img_matrix_as_dense(m.get()), nullptr) << c.name;
    }
}

TEST(ImgSparse, BucketsGrowWhenTheFortiethLineArrives) {
    // With one column and 1000 rows, each set below on a new row adds a new line.
    Sparse m(img_sparse_create(1000, 1, IMG_U8 | 1, 0));
    const uint8_t one = 1;
    for (int row = 0; row < 39; row++)
        img_sparse_set(m.get(), row, 0, &one);
    // The bound 159 is three times 53: buckets grow once four times the line count exceeds three
    // times the bucket count.
    EXPECT_EQ(bucket_count(m.get()), 53); // 4 x 39 = 156 <= 159
    img_sparse_set(m.get(), 39, 0, &one);
    // Growth moves to the next listed size, 97.
    EXPECT_EQ(bucket_count(m.get()), 97); // 4 x 40 = 160 > 159
    EXPECT_EQ(m->line_count, 40);
    // Each line must still be found after the rehash; row 40 was never set.
    for (int row = 0; row < 40; row++)
        ASSERT_NE(img_sparse_find_line(m.get(), row), nullptr) << row;
    EXPECT_EQ(img_sparse_find_line(m.get(), 40), nullptr);
}

TEST(ImgSparse, HashedLineGrowsWithItsTwentySeventhElement) {
    // One row of 1000 columns, so every set lands in a single hashed line.
    Sparse m(img_sparse_create(1, 1000, IMG_S32 | 1, 0));
    for (int col = 0; col < 26; col++)
        set_s32(m.get(), 0, col, col * 10);
    const img_sparse_line* line = img_sparse_find_line(m.get(), 0);
    // A hashed line starts with 53 slots and grows only when twice its count exceeds its size.
    EXPECT_EQ(line->size, 53); // 2 x 26 = 52 <= 53
    set_s32(m.get(), 0, 26, 260);
    line = img_sparse_find_line(m.get(), 0);
    EXPECT_EQ(line->size, 97); // 2 x 27 > 53
    // 97 is the second listed size, hence size index 1, and all 27 values must survive the move.
    EXPECT_EQ(line->size_index, 1);
    EXPECT_EQ(line->count, 27);
    for (int col = 0; col < 27; col++)
        EXPECT_EQ(get_s32(m.get(), 0, col), col * 10) << col;
}

// Lines hash to 33 × index mod the bucket count, and positions to 33 × position mod the line size,
// with linear probing inside the line.
TEST(ImgSparse, HashingAndProbing) {
    Sparse m(img_sparse_create(100, 100, IMG_S32 | 1, 0));
    set_s32(m.get(), 2, 55, 550);
    set_s32(m.get(), 2, 2, 20);
    // Line 2 sits in bucket 13 of 53 (66 mod 53).
    EXPECT_EQ(m->buckets[13].index, 2);
    const img_sparse_line* line = img_sparse_find_line(m.get(), 2);
    ASSERT_EQ(line, &m->buckets[13]);
    // Positions 55 and 2 both start at slot 13; the later one probes to 14.
    EXPECT_EQ(slot_of(line, 55), 13);
    EXPECT_EQ(slot_of(line, 2), 14);
    // Setting again overwrites in place.
    set_s32(m.get(), 2, 2, 21);
    EXPECT_EQ(line->count, 2);
    EXPECT_EQ(get_s32(m.get(), 2, 2), 21);
    EXPECT_EQ(get_s32(m.get(), 2, 55), 550);
    // Line 55 also hashes to bucket 13 (1815 mod 53) and is chained behind.
    set_s32(m.get(), 55, 0, 7);
    EXPECT_EQ(m->buckets[13].index, 2);
    ASSERT_NE(m->buckets[13].next, nullptr);
    EXPECT_EQ(m->buckets[13].next->index, 55);
    EXPECT_EQ(get_s32(m.get(), 55, 0), 7);
}

// The same single set is made on a hashed matrix and on a dense one.
TEST(ImgSparse, LookupsOfAbsentElements) {
    Sparse hashed(img_sparse_create(4, 6, IMG_S32 | 1, 0));
    Sparse dense(img_sparse_create(4, 6, IMG_S32 | 1 | IMG_SPARSE_DENSE_LINES, 0));
    for (img_sparse* m : {hashed.get(), dense.get()})
        set_s32(m, 1, 2, 5);
    // A hashed line answers null for a position never set. Either kind answers null for a line
    // never created.
    EXPECT_EQ(img_sparse_get(hashed.get(), 1, 3), nullptr) << "hashed line, position never set";
    EXPECT_EQ(img_sparse_get(hashed.get(), 2, 2), nullptr) << "line never created";
    EXPECT_EQ(img_sparse_get(dense.get(), 2, 2), nullptr) << "dense line never created";
    // A dense line stores every position, so an unset one reads as zero instead of null.
    EXPECT_EQ(get_s32(dense.get(), 1, 3), 0) << "dense line reads zero";
    EXPECT_EQ(get_s32(dense.get(), 1, 2), 5);
}

TEST(ImgSparse, ByColumnsLinesAreColumns) {
    // With by_columns set to 1, each line is a column and the row is the position within it.
    Sparse m(img_sparse_create(10, 4, IMG_S32 | 1, 1));
    set_s32(m.get(), 5, 2, 42);
    const img_sparse_line* line = img_sparse_find_line(m.get(), 2);
    ASSERT_NE(line, nullptr);
    // Row 5 hashes to 165 mod 53 = 6 inside column 2.
    EXPECT_EQ(slot_of(line, 5), (33 * 5) % 53);
    EXPECT_EQ(img_sparse_find_line(m.get(), 5), nullptr);
    EXPECT_EQ(get_s32(m.get(), 5, 2), 42);

    Sparse d(img_sparse_create(10, 4, IMG_S32 | 1 | IMG_SPARSE_DENSE_LINES, 1));
    set_s32(d.get(), 9, 3, 1);
    // A dense column line has one slot per row, 10 here.
    EXPECT_EQ(img_sparse_find_line(d.get(), 3)->size, 10);
}

TEST(ImgSparse, NullValueCreatesZeroElements) {
    // F64 with two channels takes 16 bytes per element, so the dense line of five columns spans 80
    // bytes, and all of them must be zero after a null set.
    Sparse dense(img_sparse_create(3, 5, IMG_F64 | 2 | IMG_SPARSE_DENSE_LINES, 0));
    img_sparse_set(dense.get(), 1, 4, nullptr);
    const img_sparse_line* line = img_sparse_find_line(dense.get(), 1);
    ASSERT_NE(line, nullptr);
    for (int i = 0; i < 5 * 16; i++)
        ASSERT_EQ(line->values[i], 0) << i;

    // A hashed slot made with no value holds zero bytes, not leftovers.
    Sparse hashed(img_sparse_create(3, 500, IMG_F64 | 2, 0));
    const double junk[2] = {1.5, -2.5};
    // Twenty columns with nonzero values come first, so a new slot holding old bytes would show.
    for (int col = 0; col < 20; col++)
        img_sparse_set(hashed.get(), 0, col, junk);
    // The 27th element, column 106, makes the line grow from 53 to 97 slots inside this loop.
    for (int col = 100; col < 140; col++) // through a growth of the line
        img_sparse_set(hashed.get(), 0, col, nullptr);
    for (int col = 100; col < 140; col++) {
        const uint8_t* p = img_sparse_get(hashed.get(), 0, col);
        ASSERT_NE(p, nullptr) << col;
        for (int i = 0; i < 16; i++)
            ASSERT_EQ(p[i], 0) << col;
    }
    // Setting an existing element with no value keeps it.
    img_sparse_set(hashed.get(), 0, 3, nullptr);
    double kept[2];
    memcpy(kept, img_sparse_get(hashed.get(), 0, 3), sizeof kept);
    EXPECT_EQ(kept[0], 1.5);
    EXPECT_EQ(kept[1], -2.5);
}

TEST(ImgSparse, OutsideTheMatrixNothingIsStoredOrFound) {
    // Runs both kinds of line in both orientations.
    for (img_type lines : {0u, IMG_SPARSE_DENSE_LINES})
        for (int by_columns : {0, 1}) {
            Sparse m(img_sparse_create(3, 4, IMG_S32 | 1 | lines, by_columns));
            const struct {
                int row, col;
            } outside[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 4}, {INT32_MIN, 0}, {0, INT32_MAX}};
            for (const auto& o : outside) {
                // Covers each side of the 3 by 4 matrix as well as the int32_t extremes.
                set_s32(m.get(), o.row, o.col, 9);
                EXPECT_EQ(img_sparse_get(m.get(), o.row, o.col), nullptr) << o.row << "," << o.col;
            }
            // No out-of-range set may create a line.
            EXPECT_EQ(m->line_count, 0);
            EXPECT_EQ(img_sparse_find_line(m.get(), -1), nullptr);
            // An in-range position still stores, and img_sparse_store reports 1 for it.
            EXPECT_EQ(img_sparse_store(m.get(), 2, 3, nullptr), 1);
        }
}

// Caps the address space for its lifetime, so that a request of tens of
// terabytes fails whatever the kernel's overcommit setting (the sanitizer
// build refuses such requests by itself and reserves too much to be capped).
class AddressSpaceCap {
  public:
    // Lowers only the soft limit, to 64 GiB, and only when it is higher or unlimited. The hard
    // limit stays, so the destructor can raise the soft limit back.
    AddressSpaceCap() {
#if !defined(__SANITIZE_ADDRESS__)
        getrlimit(RLIMIT_AS, &old_);
        rlimit capped = old_;
        capped.rlim_cur = rlim_t(64) << 30;
        if (old_.rlim_cur == RLIM_INFINITY || old_.rlim_cur > capped.rlim_cur)
            setrlimit(RLIMIT_AS, &capped);
#endif
    }
    // Restores the limits read at construction.
    ~AddressSpaceCap() {
#if !defined(__SANITIZE_ADDRESS__)
        setrlimit(RLIMIT_AS, &old_);
#endif
    }

  private:
    rlimit old_{};
};

// Creation allocates no line, so it succeeds; the refusal comes with the first store.
TEST(ImgSparse, RefusedAllocationLeavesTheMatrixAsItWas) {
    AddressSpaceCap cap;
    // One dense line of 2^31 - 1 positions of 32760 bytes cannot be had.
    Sparse m(img_sparse_create(2, INT32_MAX, IMG_F64 | 4095 | IMG_SPARSE_DENSE_LINES, 0));
    ASSERT_NE(m, nullptr);
    // Store reports 0 and must leave no partial line behind: nothing counted, nothing found,
    // nothing read.
    EXPECT_EQ(img_sparse_store(m.get(), 1, 7, nullptr), 0);
    EXPECT_EQ(m->line_count, 0);
    EXPECT_EQ(img_sparse_find_line(m.get(), 1), nullptr);
    EXPECT_EQ(img_sparse_get(m.get(), 1, 7), nullptr);
}

// Random sets and gets against std::map, through several growths of the
// buckets and of the lines, for both kinds of line and both orientations.
TEST(ImgSparse, AgreesWithAMapThroughGrowth) {
    for (img_type lines : {0u, IMG_SPARSE_DENSE_LINES})
        for (int by_columns : {0, 1}) {
            const int rows = 700, cols = 900;
            // The orientation decides which dimension numbers the lines and which gives the length
            // of each.
            const int lines_n = by_columns ? cols : rows, length = by_columns ? rows : cols;
            Sparse m(img_sparse_create(rows, cols, IMG_S64 | 1 | lines, by_columns));
            std::map<std::pair<int, int>, int64_t> model;
            // Each of the four configurations gets a different seed.
            std::mt19937 rng(lines + by_columns);
            // Few lines with many elements and many lines with few.
            for (int i = 0; i < 30000; i++) {
                // Odd steps crowd five lines with positions over the whole length, which grows the
                // lines. Even steps spread positions 0 to 2 over all lines, which grows the
                // buckets.
                const bool crowded = i % 2;
                const int line = crowded ? int(rng() % 5) : int(rng() % lines_n);
                const int pos = crowded ? int(rng() % length) : int(rng() % 3);
                const int row = by_columns ? pos : line, col = by_columns ? line : pos;
                // Random high bits with the step number in the low 20 bits. Repeated sets
                // overwrite, and the model keeps only the last value, as the matrix should.
                const int64_t v = (int64_t)rng() << 20 | i;
                img_sparse_set(m.get(), row, col, &v);
                model[{row, col}] = v;
            }
            for (int i = 0; i < 20000; i++) {
                const int row = int(rng() % rows), col = int(rng() % cols);
                const uint8_t* p = img_sparse_get(m.get(), row, col);
                auto it = model.find({row, col});
                // An unset position on an existing dense line may come back as zeroed storage. Any
                // other absent element must be null.
                if (it == model.end()) {
                    if (p && lines == IMG_SPARSE_DENSE_LINES) {
                        int64_t zero;
                        memcpy(&zero, p, 8);
                        ASSERT_EQ(zero, 0);
                    } else {
                        ASSERT_EQ(p, nullptr) << row << "," << col;
                    }
                    continue;
                }
                ASSERT_NE(p, nullptr);
                int64_t got;
                memcpy(&got, p, 8);
                ASSERT_EQ(got, it->second);
            }
            // Reads back every element ever set, not only the ones the random probes hit.
            for (const auto& [pos, v] : model) {
                int64_t got;
                const uint8_t* p = img_sparse_get(m.get(), pos.first, pos.second);
                ASSERT_NE(p, nullptr);
                memcpy(&got, p, 8);
                ASSERT_EQ(got, v);
            }
            EXPECT_GT(bucket_count(m.get()), 53);
        }
}

// A hashed line past half of the last listed prime moves on to the next
// prime at least twice as large, and every element stays reachable.
TEST(ImgSparse, HashedLineGrowsPastTheLastListedPrime) {
    // The last listed size is 1572869, and twice 786435 exceeds it. This line reaches 787434
    // elements, so it must move to size index 16, the first computed prime.
    const int n = 786434 + 1000;
    Sparse m(img_sparse_create(1, n, IMG_S32 | 1, 0));
    for (int col = 0; col < n; col++)
        set_s32(m.get(), 0, col, col ^ 0x5a5a);
    const img_sparse_line* line = img_sparse_find_line(m.get(), 0);
    EXPECT_EQ(line->size, img_sparse_table_size(16));
    EXPECT_EQ(line->count, n);
    for (int col = 0; col < n; col++)
        ASSERT_EQ(get_s32(m.get(), 0, col), col ^ 0x5a5a) << col;
}

} // namespace
