// The region of a frame's visible pixels that a canvas without a compositing
// manager takes as its shape: alpha above 0 counts, whatever the colour;
// pixels may be RGBA or alpha bytes alone, rows may come bottom first
// (OpenGL); at a device pixel ratio above 1 a logical pixel is shown when
// any of its device pixels is.
#include "canvas_shape.h"

#include <gtest/gtest.h>

#include <QRect>
#include <QRegion>

#include <cstdint>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// RGBA 8888 pixels from rows of text: '#' opaque white, '+' half
// transparent, '~' colour with alpha 0 (not visible), '.' transparent.
// Each row is padded to `rowBytes`.
std::vector<unsigned char> pixelsOf(const std::vector<std::string>& rows, size_t rowBytes) {
    std::vector<unsigned char> out(rows.size() * rowBytes, 0xEE);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            unsigned char* p = &out[y * rowBytes + 4 * x];
            const char c = rows[y][x];
            const int colour = c == '#' ? 255 : c == '+' ? 64 : c == '~' ? 200 : 0;
            const int alpha = c == '#' ? 255 : c == '+' ? 64 : 0;
            const unsigned char rgba[4] = {uint8_t(colour), uint8_t(colour / 2), uint8_t(colour),
                                           uint8_t(alpha)};
            std::copy(rgba, rgba + 4, p);
        }
    return out;
}

QRegion unionOf(const std::vector<QRect>& rects) {
    QRegion region;
    for (const QRect& r : rects)
        region += r;
    return region;
}

struct Case {
    const char* name;
    std::vector<std::string> rows; // top row first
    double ratio;
    std::vector<QRect> shown; // logical pixels
};

TEST(CanvasAlphaRegion, VisiblePixelsMakeTheRegion) {
    const Case cases[] = {
        {"nothing visible", {".......", ".......", "......."}, 1.0, {}},
        {"colour without alpha is not visible", {"~~~~", "~~~~"}, 1.0, {}},
        {"one pixel", {".........", ".....+...", "........."}, 1.0, {{5, 1, 1, 1}}},
        {"runs repeated on the next row make one band",
         {"##..##.", "##..##.", "......."},
         1.0,
         {{0, 0, 2, 2}, {4, 0, 2, 2}}},
        {"runs across the four-pixel steps",
         {"#...####...+#..#", "................", "...............#"},
         1.0,
         {{0, 0, 1, 1}, {4, 0, 4, 1}, {11, 0, 2, 1}, {15, 0, 1, 1}, {15, 2, 1, 1}}},
        {"everything visible", {"#####", "#####"}, 1.0, {{0, 0, 5, 2}}},
        {"ratio 2: a device pixel shows its logical pixel",
         {"....", "....", "....", "...#"},
         2.0,
         {{1, 1, 1, 1}}},
        {"ratio 1.5: device pixels shared by two logical pixels show both",
         {"..#", "...", "..."},
         1.5,
         {{1, 0, 1, 1}}},
        {"ratio 1.5: a device row between two logical rows shows in both",
         {"...", "#..", "..."},
         1.5,
         {{0, 0, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = int(c.rows[0].size()), height = int(c.rows.size());
        const size_t rowBytes = 4 * size_t(width) + 8; // padded rows
        const QRegion expect = unionOf(c.shown);
        for (bool bottomUp : {false, true}) {
            SCOPED_TRACE(bottomUp ? "bottom row first" : "top row first");
            std::vector<std::string> rows = c.rows;
            if (bottomUp) std::reverse(rows.begin(), rows.end());
            const std::vector<unsigned char> rgba = pixelsOf(rows, rowBytes);
            EXPECT_EQ(canvasAlphaRegion(rgba.data(), 4, width, height, rowBytes, bottomUp, c.ratio),
                      expect);
            // The alpha bytes alone, rows padded by 3.
            const size_t alphaRowBytes = size_t(width) + 3;
            std::vector<unsigned char> alpha(alphaRowBytes * size_t(height), 0);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    alpha[size_t(y) * alphaRowBytes + size_t(x)] =
                        rgba[size_t(y) * rowBytes + 4 * size_t(x) + 3];
            EXPECT_EQ(
                canvasAlphaRegion(alpha.data(), 1, width, height, alphaRowBytes, bottomUp, c.ratio),
                expect)
                << "alpha only";
        }
    }
}

TEST(CanvasAlphaRegion, NoPixelsGiveTheEmptyRegion) {
    const unsigned char one[4] = {255, 255, 255, 255};
    EXPECT_TRUE(canvasAlphaRegion(nullptr, 4, 4, 4, 16, false, 1.0).isEmpty());
    EXPECT_TRUE(canvasAlphaRegion(one, 4, 0, 1, 4, false, 1.0).isEmpty());
    EXPECT_TRUE(canvasAlphaRegion(one, 4, 1, 0, 4, false, 1.0).isEmpty());
    EXPECT_TRUE(canvasAlphaRegion(one, 3, 1, 1, 4, false, 1.0).isEmpty()) << "3 bytes a pixel";
    EXPECT_EQ(canvasAlphaRegion(one, 4, 1, 1, 4, false, 0.0), QRegion(0, 0, 1, 1))
        << "a ratio that is no ratio counts as 1";
}

} // namespace
