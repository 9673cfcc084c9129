// Autocrop: the box of the pixels whose alpha is not zero, copied exactly.
#include <gtest/gtest.h>

#include "sk_fixtures.h"
#include "sk_image_autocrop.h"

namespace {

// One pixel to set in an image that starts out fully transparent.
struct Ink {
    int x, y;
    Rgba colour;
};

struct CropCase {
    const char* name;
    int width, height;
    std::vector<Ink> ink;
    int left, top, right, bottom; // expected box, inclusive; right < left: no result
};
void PrintTo(const CropCase& c, std::ostream* os) {
    *os << c.name;
}

// Each colour has a nonzero alpha. kFaint's alpha of 1 checks that the smallest visible value
// still counts.
const Rgba kOpaque{10, 20, 30, 255}, kFaint{0, 0, 1, 1}, kHalf{60, 0, 64, 128};

// For example, in "columns_2_to_4_of_row_3" the inked pixels at x 2, 3 and 4 of row 3 give the box
// 2..4 by 3..3, which is a 3 by 1 result.
const CropCase kCases[] = {
    {"one_pixel_at_5_7", 12, 10, {{5, 7, kHalf}}, 5, 7, 5, 7},
    {"fully_transparent", 8, 8, {}, 0, 0, -1, -1},
    {"columns_2_to_4_of_row_3", 8, 6, {{2, 3, kOpaque}, {3, 3, kHalf}, {4, 3, kFaint}}, 2, 3, 4, 3},
    // Taller than wide: rows are exactly 3 bytes of alpha.
    {"three_by_a_thousand", 3, 1000, {{1, 200, kOpaque}, {2, 900, kHalf}}, 1, 200, 2, 900},
    {"ink_in_the_corners", 9, 5, {{0, 4, kFaint}, {8, 0, kOpaque}}, 0, 0, 8, 4},
    {"width_one", 1, 5, {{0, 2, kHalf}}, 0, 2, 0, 2},
    // Rows are scanned eight bytes at a time: ink on both sides of a word edge.
    {"across_word_edges", 21, 3, {{7, 0, kFaint}, {8, 2, kHalf}, {16, 2, kOpaque}}, 7, 0, 16, 2},
};

class Autocrop : public testing::TestWithParam<CropCase> {};

TEST_P(Autocrop, KeepsTheBoxOfVisiblePixels) {
    const CropCase& c = GetParam();
    // Row-major storage: the pixel (x, y) sits at y * width + x.
    std::vector<Rgba> pixels(size_t(c.width) * size_t(c.height), Rgba{0, 0, 0, 0});
    for (const Ink& i : c.ink)
        pixels[size_t(i.y) * c.width + i.x] = i.colour;
    const auto image = makeImage(c.width, c.height, pixels);
    ASSERT_TRUE(image);
    ImagePtr cropped(sk_image_autocrop(image.get()));
    EXPECT_EQ(imagePixels(image.get()), pixels) << "the input is left as it was";
    // A case marked right < left expects sk_image_autocrop to return null.
    if (c.right < c.left) {
        EXPECT_EQ(cropped, nullptr);
        return;
    }
    ASSERT_NE(cropped, nullptr);
    // The bounds are inclusive, so left 2 and right 4 give a width of 3.
    const int w = c.right - c.left + 1, h = c.bottom - c.top + 1;
    ASSERT_EQ(sk_image_get_width(cropped.get()), w);
    ASSERT_EQ(sk_image_get_height(cropped.get()), h);
    std::vector<Rgba> box;
    // The expected result is the source box copied row by row, so colours must survive the crop
    // exactly, not just alpha.
    for (int y = c.top; y <= c.bottom; ++y)
        for (int x = c.left; x <= c.right; ++x)
            box.push_back(pixels[size_t(y) * c.width + x]);
    EXPECT_EQ(imagePixels(cropped.get()), box);
}

INSTANTIATE_TEST_SUITE_P(Cases, Autocrop, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AutocropWhole, AFullyVisibleImageComesBackUnchanged) {
    std::vector<Rgba> pixels;
    // The alpha is 100 + i, at most 119, so every pixel is visible and the box covers the whole
    // image.
    for (int i = 0; i < 5 * 4; ++i)
        pixels.push_back(Rgba{uint8_t(i), uint8_t(2 * i), uint8_t(i / 2), uint8_t(100 + i)});
    const auto image = makeImage(5, 4, pixels);
    ImagePtr cropped(sk_image_autocrop(image.get()));
    ASSERT_NE(cropped, nullptr);
    // Even uncropped, the result is a new image rather than the input pointer.
    EXPECT_NE(cropped.get(), image.get());
    EXPECT_EQ(sk_image_get_width(cropped.get()), 5);
    EXPECT_EQ(sk_image_get_height(cropped.get()), 4);
    EXPECT_EQ(imagePixels(cropped.get()), pixels);
}

TEST(AutocropWhole, NullGivesNull) {
    EXPECT_EQ(sk_image_autocrop(nullptr), nullptr);
}

// An alpha-only image is cropped by its own alpha.
TEST(AutocropWhole, AlphaOnlyImage) {
    // The only nonzero byte is at index 6 = 1 * 4 + 2, which is column 2 of row 1, so the crop is
    // 1 by 1 and reads back as {0, 0, 0, 7}.
    const uint8_t plane[4 * 3] = {0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0};
    const sk_imageinfo_t info = alphaInfo(4, 3);
    ImagePtr mask(sk_image_new_raster_copy(&info, plane, 4));
    ImagePtr cropped(sk_image_autocrop(mask.get()));
    ASSERT_NE(cropped, nullptr);
    EXPECT_EQ(imagePixels(cropped.get()), (std::vector<Rgba>{{0, 0, 0, 7}}));
}

} // namespace
