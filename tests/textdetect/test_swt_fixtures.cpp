// Hand-made images whose detection follows from the algorithm alone: bars
// of known stroke width, rows of bars, images without text.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "grey_image.h"
#include "swt.h"
#include "swt_config.h"
#include "swt_glyphs.h"
#include "swt_lines.h"
#include "swt_stroke.h"

namespace {

std::vector<img_rect> detect(GreyImage& img, int split_words) {
    swt_config cfg = swt_default_config;
    cfg.split_words = split_words;
    img_array* res = swt_detect(img.px.data(), img.width, img.height, &cfg);
    std::vector<img_rect> out;
    for (int i = 0; i < swt_len(res); ++i)
        out.push_back(*swt_get(res, i));
    swt_free(res);
    return out;
}

std::vector<int32_t> stroke_map(GreyImage& img, int polarity) {
    img_matrix* header = img.header();
    swt_config cfg = swt_default_config;
    cfg.polarity = polarity;
    img_matrix* map = nullptr;
    swt_stroke_widths(header, &map, 0, cfg);
    std::vector<int32_t> values;
    for (int y = 0; y < map->rows; ++y)
        for (int x = 0; x < map->cols; ++x)
            values.push_back(
                reinterpret_cast<const int32_t*>(map->data + size_t(y) * map->step)[x]);
    img_matrix_destroy(map);
    img_matrix_destroy(header);
    return values;
}

// Lines that one polarity pass finds, by the stages the driver runs.
std::vector<img_rect> pass_lines(GreyImage& img, int polarity) {
    const swt_config& c = swt_default_config;
    img_matrix* header = img.header();
    swt_config cfg = c;
    cfg.polarity = polarity;
    img_matrix* map = nullptr;
    swt_stroke_widths(header, &map, 0, cfg);
    img_array* glyphs =
        swt_extract_glyphs(header, map, c.glyph_max_height, c.glyph_min_height, c.glyph_min_pixels,
                           c.glyph_max_enclosed, c.glyph_max_aspect, c.glyph_max_width_cv);
    img_array* lines = swt_build_lines(
        glyphs, c.pair_max_thickness_ratio, c.pair_max_height_ratio, c.pair_max_intensity_diff,
        c.pair_max_distance_ratio, c.pair_overlap_ratio, c.line_min_elongation, c.line_min_glyphs);
    std::vector<img_rect> out;
    for (int i = 0; i < lines->count; ++i)
        out.push_back(reinterpret_cast<swt_line*>(lines->data)[i].bounds);
    swt_lines_destroy(lines);
    img_array_destroy(glyphs);
    img_matrix_destroy(map);
    img_matrix_destroy(header);
    return out;
}

void expect_near(const img_rect& got, const img_rect& want, int tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.x + got.width, want.x + want.width, tol);
    EXPECT_NEAR(got.y + got.height, want.y + want.height, tol);
}

class DarkBar : public ::testing::TestWithParam<int> {};

// A dark bar w columns wide across the whole image: every interior row holds
// w - 1 on the w + 1 columns from one left of the bar to its last column
// (both edge columns included), and the opposite polarity finds nothing.
TEST_P(DarkBar, WidthIsOneLessOnBothEdgeColumnsAndBetween) {
    const int w = GetParam(), left = 12, rows = 24;
    GreyImage img(w + 2 * left, rows, 255);
    img.fill_rect(left, 0, w, rows, 0);

    const std::vector<int32_t> dark = stroke_map(img, +1);
    for (int y = 3; y < rows - 3; ++y)
        for (int x = 0; x < img.width; ++x) {
            const int32_t want = (x >= left - 1 && x <= left + w - 1) ? w - 1 : 0;
            ASSERT_EQ(dark[size_t(y) * img.width + x], want) << "row " << y << " column " << x;
        }
    const std::vector<int32_t> light = stroke_map(img, -1);
    EXPECT_EQ(std::count(light.begin(), light.end(), 0), std::ptrdiff_t(light.size()));
}

INSTANTIATE_TEST_SUITE_P(Widths, DarkBar, ::testing::Values(3, 4, 5, 6, 8, 12, 20, 40));

TEST(RowOfBars, EvenPitchIsOneLineAndNotCut) {
    const std::vector<int> xs{10, 21, 32, 43, 54, 65}; // stroke 8, white gaps of 3
    GreyImage img = bar_row(xs, 8, 24);
    const img_rect line{9, 10, 65 + 8 - 9, 24};

    const std::vector<img_rect> lines = detect(img, 0);
    ASSERT_EQ(lines.size(), 1u);
    expect_near(lines[0], line, 2);
    const std::vector<img_rect> words = detect(img, 1);
    ASSERT_EQ(words.size(), 1u);
    expect_near(words[0], line, 2);
}

TEST(RowOfBars, OneWideGapSplitsIntoTwoWords) {
    const std::vector<int> xs{10, 21, 32, 57, 68, 79}; // the gap after the third bar is 17
    GreyImage img = bar_row(xs, 8, 24);

    ASSERT_EQ(detect(img, 0).size(), 1u);
    const std::vector<img_rect> words = detect(img, 1);
    ASSERT_EQ(words.size(), 2u);
    expect_near(words[0], img_rect{9, 10, 32 + 8 - 9, 24}, 2);
    expect_near(words[1], img_rect{56, 10, 79 + 8 - 56, 24}, 2);
}

// Alternating dark and light stripes on mid grey: the dark pass and the
// light pass each find a line over nearly the same area; the result holds it
// once, represented by the wider line (the dark pass's on a tie).
TEST(BothPolarities, SameTextFoundTwiceAppearsOnce) {
    GreyImage img(140, 50, 128);
    for (int k = 0; k < 10; ++k)
        img.fill_rect(20 + 8 * k, 12, 5, 24, k % 2 ? 255 : 0);

    const std::vector<img_rect> dark = pass_lines(img, +1), light = pass_lines(img, -1);
    ASSERT_EQ(dark.size(), 1u);
    ASSERT_EQ(light.size(), 1u);
    const img_rect want = light[0].width > dark[0].width ? light[0] : dark[0];
    for (int split : {0, 1}) {
        const std::vector<img_rect> got = detect(img, split);
        ASSERT_EQ(got.size(), 1u) << "split_words " << split;
        EXPECT_EQ(got[0].x, want.x);
        EXPECT_EQ(got[0].y, want.y);
        EXPECT_EQ(got[0].width, want.width);
        EXPECT_EQ(got[0].height, want.height);
    }
}

TEST(NoText, FlatAndNoiseImagesGiveNothing) {
    GreyImage flat(160, 90, 128);
    GreyImage noise(160, 90, 0);
    std::mt19937 rng(7);
    for (auto& p : noise.px)
        p = uint8_t(rng());
    for (GreyImage* img : {&flat, &noise})
        for (int split : {0, 1})
            EXPECT_TRUE(detect(*img, split).empty()) << "split_words " << split;
}

} // namespace
