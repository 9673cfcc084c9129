// Dense matrices: sizes and steps, the storage arrangements, the output
// rule, clearing, kind checks and the refusal of sizes that do not fit.
#include "img_matrix.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

struct StepCase {
    const char* name;
    img_type type;
    int cols;
    int step;
};

// Each case traces columns × channels × element size, rounded up to a multiple of 4 bytes. Five u8
// columns take 5 bytes and step 8, and three s32 columns of three channels take 36. A channel
// count of 0 gives step 0. The step is -1 for an unknown element code, for negative columns, and
// for f64 × 4095 channels × 2^17 columns, which is 8 × 4095 × 131072, about 4.29e9 bytes and past
// 2^31.
TEST(ImgMatrix, RowStepRoundsRowsUpToFourBytes) {
    const StepCase cases[] = {
        {"u8 five columns padded", IMG_U8 | 1, 5, 8},
        {"u8 four columns exact", IMG_U8 | 1, 4, 4},
        {"u8 no columns", IMG_U8 | 1, 0, 0},
        {"s32 three channels", IMG_S32 | 3, 3, 36},
        {"f64 one channel", IMG_F64 | 1, 3, 24},
        {"s64 two channels", IMG_S64 | 2, 1, 16},
        {"f32 no channels", IMG_F32, 7, 0},
        {"u8 three channels", IMG_U8 | 3, 3, 12},
        {"unknown element type", 0x3000u | 1, 4, -1},
        {"negative columns", IMG_U8 | 1, -1, -1},
        {"step past 2^31", IMG_F64 | 4095, 1 << 17, -1},
    };
    for (const StepCase& c : cases)
        EXPECT_EQ(img_row_step(c.type, c.cols), c.step) << c.name;
}

// Only the element code above bit 12 decides the size: channel counts and the dense flag leave it
// unchanged. Codes 0, 3, 17, 32 and 0xff give -1.
TEST(ImgMatrix, ElementSizeByCode) {
    const struct {
        img_type type;
        int size;
    } cases[] = {
        {IMG_U8, 1}, {IMG_S32 | 4, 4}, {IMG_F32 | IMG_DENSE, 4}, {IMG_S64, 8},    {IMG_F64 | 2, 8},
        {0, -1},     {3u << 12, -1},   {32u << 12, -1},          {17u << 12, -1}, {0xffu << 12, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(img_elem_size(c.type), c.size) << std::hex << c.type;
}

// With no memory supplied, the header and elements come in one block, and the data starts right
// after the header. The sparse and external-header flags are dropped and the dense flag is added.
// Step 24 is 3 columns × 2 channels × 4 bytes.
TEST(ImgMatrix, OwnedMatrixKeepsOnlyFormatBits) {
    img_matrix* m =
        img_matrix_create(2, 3, IMG_S32 | 2 | IMG_SPARSE | IMG_EXTERNAL_HEADER, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, IMG_S32 | 2 | IMG_DENSE);
    EXPECT_EQ(m->rows, 2);
    EXPECT_EQ(m->cols, 3);
    EXPECT_EQ(m->step, 24);
    EXPECT_EQ(m->data, (uint8_t*)(m + 1));
    // This writes rows × step = 48 bytes, so a sanitizer build would catch a block shorter than
    // that.
    memset(m->data, 0x5a, 2 * 24); // the whole storage is writable
    img_matrix_destroy(m);
}

// Two rows of five u8 with step 8 span exactly the 16-byte buffer, and destroy must leave every
// one of those bytes as it was.
TEST(ImgMatrix, BorrowedDataLeavesCallerBufferAlone) {
    uint8_t pixels[16];
    for (int i = 0; i < 16; i++)
        pixels[i] = (uint8_t)i;
    img_matrix* m = img_matrix_create(2, 5, IMG_U8 | 1 | IMG_BORROWED_DATA, pixels);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, IMG_U8 | 1 | IMG_DENSE | IMG_BORROWED_DATA);
    EXPECT_EQ(m->step, 8);
    EXPECT_EQ(m->data, pixels);
    img_matrix_destroy(m);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(pixels[i], i);
}

TEST(ImgMatrix, CallerMemoryHoldsHeaderThenElements) {
    // The block is counted in uint64_t, so the header starts 8-byte aligned. It holds the header
    // plus 3 rows × 8 bytes, with one word to spare.
    std::vector<uint64_t> block((IMG_MATRIX_HEADER_BYTES + 3 * 8) / 8 + 1);
    img_matrix* m = img_matrix_create(3, 2, IMG_F32 | 1, block.data());
    ASSERT_EQ((void*)m, (void*)block.data());
    EXPECT_EQ(m->type, IMG_F32 | 1 | IMG_DENSE | IMG_EXTERNAL_HEADER);
    EXPECT_EQ(m->data, (uint8_t*)block.data() + IMG_MATRIX_HEADER_BYTES);
    EXPECT_EQ(m->step, 8);
    img_matrix_destroy(m); // a caller-memory matrix is never released
    // Reading rows after destroy shows the caller's block was neither released nor cleared.
    EXPECT_EQ(m->rows, 3);
}

// Given an existing matrix, reuse returns it byte for byte even when the requested size and type
// differ. Given NULL it creates one, and with the borrowed flag it creates only a header whose
// data is NULL.
TEST(ImgMatrix, ReuseReturnsExistingUnchanged) {
    img_matrix* small = img_matrix_create(2, 2, IMG_U8 | 1, nullptr);
    ASSERT_NE(small, nullptr);
    img_matrix before = *small;
    EXPECT_EQ(img_matrix_reuse(small, 10, 10, IMG_F64 | 3), small);
    EXPECT_EQ(memcmp(&before, small, sizeof before), 0);
    img_matrix_destroy(small);

    img_matrix* fresh = img_matrix_reuse(nullptr, 4, 3, IMG_S64 | 1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->type, IMG_S64 | 1 | IMG_DENSE);
    EXPECT_EQ(fresh->step, 24);
    img_matrix_destroy(fresh);

    img_matrix* header = img_matrix_reuse(nullptr, 4, 3, IMG_U8 | 1 | IMG_BORROWED_DATA);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->data, nullptr);
    EXPECT_EQ(header->type, IMG_U8 | 1 | IMG_DENSE | IMG_BORROWED_DATA);
    img_matrix_destroy(header);
}

// Each bad size must be refused three ways: create and reuse return NULL, and view gives a 0 × 0
// header. 65536 × 32768 bytes is exactly 2^31, and 2^30 columns of f64 × 4 is 2^35 bytes in one
// step.
TEST(ImgMatrix, SizesThatDoNotFitAreRefused) {
    const struct {
        const char* name;
        int rows, cols;
        img_type type;
    } cases[] = {
        {"rows x step reaches 2^31", 65536, 32768, IMG_U8 | 1},
        {"rows x step far past 2^32", 1 << 30, 1 << 20, IMG_F64 | 4},
        {"step alone wraps 32 bits", 1, 1 << 30, IMG_F64 | 4},
        {"negative rows", -1, 4, IMG_U8 | 1},
        {"negative columns", 4, -1, IMG_U8 | 1},
        {"no element type", 2, 2, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(img_matrix_create(c.rows, c.cols, c.type, nullptr), nullptr) << c.name;
        EXPECT_EQ(img_matrix_reuse(nullptr, c.rows, c.cols, c.type | IMG_BORROWED_DATA), nullptr)
            << c.name;
        img_matrix v = img_matrix_view(c.rows, c.cols, c.type, nullptr);
        EXPECT_EQ(v.rows, 0) << c.name;
        EXPECT_EQ(v.cols, 0) << c.name;
    }
    // The largest matrix below the limit is still accepted as a header.
    img_matrix* edge = img_matrix_create(65535, 32767, IMG_U8 | 1 | IMG_BORROWED_DATA, nullptr);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->step, 32768);
    img_matrix_destroy(edge);
}

// Two rows of five u8 have step 8, so 16 bytes include three padding bytes per row, and clear must
// zero those as well.
TEST(ImgMatrix, ClearZeroesPaddingToo) {
    img_matrix* m = img_matrix_create(2, 5, IMG_U8 | 1, nullptr);
    ASSERT_NE(m, nullptr);
    memset(m->data, 0xff, 16);
    img_matrix_clear(m);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m->data[i], 0) << i;
    img_matrix_destroy(m);
}

TEST(ImgMatrix, ViewIsHeaderOverCallerData) {
    int32_t gaps[5] = {2, 2, 12, 2, 2};
    img_matrix v = img_matrix_view(1, 5, IMG_S32 | 1, gaps);
    EXPECT_EQ(v.type, IMG_S32 | 1 | IMG_DENSE | IMG_EXTERNAL_HEADER);
    // Five s32 columns are 20 bytes, already a multiple of 4, so no padding is added.
    EXPECT_EQ(v.step, 20);
    EXPECT_EQ(v.data, (uint8_t*)gaps);
}

// The kind checks go by the record's first type word: a sparse word is refused as dense and
// returned unchanged as sparse.
TEST(ImgMatrix, KindChecksAndDestroyOfUnknownKind) {
    img_type sparse_word[8] = {IMG_F32 | 1 | IMG_SPARSE | IMG_SPARSE_HASHED_LINES};
    EXPECT_EQ(img_matrix_as_dense(sparse_word), nullptr);
    EXPECT_EQ((void*)img_matrix_as_sparse(sparse_word), (void*)sparse_word);

    img_matrix* m = img_matrix_create(1, 1, IMG_U8 | 1, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(img_matrix_as_dense(m), m);
    EXPECT_EQ(img_matrix_as_sparse(m), nullptr);
    img_matrix_destroy(m);

    // A record with no kind flag is not released (the sanitizer build would
    // report a free of this stack record).
    img_type no_kind[8] = {IMG_U8 | 1};
    // Destroying a record with no kind flag, or NULL, must return without releasing anything.
    img_matrix_destroy(no_kind);
    img_matrix_destroy(nullptr);
}

} // namespace
