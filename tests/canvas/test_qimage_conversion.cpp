// Qt images to drawing images and back: RGBA 8888 premultiplied bytes, row
// by row, whatever the Qt image's format and row padding.
#include <gtest/gtest.h>

#include <QImage>

#include <cstring>

#include "sk_fixtures.h"
#include "sk_image_qt.h"
#include "sk_objects.h"

namespace {

struct FormatCase {
    const char* name;
    QImage image;
    std::vector<Rgba> expect;
};
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

QImage argb32() {
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 128));
    image.setPixel(1, 0, qRgba(10, 200, 30, 255));
    return image;
}

QImage rgb32() {
    QImage image(1, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, 0xFF102030);
    image.setPixel(0, 1, 0x00FFFFFF); // the unused byte is not alpha
    return image;
}

QImage indexed() {
    QImage image(3, 1, QImage::Format_Indexed8);
    image.setColorTable({qRgb(1, 2, 3), qRgba(255, 255, 255, 0), qRgba(0, 0, 200, 51)});
    for (int x = 0; x < 3; ++x)
        image.setPixel(x, 0, uint(x));
    return image;
}

// Width 3 at three bytes a pixel: 9 bytes of pixels in a 12-byte row.
QImage rgb888Padded() {
    QImage image(3, 2, QImage::Format_RGB888);
    image.fill(QColor(7, 8, 9));
    image.setPixel(2, 1, qRgb(200, 100, 50));
    return image;
}

const FormatCase kCases[] = {
    {"argb32", argb32(), {{128, 0, 0, 128}, {10, 200, 30, 255}}},
    {"rgb32", rgb32(), {{16, 32, 48, 255}, {255, 255, 255, 255}}},
    {"indexed8", indexed(), {{1, 2, 3, 255}, {0, 0, 0, 0}, {0, 0, 40, 51}}},
    {"rgb888_padded_rows",
     rgb888Padded(),
     {{7, 8, 9, 255},
      {7, 8, 9, 255},
      {7, 8, 9, 255},
      {7, 8, 9, 255},
      {7, 8, 9, 255},
      {200, 100, 50, 255}}},
};

class FromQImage : public testing::TestWithParam<FormatCase> {};

TEST_P(FromQImage, GivesPremultipliedRgbaBytes) {
    const FormatCase& c = GetParam();
    ImagePtr image(skImageFromQImage(c.image));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(sk_image_get_width(image.get()), c.image.width());
    EXPECT_EQ(sk_image_get_height(image.get()), c.image.height());
    EXPECT_EQ(imagePixels(image.get()), c.expect);
}

INSTANTIATE_TEST_SUITE_P(Formats, FromQImage, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QImageConversion, RoundTripIsExact) {
    std::vector<Rgba> pixels;
    for (int i = 0; i < 7 * 5; ++i) {
        const uint8_t a = uint8_t(i * 7);
        pixels.push_back(Rgba{uint8_t(a / 3), uint8_t(a / 2), a, a});
    }
    const auto image = makeImage(7, 5, pixels);
    const QImage qt = qImageFromSkImage(image.get());
    ASSERT_EQ(qt.format(), QImage::Format_RGBA8888_Premultiplied);
    ASSERT_EQ(qt.size(), QSize(7, 5));
    for (int y = 0; y < 5; ++y)
        ASSERT_EQ(std::memcmp(qt.constScanLine(y), &pixels[size_t(y) * 7], 7 * 4), 0)
            << "row " << y;
    ImagePtr back(skImageFromQImage(qt));
    EXPECT_EQ(imagePixels(back.get()), pixels);
}

TEST(QImageConversion, NullAndEmptyGiveNull) {
    EXPECT_TRUE(qImageFromSkImage(nullptr).isNull());
    EXPECT_EQ(skImageFromQImage(QImage()), nullptr);
    EXPECT_EQ(skImageFromQImage(QImage(0, 0, QImage::Format_ARGB32)), nullptr);
}

// An image whose pixels cannot be read (here one holding a format the
// drawing calls do not read) gives a transparent image of its size, never
// whatever the fresh buffer held.
TEST(QImageConversion, UnreadablePixelsGiveTheTransparentImage) {
    auto* odd = new sk_image_t;
    odd->pixels = QImage(3, 2, QImage::Format_RGB888);
    odd->pixels.fill(Qt::white);
    const QImage out = qImageFromSkImage(odd);
    sk_image_unref(odd);
    ASSERT_EQ(out.size(), QSize(3, 2));
    ASSERT_EQ(out.format(), QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(out.pixel(x, y), 0u) << x << ", " << y;
}

} // namespace
