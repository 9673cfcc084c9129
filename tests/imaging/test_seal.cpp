// Outline sealing on small hand-made maps, across element types.
#include "img_seal.h"

#include <gtest/gtest.h>

#include <string.h>
#include <vector>

namespace {

// The map is copied into a padded one-channel block and sealed into a newly allocated output. Each
// element is then read back as int64 by its output type, and -99 marks any type the switch does
// not handle.
template <class T>
std::vector<int64_t> sealed(const std::vector<T>& in, int rows, int cols, img_type in_type,
                            img_type request, img_type* out_type = nullptr) {
    std::vector<T> copy = in;
    copy.resize((size_t)rows * cols + 4);
    // Rows of 8-bit maps are padded to 4 bytes; build the padded block.
    int step = img_row_step(in_type | 1, cols);
    // The vector zero-fills the block, so row padding and the eight spare bytes are zero.
    std::vector<uint8_t> block((size_t)rows * step + 8);
    for (int r = 0; r < rows; r++)
        memcpy(&block[(size_t)r * step], &copy[(size_t)r * cols], sizeof(T) * cols);
    // The view only points at block, and nothing is allocated for the source.
    img_matrix src = img_matrix_view(rows, cols, in_type | 1, block.data());
    img_matrix* dst = nullptr;
    img_seal_outline_gaps(&src, &dst, request);
    std::vector<int64_t> out;
    // This reports the element type the call chose when the caller asks for it.
    if (out_type) *out_type = dst->type & IMG_ELEM_MASK;
    for (int r = 0; r < rows; r++) {
        const uint8_t* row = dst->data + (size_t)r * dst->step;
        for (int c = 0; c < cols; c++) {
            switch (dst->type & IMG_ELEM_MASK) {
            case IMG_U8:
                out.push_back(row[c]);
                break;
            case IMG_S32:
                out.push_back(((const int32_t*)row)[c]);
                break;
            case IMG_S64:
                out.push_back(((const int64_t*)row)[c]);
                break;
            case IMG_F32:
                // Float outputs are truncated to int64 for comparison.
                out.push_back((int64_t)((const float*)row)[c]);
                break;
            default:
                out.push_back(-99);
                break;
            }
        }
    }
    img_matrix_destroy(dst);
    return out;
}

// In each expected map, where two set cells meet only at a corner of a 2 x 2 block, the block's
// other two cells come out as 1, replacing whatever was there (the 9 and the 7). Set cells not
// replaced keep their value (the 255s). Single rows and columns have no 2 x 2 block and come back
// unchanged.
TEST(ImgSeal, EightBitMaps) {
    const struct {
        const char* name;
        int rows, cols;
        std::vector<uint8_t> in;
        std::vector<int64_t> out;
    } cases[] = {
        {"diagonal", 2, 2, {1, 0, 0, 1}, {1, 1, 1, 1}},
        {"anti-diagonal", 2, 2, {0, 1, 1, 0}, {1, 1, 1, 1}},
        {"L of three", 2, 2, {1, 1, 0, 1}, {1, 1, 1, 1}},
        {"255 on the diagonal survives", 2, 2, {255, 0, 0, 255}, {255, 1, 1, 255}},
        {"255 on the anti-diagonal: rule 3 overwrites the copy",
         2,
         2,
         {0, 255, 255, 0},
         {1, 255, 255, 1}},
        {"horizontal line unchanged",
         3,
         4,
         {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0},
         {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}},
        {"vertical line unchanged", 3, 3, {0, 1, 0, 0, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 1, 0, 0, 1, 0}},
        {"one row copied", 1, 5, {0, 7, 1, 0, 200}, {0, 7, 1, 0, 200}},
        {"one column copied", 3, 1, {3, 0, 9}, {3, 0, 9}},
        {"all zero", 3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // A staircase outline becomes 4-connected; a value set by the rules
        // from the row above is not overwritten by the copy (the 7 below).
        {"staircase",
         3,
         4,
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 7, 1, 0},
         {1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 0}},
        {"sealed over a large value", 2, 3, {1, 0, 0, 9, 1, 0}, {1, 1, 0, 1, 1, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sealed(c.in, c.rows, c.cols, IMG_U8, 0), c.out) << c.name;
}

// The 2 x 2 cases reuse the diagonal rule, so filled cells are 1 whatever the output type.
TEST(ImgSeal, ConversionsAndTypes) {
    img_type t = 0;
    // 32-bit values copied into 8 bits are clamped.
    EXPECT_EQ(sealed(std::vector<int32_t>{300, 0, 0, -5}, 2, 2, IMG_S32, IMG_U8, &t),
              (std::vector<int64_t>{255, 1, 1, 0}));
    EXPECT_EQ(t, IMG_U8);
    // Set means non-zero at full width: -5 is set.
    EXPECT_EQ(sealed(std::vector<int32_t>{0, -5, 2, 0}, 2, 2, IMG_S32, 0, &t),
              (std::vector<int64_t>{1, -5, 2, 1}));
    EXPECT_EQ(t, IMG_S32);
    // 64-bit: low 32 bits into 32, then clamped into 8; 2^32 is set though
    // its low bits are 0.
    const int64_t big = (1LL << 32) + 7;
    EXPECT_EQ(sealed(std::vector<int64_t>{big, 0, 0, 0}, 2, 2, IMG_S64, IMG_S32),
              (std::vector<int64_t>{7, 0, 0, 0}));
    // The low 32 bits of -(2^40) - 3 are -3, which clamps to 0, and those of 2^32 are 0. Both
    // cells are still set, so the other diagonal fills with 1.
    EXPECT_EQ(
        sealed(std::vector<int64_t>{-(1LL << 40) - 3, 0, 0, 1LL << 32}, 2, 2, IMG_S64, IMG_U8),
        (std::vector<int64_t>{0, 1, 1, 0}));
    // An 8-bit 200 is widened unchanged into 64S. There is only one set cell, so nothing is
    // filled.
    EXPECT_EQ(sealed(std::vector<uint8_t>{200, 0, 0, 0}, 2, 2, IMG_U8, IMG_S64, &t),
              (std::vector<int64_t>{200, 0, 0, 0}));
    EXPECT_EQ(t, IMG_S64);
    // A floating request is replaced by the input's type.
    EXPECT_EQ(sealed(std::vector<uint8_t>{1, 0, 0, 1}, 2, 2, IMG_U8, IMG_F32, &t),
              (std::vector<int64_t>{1, 1, 1, 1}));
    EXPECT_EQ(t, IMG_U8);
    // Floating input gives an all-zero floating output.
    EXPECT_EQ(sealed(std::vector<float>{1, 0, 0, 1}, 2, 2, IMG_F32, 0, &t),
              (std::vector<int64_t>{0, 0, 0, 0}));
    EXPECT_EQ(t, IMG_F32);
}

// The input is a diagonal that would seal to all 1s. Because the supplied output is 64F rather
// than the 8U the call chooses, it is kept but only cleared to zero.
TEST(ImgSeal, CallerOutputOfOtherTypeIsClearedOnly) {
    uint8_t px[8] = {1, 0, 0, 0, 0, 1, 0, 0};
    img_matrix src = img_matrix_view(2, 2, IMG_U8 | 1, px);
    img_matrix* dst = img_matrix_create(2, 2, IMG_F64 | 1, nullptr);
    for (int i = 0; i < 4; i++)
        ((double*)dst->data)[i] = 5.0;
    img_matrix* given = dst;
    img_seal_outline_gaps(&src, &dst, 0);
    EXPECT_EQ(dst, given);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(((double*)dst->data)[i], 0.0);
    img_matrix_destroy(dst);
}

} // namespace
