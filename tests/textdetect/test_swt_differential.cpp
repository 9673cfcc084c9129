// The detector against its literal reference, on the rendered corpus and on
// a few hundred small random images with random parameter blocks: every
// stroke-width map, glyph list, line and result must be identical.
// ORMIX_SWT_CORPUS=full runs the full corpus and the benchmark screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ref_detector.h"
#include "swt.h"
#include "swt_config.h"
#include "swt_corpus.h"
#include "swt_glyphs.h"
#include "swt_lines.h"
#include "swt_stroke.h"

namespace {

// Only the exact value "full" switches the mode.
bool full_corpus() {
    const char* v = std::getenv("ORMIX_SWT_CORPUS");
    return v && std::string(v) == "full";
}

// The full run also appends the three benchmark screens, so it checks more pages than swt_corpus
// gives.
std::vector<CorpusPage> pages() {
    std::vector<CorpusPage> out = swt_corpus(!full_corpus());
    if (full_corpus())
        for (const char* kind : {"ui", "dense", "sparse"})
            out.push_back(swt_screen(kind));
    return out;
}

// Copies each row's cols × element-size bytes and skips the bytes between that and step. Two maps
// with different row padding therefore compare equal when their pixels do. For example, 10 float
// columns give 40 bytes per row even if step is 48. The int64_t keeps y × step from overflowing
// int.
std::vector<uint8_t> bytes_of(const img_matrix* m) {
    std::vector<uint8_t> out;
    const int row = m->cols * int(img_elem_size(m->type));
    for (int y = 0; y < m->rows; ++y)
        out.insert(out.end(), m->data + int64_t(y) * m->step, m->data + int64_t(y) * m->step + row);
    return out;
}

// Takes ownership and frees the array. The bytes are count × elem_size from data, so a byte
// comparison checks the order and every field of every rectangle.
std::vector<uint8_t> result_bytes(img_array* res) {
    std::vector<uint8_t> out(res->data, res->data + int64_t(res->count) * res->elem_size);
    swt_free(res);
    return out;
}

// Only the bounds are used, for the line counts in a failure message.
std::vector<img_rect> line_bounds(img_array* lines) {
    std::vector<img_rect> out;
    for (int i = 0; i < lines->count; ++i) {
        const swt_line& l = reinterpret_cast<swt_line*>(lines->data)[i];
        out.push_back(l.bounds);
    }
    return out;
}

// Lines must match in order: bounds byte for byte, glyph count, and the glyph index list element
// by element.
bool same_lines(img_array* a, img_array* b) {
    if (a->count != b->count) return false;
    for (int i = 0; i < a->count; ++i) {
        const swt_line &p = reinterpret_cast<swt_line*>(a->data)[i],
                       &q = reinterpret_cast<swt_line*>(b->data)[i];
        if (std::memcmp(&p.bounds, &q.bounds, sizeof p.bounds) != 0 || p.count != q.count ||
            !std::equal(p.glyphs, p.glyphs + p.count, q.glyphs))
            return false;
    }
    return true;
}

// Frees the glyph array after copying count × elem_size bytes.
std::vector<uint8_t> glyph_bytes(img_array* glyphs) {
    std::vector<uint8_t> out(glyphs->data,
                             glyphs->data + int64_t(glyphs->count) * glyphs->elem_size);
    img_array_destroy(glyphs);
    return out;
}

// Both extractors get the same arguments. A negative max-enclosed is raised to 0 here, the value
// the boundary test shows the detector treating it as.
img_array* glyphs_of(const img_matrix* image, const img_matrix* map, const swt_config& c,
                     bool literal) {
    auto extract = literal ? ref_extract_glyphs : swt_extract_glyphs;
    return extract(image, map, c.glyph_max_height, c.glyph_min_height, c.glyph_min_pixels,
                   std::max(c.glyph_max_enclosed, 0), c.glyph_max_aspect, c.glyph_max_width_cv);
}

// The corpus is built once per suite in SetUpTestSuite and shared by every test of the suite. It
// is deleted in TearDownTestSuite.
class Differential : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { corpus_ = new std::vector<CorpusPage>(pages()); }
    static void TearDownTestSuite() { delete corpus_; }
    static std::vector<CorpusPage>* corpus_;
};
std::vector<CorpusPage>* Differential::corpus_ = nullptr;

// Each page runs with word splitting on and then off. The raw result bytes of the two detectors
// must be equal.
TEST_F(Differential, ResultsAreIdentical) {
    for (const CorpusPage& page : *corpus_)
        for (int split : {1, 0}) {
            swt_config cfg = swt_default_config;
            cfg.split_words = split;
            // A fresh copy of the page for each setting.
            GreyImage img = page.image;
            const auto fast = result_bytes(swt_detect(img.px.data(), img.width, img.height, &cfg));
            const auto slow = result_bytes(ref_detect(img.px.data(), img.width, img.height, &cfg));
            EXPECT_EQ(fast, slow) << page.name << " split_words " << split;
        }
}

// Odd parameter blocks from scripts: the two detectors still agree, and every
// rectangle lies inside the image.
struct OddBlock {
    const char* name;
    void (*edit)(swt_config&);
};

// Each entry edits one or two fields of the defaults. Some values are out of range, NaN or zero,
// to reach the guards inside the stages.
const OddBlock kOddBlocks[] = {
    {"kernel_1", [](swt_config& c) { c.kernel_size = 1; }},
    {"kernel_5", [](swt_config& c) { c.kernel_size = 5; }},
    {"thresholds_crossed",
     [](swt_config& c) {
         // A low threshold above the high one.
         c.edge_low = 300;
         c.edge_high = 20;
     }},
    {"thresholds_negative",
     [](swt_config& c) {
         c.edge_low = -50;
         c.edge_high = -1;
     }},
    {"aspect_0_drops_all", [](swt_config& c) { c.glyph_max_aspect = 0; }},
    {"aspect_nan", [](swt_config& c) { c.glyph_max_aspect = NAN; }},
    {"any_size_glyph",
     [](swt_config& c) {
         c.glyph_min_height = 0;
         c.glyph_max_height = INT32_MAX;
         c.glyph_min_pixels = -1;
     }},
    {"cv_nan", [](swt_config& c) { c.glyph_max_width_cv = NAN; }},
    {"pair_ratios_nan",
     [](swt_config& c) {
         c.pair_max_thickness_ratio = NAN;
         c.pair_max_height_ratio = NAN;
     }},
    {"intensity_diff_negative", [](swt_config& c) { c.pair_max_intensity_diff = -1; }},
    {"lines_of_any_count",
     [](swt_config& c) {
         c.line_min_glyphs = -5;
         c.line_min_elongation = -1;
     }},
    {"merge_shares_nan",
     [](swt_config& c) {
         c.merge_overlap_large = NAN;
         c.merge_overlap_small = NAN;
     }},
    {"merge_shares_0",
     [](swt_config& c) {
         c.merge_overlap_large = 0;
         c.merge_overlap_small = 0;
     }},
    {"word_gap_nan", [](swt_config& c) { c.word_gap_ratio = NAN; }},
    {"word_gap_0", [](swt_config& c) { c.word_gap_ratio = 0; }},
};

TEST_F(Differential, OddParameterBlocksAgreeAndStayInside) {
    // At most the first two pages; the size check covers a corpus with fewer.
    for (size_t p = 0; p < 2 && p < corpus_->size(); ++p) {
        const CorpusPage& page = (*corpus_)[p];
        for (const OddBlock& odd : kOddBlocks) {
            swt_config cfg = swt_default_config;
            odd.edit(cfg);
            GreyImage img = page.image;
            img_array* res = swt_detect(img.px.data(), img.width, img.height, &cfg);
            ASSERT_NE(res, nullptr);
            for (int i = 0; i < swt_len(res); ++i) {
                const img_rect r = *swt_get(res, i);
                // A rectangle must have a positive size and end at or before the image's right and
                // bottom edges.
                EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.width >= 1 && r.height >= 1 &&
                            r.x + r.width <= img.width && r.y + r.height <= img.height)
                    << page.name << " " << odd.name << ": " << r.x << "," << r.y << " " << r.width
                    << "x" << r.height;
            }
            const auto slow = result_bytes(ref_detect(img.px.data(), img.width, img.height, &cfg));
            // res is read in the loop above before result_bytes frees it here, so these two steps
            // cannot swap.
            EXPECT_EQ(result_bytes(res), slow) << page.name << " " << odd.name;
        }
    }
}

// Both polarities, and on the first pages every map element type and
// polarities the driver never uses (steps of 0, 2 and 3 pixels).
TEST_F(Differential, StrokeWidthMapsAreIdentical) {
    int page_no = 0;
    for (const CorpusPage& page : *corpus_) {
        GreyImage img = page.image;
        img_matrix* header = img.header();
        // Only the first two pages run all 25 pairs of five polarities and five types. Later pages
        // run only type 0 with polarities 1 and -1.
        const bool all_types = page_no++ < 2;
        for (int polarity : {1, -1, 0, 2, -3})
            for (img_type type : {0u, IMG_U8, IMG_F32, IMG_S64, IMG_F64}) {
                if ((type != 0 || (polarity != 1 && polarity != -1)) && !all_types) continue;
                swt_config cfg = swt_default_config;
                cfg.polarity = polarity;
                img_matrix *fast = nullptr, *slow = nullptr;
                swt_stroke_widths(header, &fast, type, cfg);
                ref_stroke_widths(header, &slow, type, cfg);
                EXPECT_EQ(bytes_of(fast), bytes_of(slow))
                    << page.name << " polarity " << polarity << " type " << type;
                if (type == 0 && (polarity == 1 || polarity == -1)) {
                    // Both extractors get the same fast map, which has just matched the reference,
                    // so a difference here comes from glyph extraction alone.
                    EXPECT_EQ(glyph_bytes(glyphs_of(header, fast, cfg, false)),
                              glyph_bytes(glyphs_of(header, fast, cfg, true)))
                        << page.name << " polarity " << polarity;
                }
                // Both maps are freed in every pass, including the passes whose glyphs are not
                // compared.
                img_matrix_destroy(fast);
                img_matrix_destroy(slow);
            }
        img_matrix_destroy(header);
    }
}

// The line builder also without its pair pruning (a limit that is not a
// finite number of 0 or more).
TEST_F(Differential, LinesAreIdentical) {
    const swt_config& c = swt_default_config;
    for (const CorpusPage& page : *corpus_) {
        GreyImage img = page.image;
        img_matrix* header = img.header();
        swt_config cfg = c;
        // Lines are built from the polarity-1 map only.
        cfg.polarity = 1;
        img_matrix* map = nullptr;
        swt_stroke_widths(header, &map, 0, cfg);
        img_array* glyphs = swt_extract_glyphs(header, map, c.glyph_max_height, c.glyph_min_height,
                                               c.glyph_min_pixels, c.glyph_max_enclosed,
                                               c.glyph_max_aspect, c.glyph_max_width_cv);
        // The default ratio and 0 keep the pair pruning on. NaN, infinity and -1 turn it off.
        for (double overlap : {c.pair_overlap_ratio, 0.0, double(NAN), double(INFINITY), -1.0}) {
            img_array* fast =
                swt_build_lines(glyphs, c.pair_max_thickness_ratio, c.pair_max_height_ratio,
                                c.pair_max_intensity_diff, c.pair_max_distance_ratio, overlap,
                                c.line_min_elongation, c.line_min_glyphs);
            img_array* slow =
                ref_build_lines(glyphs, c.pair_max_thickness_ratio, c.pair_max_height_ratio,
                                c.pair_max_intensity_diff, c.pair_max_distance_ratio, overlap,
                                c.line_min_elongation, c.line_min_glyphs);
            EXPECT_TRUE(same_lines(fast, slow))
                << page.name << " overlap ratio " << overlap << ": " << line_bounds(fast).size()
                << " against " << line_bounds(slow).size() << " lines";
            // Line arrays are freed with swt_lines_destroy; the glyph array they were built from
            // is freed with img_array_destroy after all five runs.
            swt_lines_destroy(fast);
            swt_lines_destroy(slow);
        }
        img_array_destroy(glyphs);
        img_matrix_destroy(map);
        img_matrix_destroy(header);
    }
}

// ---- random images and parameter blocks ------------------------------------

// A small grey image with rows of letter-like shapes (bars, rings, arches),
// blocks and noise on a flat or sloped ground, so that edges, rays, glyphs,
// lines and word cuts all occur.
GreyImage random_image(std::mt19937& rng) {
    // Both bounds are inclusive, so pick(0, 4) == 0 is a one-in-five chance. One image in five is
    // tiny, at most 24 by 16; the rest are 40 to 128 by 20 to 64.
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int w = pick(0, 4) == 0 ? pick(3, 24) : pick(40, 128),
              h = pick(0, 4) == 0 ? pick(3, 16) : pick(20, 64);
    const int ground = pick(0, 255);
    GreyImage img(w, h, uint8_t(ground));
    // For one image in six, the ground is a slope. pick is drawn again for every pixel, so the
    // step along x jitters between 1 and 3.
    if (pick(0, 5) == 0)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.at(x, y) = uint8_t((x * pick(1, 3) + y) & 255);
    // Clips to the image. For example, with w = 50, a rect at x = 45 of width 10 is cut to 5. A
    // rectangle starting past the right or bottom edge is skipped.
    auto rect = [&](int x, int y, int rw, int rh, uint8_t v) {
        if (x < w && y < h)
            img.fill_rect(std::max(x, 0), std::max(y, 0), std::min(rw, w - x), std::min(rh, h - y),
                          v);
    };
    for (int rows = pick(0, 6) == 0 ? 0 : pick(1, 3); rows > 0; --rows) {
        // One ink in five is any grey. Otherwise it lies at least 80 levels from the ground, on
        // whichever side has room. For example, ground 200 gives 0 to 120 and ground 50 gives 130
        // to 255. Neither range can be empty.
        const uint8_t ink = uint8_t(pick(0, 4) == 0 ? pick(0, 255)
                                    : ground > 127  ? pick(0, ground - 80)
                                                    : pick(ground + 80, 255));
        const int lh = pick(8, 18), stroke = pick(0, 4) == 0 ? 1 : pick(2, 4);
        int x = pick(0, 10);
        // When the image is shorter than the letter height, max(0, ...) keeps the range valid and
        // rect clips the letters.
        const int y = pick(0, std::max(0, h - lh));
        for (int letters = pick(3, 9); letters > 0 && x < w; --letters) {
            // At least one pixel wider than the stroke, so rings and arches keep both sides.
            const int lw = pick(stroke + 1, lh);
            switch (pick(0, 2)) {
            case 0:
                rect(x, y, stroke, lh, ink);
                break; // a bar
            case 1:    // a ring
                rect(x, y, lw, stroke, ink);
                rect(x, y + lh - stroke, lw, stroke, ink);
                rect(x, y, stroke, lh, ink);
                rect(x + lw - stroke, y, stroke, lh, ink);
                break;
            default: // an arch
                rect(x, y, lw, stroke, ink);
                rect(x, y, stroke, lh, ink);
                rect(x + lw - stroke, y, stroke, lh, ink);
                break;
            }
            // One gap in five is 6 to 14 pixels, wide enough that word cuts occur.
            x += lw + (pick(0, 4) == 0 ? pick(6, 14) : pick(1, 4));
        }
    }
    for (int shapes = pick(0, 4); shapes > 0; --shapes)
        rect(pick(0, w - 1), pick(0, h - 1), pick(1, w), pick(1, 6), uint8_t(pick(0, 255)));
    // In one image in four, noise of ±40 is added to every pixel, clamped to 0 to 255.
    if (pick(0, 3) == 0)
        for (uint8_t& p : img.px)
            p = uint8_t(std::clamp(int(p) + pick(-40, 40), 0, 255));
    return img;
}

// Defaults for the most part; each field is varied now and then, sometimes
// to values no script should pass.
swt_config random_block(std::mt19937& rng) {
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto real = [&rng](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    // A one-in-three chance.
    auto now_and_then = [&] { return pick(0, 2) == 0; };
    swt_config c = swt_default_config;
    // The sizes include 0 and an even size; the stage-level checks below skip a size of 0 or less.
    if (now_and_then()) c.kernel_size = std::array<int, 6>{1, 3, 5, 7, 0, 2}[size_t(pick(0, 5))];
    if (now_and_then()) {
        // Drawn independently, so the thresholds may cross or be negative.
        c.edge_low = pick(-10, 300);
        c.edge_high = pick(-10, 400);
    }
    // Glyph size limits are redrawn for every case, keeping 8 and 300 one time in four.
    c.glyph_min_height = pick(0, 3) == 0 ? 8 : pick(0, 6);
    c.glyph_max_height = pick(0, 3) == 0 ? 300 : pick(1, 60);
    c.glyph_min_pixels = pick(0, 5) == 0 ? 38 : pick(-1, 20);
    // Includes -1, to cover the negative case.
    c.glyph_max_enclosed = pick(-1, 4);
    if (now_and_then()) c.glyph_max_aspect = pick(0, 5) == 0 ? double(NAN) : real(0.0, 12.0);
    if (now_and_then()) c.glyph_max_width_cv = real(0.0, 2.0);
    if (now_and_then()) {
        c.pair_max_thickness_ratio = real(0.5, 4.0);
        c.pair_max_height_ratio = real(0.5, 4.0);
        c.pair_max_intensity_diff = pick(-1, 255);
        c.pair_max_distance_ratio = real(0.0, 6.0);
        // One ratio in six is infinite, which turns the pair pruning off, and the range also
        // reaches negative values.
        c.pair_overlap_ratio = pick(0, 5) == 0 ? double(INFINITY) : real(-1.0, 3.0);
    }
    if (pick(0, 5) == 0) {
        c.line_min_elongation = real(-1.0, 4.0);
        c.line_min_glyphs = pick(-1, 5);
    }
    if (now_and_then()) {
        c.merge_overlap_large = real(0.0, 1.0);
        c.merge_overlap_small = real(0.0, 1.0);
    }
    // Word splitting is on or off in every case, independent of the other fields.
    c.split_words = pick(0, 1);
    if (now_and_then()) c.word_gap_ratio = real(0.0, 2.0);
    return c;
}

TEST(DifferentialRandom, ResultsMapsAndGlyphsAreIdentical) {
    // A fixed seed, so a failing case number can be reproduced.
    std::mt19937 rng(20261214);
    int with_rects = 0, with_glyphs = 0;
    for (int n = 0; n < 400; ++n) {
        GreyImage img = random_image(rng);
        const swt_config cfg = random_block(rng);
        const auto fast = result_bytes(swt_detect(img.px.data(), img.width, img.height, &cfg));
        const auto slow = result_bytes(ref_detect(img.px.data(), img.width, img.height, &cfg));
        // Stops at the first mismatch, since later stage checks on the same case would add little.
        ASSERT_EQ(fast, slow) << "case " << n << ": " << img.width << "x" << img.height;
        with_rects += !fast.empty();

        // Images under 3 pixels on a side and non-positive kernels are left to the swt_detect
        // comparison above.
        if (img.width < 3 || img.height < 3 || cfg.kernel_size <= 0) continue;
        img_matrix* header = img.header();
        for (int polarity : {1, -1}) {
            swt_config c = cfg;
            c.polarity = polarity;
            img_matrix *map = nullptr, *literal = nullptr;
            swt_stroke_widths(header, &map, 0, c);
            ref_stroke_widths(header, &literal, 0, c);
            EXPECT_EQ(bytes_of(map), bytes_of(literal)) << "case " << n << " polarity " << polarity;
            const auto glyphs = glyph_bytes(glyphs_of(header, map, c, false));
            EXPECT_EQ(glyphs, glyph_bytes(glyphs_of(header, map, c, true)))
                << "case " << n << " polarity " << polarity;
            with_glyphs += !glyphs.empty();
            img_matrix_destroy(map);
            img_matrix_destroy(literal);
        }
        img_matrix_destroy(header);
    }
    // The cases reach every stage, not only the empty results.
    std::printf("random cases: %d with rectangles, %d passes with glyphs\n", with_rects,
                with_glyphs);
    // Ensures the random cases reach the later stages, not only empty results: at least 40 of 400
    // give rectangles, and at least 150 of up to 800 map passes give glyphs.
    EXPECT_GE(with_rects, 40);
    EXPECT_GE(with_glyphs, 150);
}

// 32-bit images whose derivatives leave the 16-bit range take the
// transform's general path; small values keep to the packed one.
TEST(DifferentialRandom, WideImagesGiveIdenticalMaps) {
    std::mt19937 rng(32);
    for (int n = 0; n < 40; ++n) {
        // Sizes range from 8 to 47 wide and 8 to 37 high.
        const int w = 8 + int(rng() % 40), h = 8 + int(rng() % 30);
        // Odd cases scale the checker values by 4000, for example 200 to 800000, beyond the 16-bit
        // range. Even cases keep them small.
        const int32_t scale = n % 2 ? 4000 : 1;
        std::vector<int32_t> px(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[size_t(y) * size_t(w) + size_t(x)] =
                    ((x / 3 + y / 5) % 2 ? 200 : 20) * scale + int32_t(rng() % 9);
        // The header is built over px and destroyed at the end of the iteration, before px leaves
        // scope.
        img_matrix* header = img_matrix_create(h, w, IMG_S32 | 1 | IMG_BORROWED_DATA, px.data());
        for (int polarity : {1, -1}) {
            swt_config c = swt_default_config;
            c.polarity = polarity;
            // The thresholds scale with the pixels, so the odd cases find the same edges relative
            // to their values.
            c.edge_low *= scale;
            c.edge_high *= scale;
            img_matrix *map = nullptr, *literal = nullptr;
            swt_stroke_widths(header, &map, 0, c);
            ref_stroke_widths(header, &literal, 0, c);
            EXPECT_EQ(bytes_of(map), bytes_of(literal)) << "case " << n << " polarity " << polarity;
            img_matrix_destroy(map);
            img_matrix_destroy(literal);
        }
        img_matrix_destroy(header);
    }
}

} // namespace
