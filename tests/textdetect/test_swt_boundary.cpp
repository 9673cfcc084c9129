// What scripts can hand to the exported functions: every guard at the
// boundary, as one table, plus the accessors' checks and the promise that
// nothing the caller owns is written.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "grey_image.h"
#include "swt.h"
#include "swt_config.h"

namespace {

std::vector<img_rect> rects(img_array* res) {
    std::vector<img_rect> out;
    for (int i = 0; i < swt_len(res); ++i)
        out.push_back(*swt_get(res, i));
    swt_free(res);
    return out;
}

bool same(const std::vector<img_rect>& a, const std::vector<img_rect>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const img_rect& p, const img_rect& q) {
               return std::memcmp(&p, &q, sizeof p) == 0;
           });
}

GreyImage text_like() {
    return bar_row({10, 21, 32, 43, 54, 65}, 8, 24);
}

struct Guard {
    const char* name;
    bool null_pixels;
    int32_t width, height; // 0: the text-like image's own
    void (*edit)(swt_config&);
};

class BoundaryGuard : public ::testing::TestWithParam<Guard> {};

// Each of these would crash, read past the buffer or exhaust the stack
// without its guard; each gives a valid empty result instead. The buffer is
// the small text-like image, so a size above it that got through would be
// read out of bounds (the sanitizer build reports that).
TEST_P(BoundaryGuard, GivesEmptyResult) {
    const Guard& g = GetParam();
    GreyImage img = text_like();
    swt_config cfg = swt_default_config;
    if (g.edit) g.edit(cfg);
    img_array* res =
        swt_detect(g.null_pixels ? nullptr : img.px.data(), g.width ? g.width : img.width,
                   g.height ? g.height : img.height, &cfg);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(swt_len(res), 0);
    swt_free(res);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoundaryGuard,
    ::testing::Values(
        Guard{"null_pixels", true, 0, 0, nullptr}, Guard{"two_by_two", false, 2, 2, nullptr},
        Guard{"two_rows", false, 0, 2, nullptr}, Guard{"two_columns", false, 2, 0, nullptr},
        Guard{"negative_width", false, -100, 0, nullptr},
        Guard{"negative_height", false, 0, -7, nullptr},
        Guard{"above_2_26_pixels", false, 8193, 8192, nullptr},
        Guard{"int_max_square", false, INT_MAX, INT_MAX, nullptr},
        Guard{"kernel_0", false, 0, 0, [](swt_config& c) { c.kernel_size = 0; }},
        Guard{"kernel_negative", false, 0, 0, [](swt_config& c) { c.kernel_size = -3; }},
        Guard{"kernel_32", false, 0, 0, [](swt_config& c) { c.kernel_size = 32; }},
        Guard{"kernel_int_max", false, 0, 0, [](swt_config& c) { c.kernel_size = INT_MAX; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoundaryGuard, TextLikeImageIsFoundWithoutGuards) {
    GreyImage img = text_like();
    EXPECT_EQ(rects(swt_detect(img.px.data(), img.width, img.height, nullptr)).size(), 1u);
    swt_config cfg = swt_default_config;
    cfg.kernel_size = 31; // the largest size allowed still runs
    img_array* res = swt_detect(img.px.data(), img.width, img.height, &cfg);
    ASSERT_NE(res, nullptr);
    swt_free(res);
}

TEST(BoundaryGuard, NegativeMaxEnclosedCountsAsZero) {
    // A ring around four blobs: kept only while the enclosure test is off.
    GreyImage img(260, 80, 255);
    for (int k = 0; k < 5; ++k) {
        const int x = 10 + 46 * k;
        img.fill_rect(x, 10, 40, 4, 0);
        img.fill_rect(x, 46, 40, 4, 0);
        img.fill_rect(x, 10, 4, 40, 0);
        img.fill_rect(x + 36, 10, 4, 40, 0);
        for (int b = 0; b < 4; ++b)
            img.fill_rect(x + 8 + 6 * b, 22, 3, 14, 0);
    }
    auto run = [&](int32_t max_enclosed) {
        swt_config cfg = swt_default_config;
        cfg.glyph_max_enclosed = max_enclosed;
        return rects(swt_detect(img.px.data(), img.width, img.height, &cfg));
    };
    const std::vector<img_rect> off = run(0);
    EXPECT_FALSE(same(off, run(3))) << "the fixture must depend on the enclosure test";
    EXPECT_TRUE(same(run(-1), off));
    EXPECT_TRUE(same(run(INT_MIN), off));
}

TEST(Accessors, NullAndOutOfRange) {
    EXPECT_EQ(swt_len(nullptr), 0);
    swt_free(nullptr);
    EXPECT_EQ(swt_get(nullptr, 0), nullptr);

    GreyImage img = text_like();
    img_array* res = swt_detect(img.px.data(), img.width, img.height, nullptr);
    ASSERT_EQ(swt_len(res), 1);
    EXPECT_EQ(static_cast<void*>(swt_get(res, 0)), static_cast<void*>(res->data));
    EXPECT_EQ(swt_get(res, 1), nullptr);
    EXPECT_EQ(swt_get(res, -1), nullptr);
    EXPECT_EQ(swt_get(res, INT_MIN), nullptr);
    swt_free(res);
}

TEST(ParameterBlock, NullMeansDefaultsAndUnreadFieldsDoNotMatter) {
    GreyImage img = text_like();
    const std::vector<img_rect> defaults =
        rects(swt_detect(img.px.data(), img.width, img.height, nullptr));
    ASSERT_FALSE(defaults.empty());

    swt_config cfg = swt_default_config;
    cfg.reserved_a = -9;
    cfg.reserved_b = 123456;
    cfg.reserved_c = INT_MIN;
    cfg.polarity = 77;
    cfg.pad_60 = -1;
    cfg.pad_100 = 42;
    const swt_config before = cfg;
    const std::vector<uint8_t> pixels = img.px;
    EXPECT_TRUE(same(rects(swt_detect(img.px.data(), img.width, img.height, &cfg)), defaults));
    EXPECT_EQ(std::memcmp(&cfg, &before, sizeof cfg), 0) << "the caller's block is never written";
    EXPECT_EQ(img.px, pixels) << "the caller's pixels are never written";
}

} // namespace
