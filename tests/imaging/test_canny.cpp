// Edge maps: hand-made step images with thresholds on both sides of the
// magnitudes, output types, and agreement with a plain reference (whole
// magnitude image, suppression by the same rules, hysteresis as repeated
// growth until nothing changes) on seeded random images.
#include "img_canny.h"

#include "img_derivative.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// rows x cols grey image: value(r, c).
template <class F> std::vector<uint8_t> image(int rows, int cols, F value) {
    // img_row_step may pad rows beyond cols bytes (8 for 5 columns, as the copies below rely on);
    // the padding stays 0.
    int step = img_row_step(IMG_U8 | 1, cols);
    std::vector<uint8_t> px((size_t)rows * step, 0);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            px[(size_t)r * step + c] = (uint8_t)value(r, c);
    return px;
}

// Output type 0 gives a dense one-channel 8-bit map, which is returned row by row without its
// padding.
std::vector<int> edges(std::vector<uint8_t>& px, int rows, int cols, double low, double high,
                       int kernel = 3) {
    img_matrix src = img_matrix_view(rows, cols, IMG_U8 | 1, px.data());
    img_matrix* dst = nullptr;
    img_edge_detect(&src, &dst, 0, kernel, low, high);
    EXPECT_EQ(dst->type, IMG_U8 | 1 | IMG_DENSE);
    std::vector<int> out;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            out.push_back(dst->data[(size_t)r * dst->step + c]);
    img_matrix_destroy(dst);
    return out;
}

std::vector<int> mask(int rows, int cols, bool (*on)(int r, int c)) {
    std::vector<int> m;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            m.push_back(on(r, c) ? 1 : 0);
    return m;
}

// kNone has no edge in a 5 × 5 image; kColumn1 has an edge in column 1 only.
const std::vector<int> kNone = std::vector<int>(25, 0);
const std::vector<int> kColumn1 = mask(5, 5, [](int, int c) { return c == 1; });

// Columns 0 and 1 at 0, columns 2 to 4 at v: with the 3 x 3 kernel the
// magnitude is 4 v in columns 1 and 2 and 0 elsewhere; column 2 loses the
// plateau to column 1.
TEST(ImgCanny, StepEdgeAgainstThresholds) {
    // Thresholds are rounded to the nearest integer, and an edge needs magnitude above low. With v
    // = 31 the magnitude is 124, so low 124 or 123.5 (rounded to 124) gives nothing, while 123.4
    // (rounded to 123) keeps column 1. With v = 51 it is 204, so high 204, 204.4 or 203.5 leaves
    // only a candidate, while 203.4 makes it an edge.
    const struct {
        const char* name;
        int v;
        double low, high;
        const std::vector<int>& expected;
    } cases[] = {
        {"strong step", 255, 124, 204, kColumn1},
        {"magnitude equal to low is no edge", 31, 124, 0, kNone},
        {"low 123.5 rounds up to 124", 31, 123.5, 0, kNone},
        {"low 123.4 rounds down to 123", 31, 123.4, 0, kColumn1},
        {"magnitude equal to high is only a candidate", 51, 0, 204, kNone},
        {"high 204.4 behaves as 204", 51, 0, 204.4, kNone},
        {"high 203.5 behaves as 204", 51, 0, 203.5, kNone},
        {"high 203.4 behaves as 203", 51, 0, 203.4, kColumn1},
        {"low 124.5 behaves as 125", 31, 124.5, 0, kNone},
    };
    for (const auto& c : cases) {
        int v = c.v;
        std::vector<uint8_t> px = image(5, 5, [v](int, int col) { return col >= 2 ? v : 0; });
        EXPECT_EQ(edges(px, 5, 5, c.low, c.high), c.expected) << c.name;
    }
}

TEST(ImgCanny, FlatTransposedAndTwoEdges) {
    // A flat image has magnitude 0 everywhere, which is not above low 0.
    std::vector<uint8_t> flat = image(5, 5, [](int, int) { return 77; });
    EXPECT_EQ(edges(flat, 5, 5, 0, 0), kNone);

    // The step across rows marks row 1, the plateau again going to the first of the two.
    std::vector<uint8_t> rows = image(5, 5, [](int r, int) { return r >= 2 ? 255 : 0; });
    EXPECT_EQ(edges(rows, 5, 5, 124, 204), mask(5, 5, [](int r, int) { return r == 1; }));

    // A weak edge (magnitude 240) in column 1 and a strong one (560) in
    // column 5, not joined: only the strong one is kept, unless the high
    // threshold drops below the weak magnitude.
    std::vector<uint8_t> two = image(4, 10, [](int, int c) {
        return c >= 6 ? 200 : c >= 2 ? 60 : 0;
    });
    EXPECT_EQ(edges(two, 4, 10, 124, 300), mask(4, 10, [](int, int c) { return c == 5; }));
    EXPECT_EQ(edges(two, 4, 10, 124, 200),
              mask(4, 10, [](int, int c) { return c == 1 || c == 5; }));
}

TEST(ImgCanny, OutputTypesAndInputTypes) {
    std::vector<uint8_t> px = image(5, 5, [](int, int c) { return c >= 2 ? 255 : 0; });
    img_matrix src = img_matrix_view(5, 5, IMG_U8 | 1, px.data());

    img_matrix* f = nullptr;
    // Three channels are asked for, yet the map still comes back with one.
    img_edge_detect(&src, &f, IMG_F32 | 3, 3, 124, 204);
    ASSERT_EQ(f->type, IMG_F32 | 1 | IMG_DENSE); // one channel whatever is asked
    img_matrix* d = nullptr;
    img_edge_detect(&src, &d, IMG_F64, 3, 124, 204);
    img_matrix* l = nullptr;
    img_edge_detect(&src, &l, IMG_S64, 3, 124, 204);
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 5; c++) {
            EXPECT_EQ(((float*)(f->data + r * f->step))[c], c == 1 ? 1.0f : 0.0f);
            EXPECT_EQ(((double*)(d->data + r * d->step))[c], c == 1 ? 1.0 : 0.0);
            EXPECT_EQ(((int64_t*)(l->data + r * l->step))[c], c == 1 ? 1 : 0);
        }
    img_matrix_destroy(f);
    img_matrix_destroy(d);
    img_matrix_destroy(l);

    // 32-bit input of the same picture gives the same map.
    std::vector<int32_t> wide(25);
    for (int i = 0; i < 25; i++)
        wide[i] = px[(i / 5) * 8 + i % 5];
    img_matrix s32 = img_matrix_view(5, 5, IMG_S32 | 1, wide.data());
    img_matrix* out = nullptr;
    img_edge_detect(&s32, &out, 0, 3, 124, 204);
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 5; c++)
            EXPECT_EQ(out->data[r * out->step + c], c == 1 ? 1 : 0);
    img_matrix_destroy(out);

    // Floating input: the map is all zero, every byte written.
    std::vector<float> fl(25, 0.0f);
    for (int i = 0; i < 25; i++)
        fl[i] = i % 5 >= 2 ? 255.0f : 0.0f;
    img_matrix f32 = img_matrix_view(5, 5, IMG_F32 | 1, fl.data());
    out = img_matrix_create(5, 5, IMG_U8 | 1, nullptr);
    // All 40 bytes, padding included, are set to 0xee so the check shows that the call wrote each
    // one.
    memset(out->data, 0xee, 5 * 8);
    img_edge_detect(&f32, &out, 0, 3, 124, 204);
    for (int i = 0; i < 5 * 8; i++)
        EXPECT_EQ(out->data[i], 0) << i;
    img_matrix_destroy(out);
}

// ---- plain reference --------------------------------------------------

std::vector<int> reference(const img_matrix* src, int kernel, double low, double high) {
    const int rows = src->rows, cols = src->cols;
    // The derivatives in x and y use the given kernel and are read back as 32-bit ints.
    img_matrix *gx = nullptr, *gy = nullptr;
    img_derivative(src, &gx, 0, kernel, 0);
    img_derivative(src, &gy, 0, 0, kernel);
    auto at = [](const img_matrix* m, int r, int c) {
        return ((const int32_t*)(m->data + r * m->step))[c];
    };
    // The magnitude is |gx| + |gy|, and it is 0 outside the image, so states on the border compare
    // against 0.
    auto mag = [&](int r, int c) {
        if (r < 0 || r >= rows || c < 0 || c >= cols) return 0;
        return std::abs(at(gx, r, c)) + std::abs(at(gy, r, c));
    };
    // Rounding is half up, e.g. 123.5 to 124 and 203.4 to 203, as the hand-made cases expect.
    const int lo = (int)(low + 0.5), hi = (int)(high + 0.5);
    std::vector<int> state((size_t)rows * cols, 0); // 0 none, 1 candidate, 2 edge
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            int m = mag(r, c);
            // A magnitude equal to low is dropped.
            if (m <= lo) continue;
            long long ax = std::abs(at(gx, r, c)), ay = std::abs(at(gy, r, c));
            bool keep;
            // Integer comparisons of |gx| with |gy| pick one of three directions. A mostly
            // horizontal gradient compares left and right, the middle band compares diagonal
            // neighbours, and a mostly vertical one compares up and down.
            if (ax * 13573 > ay * 32768) {
                // Left must be strictly smaller, but right may be equal, so on a plateau the left
                // state wins. In the step case, column 1 (4 v) is kept and column 2 (4 v) loses to
                // its equal left neighbour.
                keep = mag(r, c - 1) < m && mag(r, c + 1) <= m;
            } else if (79109 * ax >= 32768 * ay) {
                // s is 1 when gx and gy share a sign, which compares up-left with down-right;
                // otherwise up-right is compared with down-left. Both must be strictly smaller.
                int s = ((at(gx, r, c) < 0) == (at(gy, r, c) < 0)) ? 1 : -1;
                keep = mag(r - 1, c - s) < m && mag(r + 1, c + s) < m;
            } else {
                keep = mag(r - 1, c) < m && mag(r + 1, c) <= m;
            }
            // Kept states above high are edges at once, and the rest are candidates.
            if (keep) state[(size_t)r * cols + c] = m > hi ? 2 : 1;
        }
    // Full scans repeat until nothing changes. A candidate with any of its eight neighbours an
    // edge becomes one, so a weak run touching a strong spot is taken whatever its length.
    for (bool grew = true; grew;) {
        grew = false;
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++) {
                if (state[(size_t)r * cols + c] != 1) continue;
                for (int dr = -1; dr <= 1; dr++)
                    for (int dc = -1; dc <= 1; dc++) {
                        int rr = r + dr, cc = c + dc;
                        if (rr >= 0 && rr < rows && cc >= 0 && cc < cols &&
                            state[(size_t)rr * cols + cc] == 2) {
                            state[(size_t)r * cols + c] = 2;
                            grew = true;
                        }
                    }
            }
    }
    img_matrix_destroy(gx);
    img_matrix_destroy(gy);
    std::vector<int> out;
    for (int v : state)
        out.push_back(v == 2 ? 1 : 0);
    return out;
}

TEST(ImgCanny, MatchesPlainReferenceOnSeededImages) {
    // With a fixed seed, every run sees the same 120 images.
    std::mt19937 rng(8);
    long edge_total = 0, rounds_with_edges = 0;
    for (int round = 0; round < 120; round++) {
        // Sizes range from 1 to 24, so single rows and single columns come up.
        int rows = 1 + (int)(rng() % 24), cols = 1 + (int)(rng() % 24); // 1 x n and n x 1 too
        // Three kinds come in turn: noise, a disc of 180 on a near-flat 40 background, and a
        // pattern with 120-step blocks.
        int kind = round % 3;
        // Blobs and ramps give long weak runs joined to strong spots.
        int cx = (int)(rng() % cols), cy = (int)(rng() % rows), rad = 1 + (int)(rng() % 8);
        std::vector<uint8_t> px = image(rows, cols, [&](int r, int c) {
            if (kind == 0) return (int)(rng() % 256);
            if (kind == 1)
                return ((r - cy) * (r - cy) + (c - cx) * (c - cx) <= rad * rad) ? 180
                                                                                : 40 + (r + c) % 3;
            return (r * 7 + c * 13) % 97 + ((r / 4 + c / 5) % 2) * 120;
        });
        img_matrix src = img_matrix_view(rows, cols, IMG_U8 | 1, px.data());
        // low is 0 to 399 and high is low to low + 599, so high is never below low.
        double low = (double)(rng() % 400), high = low + (double)(rng() % 600);
        // Every fourth round uses kernel 1.
        int kernel = round % 4 == 3 ? 1 : 3;
        img_matrix* dst = nullptr;
        // The output is IMG_S32 and is read back as 32-bit ints.
        img_edge_detect(&src, &dst, IMG_S32, kernel, low, high);
        std::vector<int> got;
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++)
                got.push_back(((int32_t*)(dst->data + r * dst->step))[c]);
        img_matrix_destroy(dst);
        // ASSERT stops at the first differing image and prints its size and thresholds.
        ASSERT_EQ(got, reference(&src, kernel, low, high))
            << "round " << round << ": " << rows << " x " << cols << ", low " << low << ", high "
            << high;
        long n = 0;
        for (int v : got)
            n += v;
        edge_total += n;
        rounds_with_edges += n > 0;
    }
    // The images exercise the maps, not just empty ones.
    EXPECT_GT(rounds_with_edges, 60);
    EXPECT_GT(edge_total, 1000);
}

} // namespace
