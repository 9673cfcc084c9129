// The detector's stages on hand-made inputs: working blocks, glyphs from
// small stroke-width maps, pairing and chaining, line keeping, overlap
// grouping, word cuts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "grey_image.h"
#include "swt_block.h"
#include "swt_config.h"
#include "swt_glyphs.h"
#include "swt_lines.h"
#include "swt_words.h"

namespace {

// ---- working blocks --------------------------------------------------------

// Sizes on both sides of the point where blocks stop coming from malloc and
// are mapped, and past a huge page.
TEST(Blocks, ZeroedBlocksAreZeroAlignedAndWholeWritable) {
    for (const size_t bytes :
         {size_t(0), size_t(1), size_t(1) << 20, (size_t(1) << 20) - 65, (size_t(5) << 20) + 3}) {
        // Each size is tried twice, zeroed and then plain. A request of 0 bytes must still give a
        // non-null pointer, and 1 MiB - 65 and 5 MiB + 3 check sizes that are not round.
        unsigned char* p = static_cast<unsigned char*>(swt_block_zeroed(bytes));
        ASSERT_NE(p, nullptr) << bytes;
        // Both kinds of block must start on a 16-byte boundary, whichever source they come from.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << bytes;
        EXPECT_EQ(std::count(p, p + bytes, 0), std::ptrdiff_t(bytes)) << bytes;
        // The zeroed block was only read so far; writing every byte then shows that the whole
        // length is writable and not just its zeroed start.
        std::memset(p, 0xa5, bytes);
        swt_block_free(p);
        // A plain block has no promised contents, so it is only written over its full length and
        // never read.
        void* q = swt_block_alloc(bytes);
        ASSERT_NE(q, nullptr) << bytes;
        std::memset(q, 0x5a, bytes);
        swt_block_free(q);
    }
    // Freeing a null block must do nothing, as free does.
    swt_block_free(nullptr);
}

TEST(Blocks, RefusesSizesNoMemoryHolds) {
    // The plain and zeroed calls report an impossible size by returning null, but the typed
    // wrapper throws std::bad_alloc instead.
    EXPECT_EQ(swt_block_alloc(SIZE_MAX), nullptr);
    EXPECT_EQ(swt_block_zeroed(SIZE_MAX / 2 + 1), nullptr);
    // SIZE_MAX / 4 elements of 8 bytes need about twice SIZE_MAX bytes, so the count times the
    // element size does not fit in size_t.
    EXPECT_THROW(swt_block<uint64_t>(SIZE_MAX / 4), std::bad_alloc);
}

TEST(Blocks, MatrixViewCoversItsBlock) {
    swt_block_matrix m;
    // A 1100 x 1000 matrix of 32-bit cells is 4,400,000 bytes; the final argument asks for zeroed
    // cells, as the check of the last row shows.
    swt_block_matrix_make(&m, 1100, 1000, IMG_S32, true);
    EXPECT_EQ(m.view.rows, 1100);
    EXPECT_EQ(m.view.cols, 1000);
    // Rows are packed with no padding: 1000 cells of 4 bytes give a step of 4000.
    EXPECT_EQ(m.view.step, 4000);
    EXPECT_EQ(m.view.data, m.cells.get());
    // The last row starts 1099 * 4000 = 4,396,000 bytes into the block; the loop checks all 4000
    // of its bytes.
    const uint8_t* last_row = m.view.data + int64_t(1099) * m.view.step;
    EXPECT_TRUE(std::all_of(last_row, last_row + 4000, [](uint8_t b) { return b == 0; }));
    img_matrix* as_matrix = &m.view;
    // The view is a header over the block and does not own it, so destroying it must leave the
    // cells readable, as the next line checks.
    img_matrix_destroy(as_matrix); // an external header: leaves the block alone
    EXPECT_EQ(m.view.data[0], 0);
}

// ---- glyph extraction ------------------------------------------------------

struct Map {
    img_matrix* m;
    // The type IMG_S32 | 1 gives one 32-bit channel per cell, and clearing it makes every cell
    // without a stroke read as width 0.
    Map(int rows, int cols) : m(img_matrix_create(rows, cols, IMG_S32 | 1, nullptr)) {
        img_matrix_clear(m);
    }
    ~Map() { img_matrix_destroy(m); }
    // Column x is indexed inside row y, and the row is found through step rather than through
    // cols.
    int32_t& at(int x, int y) {
        return reinterpret_cast<int32_t*>(m->data + size_t(y) * m->step)[x];
    }
};

struct Limits {
    // Fields are in the order of swt_extract_glyphs' limit arguments; a test changes only the
    // limit it is about.
    int32_t max_height = 300, min_height = 1, min_pixels = 1, max_enclosed = 3;
    double max_aspect = 8.0, max_cv = 0.83;
};

std::vector<swt_glyph> glyphs_of(Map& map, GreyImage& grey, const Limits& l = {}) {
    img_matrix* header = grey.header();
    // Glyphs are copied out of the result array before it is destroyed, so the vector outlives it.
    img_array* a = swt_extract_glyphs(header, map.m, l.max_height, l.min_height, l.min_pixels,
                                      l.max_enclosed, l.max_aspect, l.max_cv);
    std::vector<swt_glyph> out(reinterpret_cast<swt_glyph*>(a->data),
                               reinterpret_cast<swt_glyph*>(a->data) + a->count);
    img_array_destroy(a);
    img_matrix_destroy(header);
    return out;
}

TEST(Glyphs, LonePixelIsOneGlyphWithItsWidth) {
    Map map(9, 9);
    GreyImage grey(9, 9, 40);
    // A single cell of width 6 at (4, 5) makes a 1 x 1 box whose centre is that cell, with zero
    // spread and mean 6. Its intensity is the grey value 40 under it.
    map.at(4, 5) = 6;
    const std::vector<swt_glyph> g = glyphs_of(map, grey);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].bounds.x, 4);
    EXPECT_EQ(g[0].bounds.y, 5);
    EXPECT_EQ(g[0].bounds.width, 1);
    EXPECT_EQ(g[0].bounds.height, 1);
    EXPECT_EQ(g[0].centre.x, 4);
    EXPECT_EQ(g[0].centre.y, 5);
    EXPECT_EQ(g[0].thickness, 6);
    EXPECT_EQ(g[0].intensity, 40);
    EXPECT_EQ(g[0].width_std, 0.0);
    EXPECT_EQ(g[0].width_mean, 6.0);
    EXPECT_EQ(g[0].contour, nullptr);

    // An all-zero map has no stroke pixels and so gives no glyph at all.
    Map empty(9, 9);
    EXPECT_TRUE(glyphs_of(empty, grey).empty());
}

TEST(Glyphs, RunAlongTopRowHasInfiniteAxisRatio) {
    Map map(5, 12);
    GreyImage grey(12, 5, 0);
    // A run one pixel tall has no extent across it, so this candidate is dropped by the aspect
    // limit however high that limit is.
    for (int x = 2; x < 7; ++x)
        map.at(x, 0) = 3;
    EXPECT_TRUE(glyphs_of(map, grey).empty());
}

struct StrokeCase {
    const char* name;
    std::vector<int32_t> widths; // 2 x 2 blocks of equal pixels, left to right
    size_t glyphs;
    int32_t thickness; // of the first glyph
};

class StrokeWidths : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(StrokeWidths, JoinAndMedian) {
    const StrokeCase& c = GetParam();
    // Block i covers columns 2i+1 and 2i+2 on rows 1 and 2, so neighbouring blocks touch and a
    // border of zeros surrounds them. For example, widths {4, 13} give a 4 x 6 map.
    Map map(4, 2 * int(c.widths.size()) + 2);
    GreyImage grey(map.m->cols, 4, 0);
    for (int i = 0; i < int(c.widths.size()); ++i)
        for (int k = 0; k < 4; ++k)
            map.at(2 * i + 1 + k % 2, 1 + k / 2) = c.widths[size_t(i)];
    Limits l;
    // Both the aspect and the width-spread limits are raised, so only joining and the median
    // decide the outcome.
    l.max_aspect = 1e9; // the shape is not under test here
    l.max_cv = 1e9;
    const std::vector<swt_glyph> g = glyphs_of(map, grey, l);
    // Each block adds 4 equal pixels. For "four", the 16 sorted widths are 1,1,1,1,3,3,3,3,5,…,
    // and the 8th is 3. For "three", the 6th of 12 is 4. For "far_apart", 13 exceeds 3 * 4, so the
    // blocks stay two glyphs.
    ASSERT_EQ(g.size(), c.glyphs);
    EXPECT_EQ(g[0].thickness, c.thickness);
}

// Within a factor 3 of the running reference joins; the thickness is the
// lower median.
INSTANTIATE_TEST_SUITE_P(Table, StrokeWidths,
                         ::testing::Values(StrokeCase{"far_apart", {4, 13}, 2, 4},
                                           StrokeCase{"within_3", {4, 12}, 1, 4},
                                           StrokeCase{"two", {2, 4}, 1, 2},
                                           StrokeCase{"three", {2, 4, 6}, 1, 4},
                                           StrokeCase{"four", {7, 5, 3, 1}, 1, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Glyphs, IntensityTruncates) {
    Map map(4, 4);
    GreyImage grey(4, 4, 11);
    map.at(1, 1) = map.at(2, 1) = map.at(1, 2) = 3;
    grey.at(1, 1) = 10; // 32 / 3
    Limits l;
    l.max_aspect = 1e9;
    // The three pixels form an L, so the aspect limit is lifted to keep it.
    const std::vector<swt_glyph> g = glyphs_of(map, grey, l);
    ASSERT_EQ(g.size(), 1u);
    // The grey values 10, 11 and 11 sum to 32, and the mean 10.67 drops to 10 rather than rounding
    // to 11.
    EXPECT_EQ(g[0].intensity, 10);
}

TEST(Glyphs, HeightLimitsAreInclusive) {
    Limits l;
    l.min_height = 8;
    l.max_height = 300;
    l.max_aspect = 1e9;
    // A column two pixels wide is tested at each side of both limits. Heights 8 and 300 are kept;
    // heights 7 and 301 are not.
    for (auto [h, kept] : {std::pair{7, false}, {8, true}, {300, true}, {301, false}}) {
        Map map(h + 2, 4);
        GreyImage grey(4, h + 2, 0);
        for (int y = 1; y <= h; ++y)
            map.at(1, y) = map.at(2, y) = 3;
        EXPECT_EQ(glyphs_of(map, grey, l).size(), kept ? 1u : 0u) << "height " << h;
    }
}

// A square ring with small blobs inside: dropped when its box holds more than
// max_enclosed other candidates. The blobs count even when dropped
// themselves (here for their stroke-width spread).
TEST(Glyphs, EnclosureCountsOtherCandidates) {
    for (auto [blobs, max_enclosed, ring_kept] :
         {std::tuple{4, 3, false}, {3, 3, true}, {4, 0, true}}) {
        Map map(30, 30);
        GreyImage grey(30, 30, 0);
        for (int i = 2; i < 28; ++i)
            map.at(i, 2) = map.at(i, 27) = map.at(2, i) = map.at(27, i) = 4;
        for (int b = 0; b < blobs; ++b) { // 2 x 2, widths 2 and 6: std 2 > 0.45 * mean 4
            map.at(6 + 5 * b, 10) = map.at(6 + 5 * b, 11) = 2;
            map.at(7 + 5 * b, 10) = map.at(7 + 5 * b, 11) = 6;
        }
        Limits l;
        // The third case keeps the ring even with four blobs inside, so a max_enclosed of 0 turns
        // the enclosure count off.
        l.max_enclosed = max_enclosed;
        l.max_cv = 0.45;
        const std::vector<swt_glyph> g = glyphs_of(map, grey, l);
        ASSERT_EQ(g.size(), ring_kept ? 1u : 0u) << blobs << " blobs, max " << max_enclosed;
        if (ring_kept) {
            // The ring spans columns 2 through 27, which is 26 pixels.
            EXPECT_EQ(g[0].bounds.width, 26);
        }
    }
}

// The grey sum of a component of more than 2^31 / 255 pixels does not wrap.
TEST(Glyphs, IntensityOfHugeComponent) {
    // The side gives 8,421,604 pixels, and 255 times that is 2,147,509,020. This is just above
    // 2,147,483,648, so a 32-bit sum would wrap.
    const int side = 2902; // 2902^2 * 255 > 2^31
    Map map(side, side);
    GreyImage grey(side, side, 255);
    for (int y = 0; y < side; ++y)
        std::fill_n(&map.at(0, y), side, 5);
    Limits l;
    // The default height limit of 300 is raised so that the one huge component is kept.
    l.max_height = side;
    const std::vector<swt_glyph> g = glyphs_of(map, grey, l);
    ASSERT_EQ(g.size(), 1u);
    // Every pixel is 255, so any sum that is kept whole gives a mean of exactly 255.
    EXPECT_EQ(g[0].intensity, 255);
}

// ---- pairs, chains and lines --------------------------------------------

swt_glyph glyph(int x, int y, int w, int h, int thickness = 3, int intensity = 0) {
    swt_glyph g{};
    g.bounds = img_rect{x, y, w, h};
    // The centre is the box's integer midpoint. Width statistics and the contour stay zero from
    // value-initialisation.
    g.centre = img_point{x + w / 2, y + h / 2};
    g.thickness = thickness;
    g.intensity = intensity;
    return g;
}

struct ChainCase {
    const char* name;
    int a_dx, a_dy, b_dx, b_dy;
    // With a shared first glyph, both pairs start at g[0]; otherwise a runs from g[0] and b ends
    // at g[0].
    bool shared_first; // else a's first is b's second
    int chained;
};

class PairsChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(PairsChain, DirectionWithinTangentFourSevenths) {
    const ChainCase& c = GetParam();
    swt_glyph g[3];
    swt_glyph_pair a{&g[0], &g[1], c.a_dx, c.a_dy};
    swt_glyph_pair b = c.shared_first ? swt_glyph_pair{&g[0], &g[2], c.b_dx, c.b_dy}
                                      : swt_glyph_pair{&g[2], &g[0], c.b_dx, c.b_dy};
    // The glyphs are never filled in, so the outcome here depends on the shared pointers and the
    // two directions.
    EXPECT_EQ(swt_pairs_chain(&a, &b, nullptr), c.chained);
    // Swapping the arguments must give the same answer in every case.
    EXPECT_EQ(swt_pairs_chain(&b, &a, nullptr), c.chained) << "symmetric";
}

INSTANTIATE_TEST_SUITE_P(
    Table, PairsChain,
    ::testing::Values(ChainCase{"linked_tangent_exactly_4_7", 7, 0, 7, 4, false, 0},
                      ChainCase{"linked_within", 7, 0, 8, 4, false, 1},
                      ChainCase{"linked_right_angle", 7, 0, 0, 7, false, 0},
                      ChainCase{"shared_first_opposite", 7, 0, -8, -4, true, 1},
                      ChainCase{"shared_first_same_way", 7, 0, 7, 0, true, 0},
                      // 4 * dot leaves 32 bits: the chain must still hold.
                      ChainCase{"linked_far_apart", 30000, 0, 30000, 0, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PairsChain, NoCommonGlyphNeverChains) {
    swt_glyph g[4];
    swt_glyph_pair a{&g[0], &g[1], 7, 0}, b{&g[2], &g[3], 7, 0};
    // Parallel pairs that share no glyph stay apart, whatever their directions.
    EXPECT_EQ(swt_pairs_chain(&a, &b, nullptr), 0);
}

// Lines of the given glyphs under the defaults, with min_glyphs as given.
std::vector<img_rect> lines_of(std::vector<swt_glyph> glyphs, int min_glyphs) {
    // The glyphs are copied in, and the lines are destroyed before the array that holds the glyphs
    // they were built from.
    img_array* a = img_array_create(sizeof(swt_glyph), int(glyphs.size()));
    for (const swt_glyph& g : glyphs)
        img_array_append(a, &g);
    const swt_config& c = swt_default_config;
    img_array* lines = swt_build_lines(a, c.pair_max_thickness_ratio, c.pair_max_height_ratio,
                                       c.pair_max_intensity_diff, c.pair_max_distance_ratio,
                                       c.pair_overlap_ratio, c.line_min_elongation, min_glyphs);
    std::vector<img_rect> out;
    for (int i = 0; i < lines->count; ++i)
        out.push_back(reinterpret_cast<swt_line*>(lines->data)[i].bounds);
    swt_lines_destroy(lines);
    img_array_destroy(a);
    return out;
}

struct PairCase {
    const char* name;
    swt_glyph a, b;
    size_t lines;
};

class TwoGlyphs : public ::testing::TestWithParam<PairCase> {};

// Under the defaults, thickness 3 against 2 pairs but 4 against 2 does not, and an intensity
// difference of 31 pairs but 32 does not. Boxes that only touch across a row do not pair.
TEST_P(TwoGlyphs, LimitsAreInclusive) {
    EXPECT_EQ(lines_of({GetParam().a, GetParam().b}, 2).size(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TwoGlyphs,
    ::testing::Values(
        PairCase{"thickness_3_2_at_limit", glyph(0, 0, 8, 10, 3), glyph(14, 0, 8, 10, 2), 1},
        PairCase{"thickness_4_2_beyond", glyph(0, 0, 8, 10, 4), glyph(14, 0, 8, 10, 2), 0},
        PairCase{"intensity_diff_31", glyph(0, 0, 8, 10, 3, 100), glyph(14, 0, 8, 10, 3, 131), 1},
        PairCase{"intensity_diff_32", glyph(0, 0, 8, 10, 3, 100), glyph(14, 0, 8, 10, 3, 132), 0},
        PairCase{"boxes_touch_vertically", glyph(0, 0, 8, 10), glyph(14, 10, 8, 10), 0},
        PairCase{"line_width_19_height_10", glyph(0, 0, 5, 10), glyph(14, 0, 5, 10), 0},
        PairCase{"line_width_20_height_10", glyph(0, 0, 6, 10), glyph(14, 0, 6, 10), 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lines, FewerThanTwoGlyphsGiveNoLine) {
    EXPECT_TRUE(lines_of({}, 2).empty());
    // Even with min_glyphs 1, one glyph has no partner to pair with, so it forms no line.
    EXPECT_TRUE(lines_of({glyph(0, 0, 50, 10)}, 1).empty());
}

TEST(Lines, AddingAHeldGlyphChangesNothing) {
    swt_glyph a = glyph(0, 0, 5, 10), b = glyph(10, 2, 5, 10);
    swt_line line{};
    swt_line_add_glyph(&line, &a);
    swt_line_add_glyph(&line, &b);
    // Adding a again leaves the count at 2. The bounds are the union of 0..5 x 0..10 and 10..15 x
    // 2..12, which is 15 wide and 12 high.
    swt_line_add_glyph(&line, &a);
    EXPECT_EQ(line.count, 2);
    EXPECT_EQ(line.bounds.x, 0);
    EXPECT_EQ(line.bounds.y, 0);
    EXPECT_EQ(line.bounds.width, 15);
    EXPECT_EQ(line.bounds.height, 12);
    // The line's glyph list was allocated by swt_line_add_glyph, and the test frees it itself.
    std::free(line.glyphs);
}

// ---- overlap and words -----------------------------------------------------

struct OverlapCase {
    const char* name;
    img_rect a, b;
    int overlap;
};

class LinesOverlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(LinesOverlap, LargeAndSmallShares) {
    const OverlapCase& c = GetParam();
    swt_line a{c.a, 0, nullptr}, b{c.b, 0, nullptr};
    // The large share comes first and the small share second, as swt_lines_overlap reads them.
    double shares[2] = {swt_default_config.merge_overlap_large,
                        swt_default_config.merge_overlap_small};
    // Offsets of 1 and 3 share 90 and 70 of 100 pixels, and only 90 merges. A 10 x 10 box inside
    // 11 x 91 (1001) does not merge, but inside 27 x 37 (999) it does, so the cut falls between
    // these.
    EXPECT_EQ(swt_lines_overlap(&a, &b, shares), c.overlap);
    EXPECT_EQ(swt_lines_overlap(&b, &a, shares), c.overlap) << "symmetric";
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinesOverlap,
    ::testing::Values(OverlapCase{"identical", {5, 5, 20, 8}, {5, 5, 20, 8}, 1},
                      OverlapCase{"share_an_edge", {0, 0, 10, 10}, {10, 0, 10, 10}, 0},
                      OverlapCase{"offset_1", {0, 0, 10, 10}, {1, 0, 10, 10}, 1},
                      OverlapCase{"offset_3", {0, 0, 10, 10}, {3, 0, 10, 10}, 0},
                      OverlapCase{"inside_area_1001", {0, 0, 10, 10}, {0, 0, 11, 91}, 0},
                      OverlapCase{"inside_area_999", {0, 0, 10, 10}, {0, 0, 27, 37}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct SplitCase {
    const char* name;
    std::vector<int> gaps; // between glyph boxes 5 wide, left to right
    double ratio;
    std::vector<int> word_glyphs; // glyphs per word, left to right
};

class SplitWords : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitWords, CutAtWideGapsWhenSpreadExceedsMean) {
    const SplitCase& c = GetParam();
    std::vector<swt_glyph> glyphs;
    int x = 3;
    glyphs.push_back(glyph(x, 4, 5, 10));
    for (int gap : c.gaps) {
        // Each glyph starts 5 + gap after the previous one, beginning at x = 3, so a negative gap
        // makes the boxes overlap.
        x += 5 + gap;
        glyphs.push_back(glyph(x, 4, 5, 10));
    }
    std::vector<swt_glyph*> order;
    for (swt_glyph& g : glyphs)
        order.push_back(&g);
    // The fixed seed makes the shuffled order the same on every run.
    std::shuffle(order.begin(), order.end(), std::mt19937(3)); // the splitter sorts them
    swt_line line{};
    for (swt_glyph* g : order)
        swt_line_add_glyph(&line, g);

    img_array* lines = img_array_create(sizeof(swt_line), 1);
    img_array_append(lines, &line);
    // The splitter returns one box per word, in left-to-right order.
    img_array* words = swt_split_words(lines, c.ratio);

    ASSERT_EQ(words->count, int(c.word_glyphs.size()));
    size_t first = 0;
    for (int w = 0; w < words->count; ++w) {
        const img_rect r = reinterpret_cast<img_rect*>(words->data)[w];
        const size_t last = first + size_t(c.word_glyphs[size_t(w)]) - 1;
        // A word spans from the left edge of its first glyph to the right edge of its last glyph,
        // which is x + 5.
        EXPECT_EQ(r.x, glyphs[first].bounds.x) << "word " << w;
        EXPECT_EQ(r.x + r.width, glyphs[last].bounds.x + 5) << "word " << w;
        first = last + 1;
    }
    img_array_destroy(words);
    std::free(line.glyphs);
    img_array_destroy(lines);
}

// For gaps {2,2,12,2,2}, the mean is 4 and the spread is sqrt(80/5) = 4; equal is not greater, so
// there is no cut. For {2,2,2,10,2,2}, the mean is 3.33 and the spread is 2.98: no cut at ratio
// 1.0, but a cut at 0.8 (2.67).
INSTANTIATE_TEST_SUITE_P(
    Table, SplitWords,
    ::testing::Values(SplitCase{"one_wide_gap", {1, 1, 20, 1, 1}, 1.0, {3, 3}},
                      SplitCase{"spread_equals_mean", {2, 2, 12, 2, 2}, 1.0, {6}},
                      SplitCase{"below_mean", {2, 2, 2, 10, 2, 2}, 1.0, {7}},
                      SplitCase{"below_mean_lower_ratio", {2, 2, 2, 10, 2, 2}, 0.8, {4, 3}},
                      SplitCase{"all_equal", {3, 3, 3}, 0.0, {4}},
                      SplitCase{"single_gap", {9}, 0.0, {2}},
                      SplitCase{"overlapping_boxes_gap_0", {-2, -2, 20, -2, -2}, 1.0, {3, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitWords, NoLinesNoWords) {
    img_array* lines = img_array_create(sizeof(swt_line), 0);
    // An empty line array still gives a valid word array, with a count of 0.
    img_array* words = swt_split_words(lines, 1.0);
    EXPECT_EQ(words->count, 0);
    img_array_destroy(words);
    img_array_destroy(lines);
}

} // namespace
