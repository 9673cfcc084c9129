// The overlay the masked-frame benchmarks draw: a full-screen grid of 40
// numbered cells (8 x 5 over 1920 x 1080), as a script draws one with the
// drawing calls: lines as a 1 x 1 white image stretched, and the numbers as
// images of digits (the calls have no text drawing), 5 x 7 glyphs drawn 4x.
// `first` is the number of the first cell: two values give two frames
// whose visible pixels differ.
#pragma once

#include "sk_api.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bench_grid {

constexpr int kW = 1920, kH = 1080, kColumns = 8, kRows = 5;
constexpr int kScale = 4, kGlyphW = 5, kGlyphH = 7;

// 5 x 7 digit glyphs, '#' inked.
inline const char* const kGlyphs[10][kGlyphH] = {
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},
};

struct GridImages {
    sk_image_t* line = nullptr;
    std::array<sk_image_t*, 10> digits{};
    GridImages() {
        const uint8_t white[4] = {255, 255, 255, 255};
        const sk_imageinfo_t one{nullptr, 1, 1, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL};
        line = sk_image_new_raster_copy(&one, white, 4);
        const sk_imageinfo_t glyph{nullptr, kGlyphW, kGlyphH, SK_COLORTYPE_RGBA_8888,
                                   SK_ALPHATYPE_PREMUL};
        for (int d = 0; d < 10; ++d) {
            std::vector<uint8_t> pixels;
            for (const char* row : kGlyphs[d])
                for (int x = 0; x < kGlyphW; ++x) {
                    const uint8_t v = row[x] == '#' ? 255 : 0;
                    pixels.insert(pixels.end(), {v, v, uint8_t(v / 2), v});
                }
            digits[size_t(d)] = sk_image_new_raster_copy(&glyph, pixels.data(), kGlyphW * 4);
        }
    }
    ~GridImages() {
        sk_image_unref(line);
        for (sk_image_t* d : digits)
            sk_image_unref(d);
    }
    GridImages(const GridImages&) = delete;
    GridImages& operator=(const GridImages&) = delete;
};

inline const GridImages& gridImages() {
    static const GridImages images;
    return images;
}

inline void fill(sk_canvas_t* canvas, sk_image_t* image, float l, float t, float r, float b,
                 float w, float h) {
    const sk_rect_t src{0, 0, w, h}, dst{l, t, r, b};
    sk_canvas_draw_image_rect(canvas, image, &src, &dst, nullptr);
}

// The grid in global coordinates of a full-screen canvas at (0, 0).
inline void drawGrid(sk_canvas_t* canvas, int first) {
    const GridImages& g = gridImages();
    const float cellW = float(kW) / kColumns, cellH = float(kH) / kRows;
    for (int c = 1; c < kColumns; ++c)
        fill(canvas, g.line, c * cellW - 1, 0, c * cellW + 1, kH, 1, 1);
    for (int r = 1; r < kRows; ++r)
        fill(canvas, g.line, 0, r * cellH - 1, kW, r * cellH + 1, 1, 1);
    const float digitW = kGlyphW * kScale, digitH = kGlyphH * kScale, gap = kScale;
    for (int i = 0; i < kColumns * kRows; ++i) {
        const std::string number = std::to_string(first + i);
        const float width = number.size() * (digitW + gap) - gap;
        float x = (i % kColumns + 0.5f) * cellW - width / 2;
        const float y = (i / kColumns + 0.5f) * cellH - digitH / 2;
        for (char ch : number) {
            fill(canvas, g.digits[size_t(ch - '0')], x, y, x + digitW, y + digitH, kGlyphW,
                 kGlyphH);
            x += digitW + gap;
        }
    }
}

} // namespace bench_grid
