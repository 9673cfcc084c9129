// Times the matrix library's periphery, single thread, on 1920x1080 and
// 3840x2160 frames, each beside its peer in the same run and beside the
// memory-bandwidth floor (one memcpy of the bytes the operation must at
// least touch):
//   padding            img_pad_border         cv::copyMakeBorder (constant 0)
//   slice, 8U -> 32F   img_slice              a region's convertTo
//   move               img_move               a region's copyTo
//   range stretch      img_stretch_to_u8      cv::normalize (NORM_MINMAX, 8U)
//   comparison         img_matrix_compare     cv::norm(a, b, NORM_INF); cv::compare beside it
//   NaN scan           img_matrix_find_nan    cv::checkRange
//   float to half      img_float_to_half      convertTo(CV_16F)
//   half to float      img_half_to_float      convertTo(CV_32F) from CV_16F
//   sparse set + get   img_sparse_set / _get  cv::SparseMat ref / find
//   bit shift          img_shift_bits         the floor
//   channel sum        img_sum_channels       the floor
// OpenCV is built in when its development files are installed; before
// timing, the program checks our results against OpenCV's wherever the two
// define the same result, and stops when they differ.
#include "bench_report.h"
#include "img_compare.h"
#include "img_half.h"
#include "img_move.h"
#include "img_pad_border.h"
#include "img_shift_bits.h"
#include "img_slice.h"
#include "img_sparse.h"
#include "img_stretch.h"
#include "img_sum_channels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef ORMIX_BENCH_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// Deleter shared by both owning pointer types below: a matrix and a sparse matrix are each
// released through img_matrix_destroy, so a Matrix or Sparse frees its object when it leaves
// scope, including on early return from a check.
struct Destroy {
    void operator()(void* m) const { img_matrix_destroy(m); }
};
using Matrix = std::unique_ptr<img_matrix, Destroy>;
using Sparse = std::unique_ptr<img_sparse, Destroy>;

struct Frame {
    const char* name;
    int cols, rows;
};
// Each operation is registered and summarised once per frame here, in this order. Cols come before
// rows in each entry, so 1920x1080 means 1920 columns and 1080 rows.
const Frame kFrames[] = {{"1920x1080", 1920, 1080}, {"3840x2160", 3840, 2160}};

// Sixteen on each of the four sides, which is why the padded outputs below are rows + 32 by cols +
// 32 and the OpenCV calls pass 16, 16, 16, 16.
const img_border kBorder{16, 16, 16, 16};
const int kShiftRows = 3, kShiftCols = 5; // the move's offsets

// Bytes of the whole buffer, stride included: step is the byte length of one row. It can exceed
// cols times element size, so this is at least the payload.
size_t bytes(const img_matrix* m) {
    return size_t(m->rows) * size_t(m->step);
}

// A matrix with random contents, pages touched.
Matrix random_matrix(int rows, int cols, img_type format, uint64_t seed) {
    // The format packs element kind and channel count. The masks split them, so IMG_U8 | 3 gives
    // per_row = 3 * cols elements.
    Matrix m(img_matrix_create(rows, cols, format, nullptr));
    std::mt19937_64 rng(seed);
    const img_type elem = format & IMG_ELEM_MASK;
    const size_t per_row = size_t(cols) * (format & IMG_CHANNEL_MASK);
    for (int r = 0; r < rows; ++r) {
        uint8_t* row = m->data + size_t(r) * size_t(m->step);
        // The whole stride is zeroed first, so padding past the last element holds defined bytes
        // and every page is written before any timing. Element kinds other than the three below
        // stay zero.
        std::memset(row, 0, size_t(m->step));
        for (size_t i = 0; i < per_row; ++i) {
            if (elem == IMG_U8) {
                row[i] = uint8_t(rng());
            } else if (elem == IMG_F32) {
                // Integers in [-1000000, 1000000] scaled by 1/64, so about plus or minus 15625.
                // Both steps are exact in float, so two matrices made with one seed are
                // bit-identical, which the comparison relies on.
                const float v = float(int32_t(rng() % 2000001) - 1000000) / 64.0f;
                std::memcpy(row + 4 * i, &v, 4);
            } else if (elem == IMG_S32) {
                const int32_t v = int32_t(rng() % 100000);
                std::memcpy(row + 4 * i, &v, 4);
            }
        }
    }
    return m;
}

Matrix blank(int rows, int cols, img_type format) {
    // Zeroed output so that parts an operation leaves alone, such as the uncovered edge of a move,
    // have a known value for the bit-equal checks.
    Matrix m(img_matrix_create(rows, cols, format, nullptr));
    std::memset(m->data, 0, bytes(m.get()));
    return m;
}

#ifdef ORMIX_BENCH_OPENCV
// Header over our buffer with our step, so OpenCV reads and writes the same memory without a copy.
// The caller names the OpenCV depth because no mapping from img_type is made here.
cv::Mat wrap(const img_matrix* m, int cv_depth) {
    const int ch = int(m->type & IMG_CHANNEL_MASK);
    return cv::Mat(m->rows, m->cols, CV_MAKETYPE(cv_depth, ch), m->data, size_t(m->step));
}
#endif

// ---- the operations, each as a set-up that returns the timed body ----------

using Body = std::function<void()>;
// One benchmarked operation. Each factory takes a frame and does its set-up when called, returning
// only the body to repeat, so allocation and filling stay out of the timed loop.
struct Op {
    const char* name;
    const char* peer;   // what "peer" means, for the summary
    // The summary prints MISSED when the ratio is above this. For example, 1.8 ms against 1.2 ms
    // is 1.5 and meets a goal of 1.5.
    double goal;        // ours / peer at most (or ours / floor when peer is the floor)
    bool against_floor; // goal is measured against the floor
    // Left empty by make_op. An operation without a peer, such as the shift or the sum, simply
    // leaves cv unset, and main tests for that.
    std::function<Body(const Frame&)> ours, floor;
#ifdef ORMIX_BENCH_OPENCV
    std::function<Body(const Frame&)> cv, cv_extra;
    const char* cv_extra_name = nullptr;
#endif
};

Op make_op(const char* name, const char* peer, double goal, bool against_floor) {
    Op op;
    op.name = name;
    op.peer = peer;
    op.goal = goal;
    op.against_floor = against_floor;
    return op;
}

// The floor: one memcpy of `n` bytes between two buffers of their own.
Body copy_floor(size_t n) {
    // Held through shared_ptr because a Body is a std::function and must stay copyable. Both
    // buffers are filled here so their pages are mapped before timing.
    auto src = std::make_shared<std::vector<uint8_t>>(n, 1);
    auto dst = std::make_shared<std::vector<uint8_t>>(n, 0);
    return [src, dst] {
        std::memcpy(dst->data(), src->data(), src->size());
        // DoNotOptimize and ClobberMemory keep the compiler from dropping a copy whose result is
        // never read.
        benchmark::DoNotOptimize(dst->data());
        benchmark::ClobberMemory();
    };
}

// Moves the move-only Matrix values into one shared tuple, so the returned lambda can hold them by
// copying a shared_ptr and they live as long as the body.
template <class... T> std::shared_ptr<std::tuple<T...>> keep(T&&... v) {
    return std::make_shared<std::tuple<T...>>(std::forward<T>(v)...);
}

Op padding() {
    Op op = make_op("padding 8U", "cv::copyMakeBorder", 1.2, false);
    op.ours = [](const Frame& f) -> Body {
        auto k = keep(random_matrix(f.rows, f.cols, IMG_U8 | 1, 1),
                      blank(f.rows + 32, f.cols + 32, IMG_U8 | 1));
        // The output is preallocated to the padded size and passed by address, so the timed call
        // writes into an existing buffer.
        return [k] {
            img_matrix* out = std::get<1>(*k).get();
            img_pad_border(std::get<0>(*k).get(), &out, 0, kBorder);
            benchmark::DoNotOptimize(out->data);
        };
    };
    // The floor is the padded output's bytes, one per U8 element: for 1920x1080 that is 1952 *
    // 1112 = 2,170,624.
    op.floor = [](const Frame& f) { return copy_floor(size_t(f.rows + 32) * (f.cols + 32)); };
#ifdef ORMIX_BENCH_OPENCV
    op.cv = [](const Frame& f) -> Body {
        // The empty cv::Mat is allocated by copyMakeBorder on the first run and reused after that,
        // as cv::Mat::create keeps a buffer of matching size and type.
        auto k = keep(random_matrix(f.rows, f.cols, IMG_U8 | 1, 1), cv::Mat());
        return [k] {
            cv::copyMakeBorder(wrap(std::get<0>(*k).get(), CV_8U), std::get<1>(*k), 16, 16, 16, 16,
                               cv::BORDER_CONSTANT, cv::Scalar(0));
            benchmark::DoNotOptimize(std::get<1>(*k).data);
        };
    };
#endif
    return op;
}

Op slice() {
    Op op = make_op("slice 8U->32F", "region convertTo", 1.5, false);
    op.ours = [](const Frame& f) -> Body {
        auto k = keep(random_matrix(f.rows, f.cols, IMG_U8 | 1, 2),
                      blank(f.rows - 16, f.cols - 16, IMG_F32 | 1));
        return [k, f] {
            img_matrix* out = std::get<1>(*k).get();
            // A region 8 in from each side: rows and cols starting at 8 with rows - 16 by cols -
            // 16 elements, which the OpenCV peer writes as Rect(x 8, y 8, width, height).
            img_slice(std::get<0>(*k).get(), &out, IMG_F32, 8, 8, f.rows - 16, f.cols - 16);
            benchmark::DoNotOptimize(out->data);
        };
    };
    // Four bytes per float written: for 1920x1080, 1904 * 1064 * 4 = 8,103,424.
    op.floor = [](const Frame& f) { return copy_floor(size_t(f.rows - 16) * (f.cols - 16) * 4); };
#ifdef ORMIX_BENCH_OPENCV
    op.cv = [](const Frame& f) -> Body {
        auto k = keep(random_matrix(f.rows, f.cols, IMG_U8 | 1, 2),
                      cv::Mat(f.rows - 16, f.cols - 16, CV_32F));
        return [k, f] {
            wrap(std::get<0>(*k).get(), CV_8U)(cv::Rect(8, 8, f.cols - 16, f.rows - 16))
                .convertTo(std::get<1>(*k), CV_32F);
            benchmark::DoNotOptimize(std::get<1>(*k).data);
        };
    };
#endif
    return op;
}

Op move() {
    Op op = make_op("move 32F", "region copyTo", 1.2, false);
    op.ours = [](const Frame& f) -> Body {
        auto k =
            keep(random_matrix(f.rows, f.cols, IMG_F32 | 1, 3), blank(f.rows, f.cols, IMG_F32 | 1));
        return [k] {
            img_matrix* out = std::get<1>(*k).get();
            img_move(std::get<0>(*k).get(), &out, 0, kShiftRows, kShiftCols);
            benchmark::DoNotOptimize(out->data);
        };
    };
    op.floor = [](const Frame& f) { return copy_floor(size_t(f.rows) * f.cols * 4); };
#ifdef ORMIX_BENCH_OPENCV
    op.cv = [](const Frame& f) -> Body {
        auto k =
            keep(random_matrix(f.rows, f.cols, IMG_F32 | 1, 3), blank(f.rows, f.cols, IMG_F32 | 1));
        return [k, f] {
            // Output element (r, c) takes source (r + 3, c + 5). The last 3 rows and 5 cols of the
            // destination are not written here and keep blank's zeros.
            const cv::Rect from(kShiftCols, kShiftRows, f.cols - kShiftCols, f.rows - kShiftRows);
            const cv::Rect to(0, 0, f.cols - kShiftCols, f.rows - kShiftRows);
            cv::Mat dst = wrap(std::get<1>(*k).get(), CV_32F);
            wrap(std::get<0>(*k).get(), CV_32F)(from).copyTo(dst(to));
            benchmark::DoNotOptimize(dst.data);
        };
    };
#endif
    return op;
}

Op stretch() {
    Op op = make_op("range stretch 32F", "cv::normalize", 1.5, false);
    op.ours = [](const Frame& f) -> Body {
        auto k =
            keep(random_matrix(f.rows, f.cols, IMG_F32 | 1, 4), blank(f.rows, f.cols, IMG_U8 | 1));
        return [k] {
            img_matrix* out = std::get<1>(*k).get();
            img_stretch_to_u8(std::get<0>(*k).get(), &out);
            benchmark::DoNotOptimize(out->data);
        };
    };
    // Measured by the float input, four bytes per element, the larger side of this operation.
    op.floor = [](const Frame& f) { return copy_floor(size_t(f.rows) * f.cols * 4); };
#ifdef ORMIX_BENCH_OPENCV
    op.cv = [](const Frame& f) -> Body {
        auto k = keep(random_matrix(f.rows, f.cols, IMG_F32 | 1, 4), cv::Mat());
        return [k] {
            cv::normalize(wrap(std::get<0>(*k).get(), CV_32F), std::get<1>(*k), 0, 255,
                          cv::NORM_MINMAX, CV_8U);
            benchmark::DoNotOptimize(std::get<1>(*k).data);
        };
    };
#endif
    return op;
}

Op compare() {
    Op op = make_op("comparison 32F", "cv::norm NORM_INF", 1.2, false);
    // Equal matrices: the comparison reads everything.
    op.ours = [](const Frame& f) -> Body {
        // Both use seed 5 and so are equal element for element, so neither side can stop early at
        // a difference.
        auto k = keep(random_matrix(f.rows, f.cols, IMG_F32 | 1, 5),
                      random_matrix(f.rows, f.cols, IMG_F32 | 1, 5));
        return [k] {
            int r = img_matrix_compare(std::get<0>(*k).get(), std::get<1>(*k).get());
            benchmark::DoNotOptimize(r);
        };
    };
    op.floor = [](const Frame& f) { return copy_floor(size_t(f.rows) * f.cols * 4); };
#ifdef ORMIX_BENCH_OPENCV
    op.cv = [](const Frame& f) -> Body {
        auto k = keep(random_matrix(f.rows, f.cols, IMG_F32 | 1, 5),
                      random_matrix(f.rows, f.cols, IMG_F32 | 1, 5));
        return [k] {
            double n = cv::norm(wrap(std::get<0>(*k).get(), CV_32F),
                                wrap(std::get<1>(*k).get(), CV_32F), cv::NORM_INF);
            benchmark::DoNotOptimize(n);
        };
    };
    op.cv_extra_name = "cv::compare";
    // A second OpenCV row for the comparison: a full not-equal mask instead of a single norm. The
    // summary prints it under the main line without a goal.
    op.cv_extra = [](const Frame& f) -> Body {
        auto k = keep(random_matrix(f.rows, f.cols, IMG_F32 | 1, 5),
                      random_matrix(f.rows, f.cols, IMG_F32 | 1, 5), cv::Mat());
        return [k] {
            cv::compare(wrap(std::get<0>(*k).get(), CV_32F), wrap(std::get<1>(*k).get(), CV_32F),
                        std::get<2>(*k), cv::CMP_NE);
            benchmark::DoNotOptimize(std::get<2>(*k).data);
        };
    };
#endif
    return op;
}

Op nan_scan() {
    Op op = make_op("NaN scan 32F", "cv::checkRange", 1.2, false);
    op.ours = [](const Frame& f) -> Body {
        // The random floats hold no NaN, so the whole matrix is scanned.
        auto k = keep(random_matrix(f.rows, f.cols, IMG_F32 | 1, 6));
        return [k] {
            int r = img_matrix_find_nan(std::get<0>(*k).get());
            benchmark::DoNotOptimize(r);
        };
    };
    op.floor = [](const Frame& f) { return copy_floor(size_t(f.rows) * f.cols * 4); };
#ifdef ORMIX_BENCH_OPENCV
    op.cv = [](const Frame& f) -> Body {
        auto k = keep(random_matrix(f.rows, f.cols, IMG_F32 | 1, 6));
        return [k] {
            // The second argument asks for a true or false verdict in place of an exception on a
            // bad value.
            bool ok = cv::checkRange(wrap(std::get<0>(*k).get(), CV_32F), true);
            benchmark::DoNotOptimize(ok);
        };
    };
#endif
    return op;
}

Op to_half() {
    Op op = make_op("float to half", "convertTo CV_16F", 1.5, false);
    op.ours = [](const Frame& f) -> Body {
        auto k = keep(random_matrix(f.rows, f.cols, IMG_F32 | 1, 7),
                      std::vector<uint16_t>(size_t(f.rows) * f.cols));
        return [k] {
            auto& out = std::get<1>(*k);
            // The matrix buffer is read as rows * cols consecutive floats, the same count as the
            // output vector.
            img_float_to_half(reinterpret_cast<const float*>(std::get<0>(*k)->data), out.data(),
                              out.size());
            benchmark::DoNotOptimize(out.data());
        };
    };
    op.floor = [](const Frame& f) { return copy_floor(size_t(f.rows) * f.cols * 4); };
#ifdef ORMIX_BENCH_OPENCV
    op.cv = [](const Frame& f) -> Body {
        auto k = keep(random_matrix(f.rows, f.cols, IMG_F32 | 1, 7), cv::Mat());
        return [k] {
            wrap(std::get<0>(*k).get(), CV_32F).convertTo(std::get<1>(*k), CV_16F);
            benchmark::DoNotOptimize(std::get<1>(*k).data);
        };
    };
#endif
    return op;
}

std::vector<uint16_t> halves(const Frame& f) {
    std::vector<uint16_t> h(size_t(f.rows) * f.cols);
    std::mt19937 rng(8);
    for (uint16_t& x : h)
        x = uint16_t(rng() % 0x7C00) | uint16_t(rng() & 0x8000); // finite halves
    return h;
}

Op from_half() {
    Op op = make_op("half to float", "convertTo CV_32F", 1.5, false);
    op.ours = [](const Frame& f) -> Body {
        auto k = keep(halves(f), std::vector<float>(size_t(f.rows) * f.cols));
        return [k] {
            auto& out = std::get<1>(*k);
            img_half_to_float(std::get<0>(*k).data(), out.data(), out.size());
            benchmark::DoNotOptimize(out.data());
        };
    };
    op.floor = [](const Frame& f) { return copy_floor(size_t(f.rows) * f.cols * 4); };
#ifdef ORMIX_BENCH_OPENCV
    op.cv = [](const Frame& f) -> Body {
        auto k = keep(halves(f), cv::Mat());
        return [k, f] {
            cv::Mat src(f.rows, f.cols, CV_16F, std::get<0>(*k).data());
            src.convertTo(std::get<1>(*k), CV_32F);
            benchmark::DoNotOptimize(std::get<1>(*k).data);
        };
    };
#endif
    return op;
}

// 1 position in 64 of the frame, at random, set and then read back.
std::vector<std::pair<int, int>> sparse_positions(const Frame& f) {
    // For 1920x1080 that is 32,400 positions. They are drawn with replacement, so a repeated
    // position is set twice and reads back the later value both times.
    std::vector<std::pair<int, int>> p(size_t(f.rows) * f.cols / 64);
    std::mt19937 rng(9);
    for (auto& x : p)
        x = {int(rng() % uint32_t(f.rows)), int(rng() % uint32_t(f.cols))};
    return p;
}

Op sparse() {
    Op op = make_op("sparse set + get", "cv::SparseMat", 1.5, false);
    op.ours = [](const Frame& f) -> Body {
        auto k = keep(sparse_positions(f));
        return [k, f] {
            // The sparse matrix is created and destroyed inside the body, so building it from
            // empty is part of the timed work, as with the cv::SparseMat peer.
            Sparse m(img_sparse_create(f.rows, f.cols, IMG_S32 | 1, 0));
            int32_t v = 0;
            for (const auto& p : std::get<0>(*k)) {
                ++v;
                img_sparse_set(m.get(), p.first, p.second, &v);
            }
            int64_t sum = 0;
            for (const auto& p : std::get<0>(*k))
                sum +=
                    *reinterpret_cast<const int32_t*>(img_sparse_get(m.get(), p.first, p.second));
            benchmark::DoNotOptimize(sum);
        };
    };
    // Four bytes for each of the frame's positions divided by 64, the payload of the values
    // stored.
    op.floor = [](const Frame& f) { return copy_floor(size_t(f.rows) * f.cols * 4 / 64); };
#ifdef ORMIX_BENCH_OPENCV
    op.cv = [](const Frame& f) -> Body {
        auto k = keep(sparse_positions(f));
        return [k, f] {
            const int size[2] = {f.rows, f.cols};
            cv::SparseMat m(2, size, CV_32S);
            int32_t v = 0;
            for (const auto& p : std::get<0>(*k))
                m.ref<int32_t>(p.first, p.second) = ++v;
            int64_t sum = 0;
            for (const auto& p : std::get<0>(*k))
                sum += *m.find<int32_t>(p.first, p.second);
            benchmark::DoNotOptimize(sum);
        };
    };
#endif
    return op;
}

Op shift() {
    // No OpenCV peer is set, so against_floor makes the summary's peer column and goal use the
    // floor time.
    Op op = make_op("bit shift 32S", "floor", 1.5, true);
    op.ours = [](const Frame& f) -> Body {
        auto k = keep(random_matrix(f.rows, f.cols, IMG_S32 | 1, 10),
                      blank(f.rows, f.cols, IMG_S32 | 1));
        return [k] {
            img_matrix* out = std::get<1>(*k).get();
            // Writes into the preallocated S32 output of the frame's size. The trailing arguments
            // are passed as they stand.
            img_shift_bits(std::get<0>(*k).get(), &out, 0, 2, 1);
            benchmark::DoNotOptimize(out->data);
        };
    };
    op.floor = [](const Frame& f) { return copy_floor(size_t(f.rows) * f.cols * 4); };
    return op;
}

Op sum() {
    Op op = make_op("channel sum 8UC3->32S", "floor", 1.5, true);
    op.ours = [](const Frame& f) -> Body {
        auto k =
            keep(random_matrix(f.rows, f.cols, IMG_U8 | 3, 11), blank(f.rows, f.cols, IMG_S32 | 1));
        return [k] {
            img_matrix* out = std::get<1>(*k).get();
            img_sum_channels(std::get<0>(*k).get(), &out, 0);
            benchmark::DoNotOptimize(out->data);
        };
    };
    // The bytes written dominate: 4 per position.
    op.floor = [](const Frame& f) { return copy_floor(size_t(f.rows) * f.cols * 4); };
    return op;
}

// ---- checks against OpenCV before timing ----------------------------------

#ifdef ORMIX_BENCH_OPENCV
bool same_bytes(const cv::Mat& a, const cv::Mat& b) {
    // Row by row over the payload only, because our step and OpenCV's may differ, and padding
    // bytes must not count.
    if (a.size() != b.size() || a.type() != b.type()) return false;
    for (int r = 0; r < a.rows; ++r)
        if (std::memcmp(a.ptr(r), b.ptr(r), a.cols * a.elemSize()) != 0) return false;
    return true;
}

bool check(const char* what, bool ok) {
    // Prints one verdict line and hands back its result, so callers fold it with &= and every
    // check still runs and prints.
    std::printf("check %-44s %s\n", what, ok ? "agrees with OpenCV" : "DIFFERS from OpenCV");
    return ok;
}

bool checks_pass(const Frame& f) {
    bool ok = true;
    // Seed 1 is the same input the padding and slice bodies time.
    Matrix a = random_matrix(f.rows, f.cols, IMG_U8 | 1, 1);
    {
        img_matrix* out = nullptr;
        img_pad_border(a.get(), &out, 0, kBorder);
        // The call is given a null slot, and whatever it leaves there is taken over so it is
        // destroyed at the end of the block.
        Matrix owned(out);
        cv::Mat ref;
        cv::copyMakeBorder(wrap(a.get(), CV_8U), ref, 16, 16, 16, 16, cv::BORDER_CONSTANT, 0);
        ok &= check("padding (bit-equal)", same_bytes(wrap(out, CV_8U), ref));
    }
    {
        img_matrix* out = nullptr;
        img_slice(a.get(), &out, IMG_F32, 8, 8, f.rows - 16, f.cols - 16);
        Matrix owned(out);
        cv::Mat ref;
        wrap(a.get(), CV_8U)(cv::Rect(8, 8, f.cols - 16, f.rows - 16)).convertTo(ref, CV_32F);
        // Every U8 value converts exactly to float, so the two slices must match bit for bit.
        ok &= check("slice 8U->32F (bit-equal)", same_bytes(wrap(out, CV_32F), ref));
    }
    // Seed 3 is the move's input. It is reused by the blocks below, and the NaN block writes into
    // it, so that block must stay last.
    Matrix s = random_matrix(f.rows, f.cols, IMG_F32 | 1, 3);
    {
        Matrix out = blank(f.rows, f.cols, IMG_F32 | 1);
        img_matrix* slot = out.get();
        img_move(s.get(), &slot, 0, kShiftRows, kShiftCols);
        cv::Mat ref = cv::Mat::zeros(f.rows, f.cols, CV_32F);
        const cv::Rect to(0, 0, f.cols - kShiftCols, f.rows - kShiftRows);
        wrap(s.get(), CV_32F)(cv::Rect(kShiftCols, kShiftRows, to.width, to.height))
            .copyTo(ref(to));
        // The reference starts at zero, so this also requires that the uncovered edge of our
        // output stays zero.
        ok &= check("move (bit-equal)", same_bytes(wrap(out.get(), CV_32F), ref));
    }
    {
        img_matrix* out = nullptr;
        img_stretch_to_u8(s.get(), &out);
        Matrix owned(out);
        cv::Mat ref, diff;
        cv::normalize(wrap(s.get(), CV_32F), ref, 0, 255, cv::NORM_MINMAX, CV_8U);
        cv::absdiff(wrap(out, CV_8U), ref, diff);
        double worst = 0;
        cv::minMaxLoc(diff, nullptr, &worst);
        // Allowed to differ by one, since each side may round the scaled value differently.
        ok &= check("range stretch (within 1)", worst <= 1);
    }
    {
        // Same seed as s, so the two are equal and compare is expected to return 0 while the
        // infinity norm stays within 1e-4.
        Matrix b = random_matrix(f.rows, f.cols, IMG_F32 | 1, 3);
        bool agree = img_matrix_compare(s.get(), b.get()) == 0 &&
                     cv::norm(wrap(s.get(), CV_32F), wrap(b.get(), CV_32F), cv::NORM_INF) <= 1e-4;
        float* x = reinterpret_cast<float*>(b->data + size_t(f.rows / 2) * b->step);
        // One element in row rows / 2, column cols / 3 is raised by 1.0. Both sides must then
        // report a difference, with compare returning -1.
        x[f.cols / 3] += 1.0f;
        agree &= img_matrix_compare(s.get(), b.get()) == -1 &&
                 cv::norm(wrap(s.get(), CV_32F), wrap(b.get(), CV_32F), cv::NORM_INF) > 1e-4;
        ok &= check("comparison (same verdict)", agree);
    }
    {
        bool agree = (img_matrix_find_nan(s.get()) == 0) == cv::checkRange(wrap(s.get(), CV_32F));
        float* x = reinterpret_cast<float*>(s->data + size_t(f.rows - 1) * s->step);
        // Only the very last element becomes NaN, and our scan is then expected to return rows *
        // cols.
        x[f.cols - 1] = NAN;
        agree &= img_matrix_find_nan(s.get()) == f.rows * f.cols &&
                 !cv::checkRange(wrap(s.get(), CV_32F), true);
        ok &= check("NaN scan (same verdict)", agree);
    }
    return ok;
}
#endif

// ---- running and reporting --------------------------------------------------

// The summary takes the best of five repetitions' CPU times.
void add(const std::string& name, const std::function<Body(const Frame&)>& make, const Frame& f) {
    bench_report::best_of(benchmark::RegisterBenchmark(name.c_str(),
                                                       [make, f](benchmark::State& state) {
                                                           // Set-up runs at the start of each benchmark run,
                                                           // outside the timed loop. The lambda holds its own
                                                           // copies of make and f because registration outlives
                                                           // this call.
                                                           Body body = make(f);
                                                           for (auto _ : state)
                                                               body();
                                                       }),
                          5, benchmark::kMillisecond, bench_report::Clock::Cpu);
}

std::string key(const Frame& f, const Op& op, const char* who) {
    // For example "1920x1080/padding 8U/ours". The same string registers the benchmark and later
    // finds its time in rec.times, so both uses must build it identically.
    return std::string(f.name) + "/" + op.name + "/" + who;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<Op> ops = {padding(), slice(),     move(),   stretch(), compare(), nan_scan(),
                                 to_half(), from_half(), sparse(), shift(),   sum()};
#ifdef ORMIX_BENCH_OPENCV
    // OpenCV is held to one thread to match ours. The checks run before anything is registered,
    // and a difference on any frame stops the program with nothing timed.
    cv::setNumThreads(1);
    for (const Frame& f : kFrames)
        if (!checks_pass(f)) {
            std::printf("results differ from OpenCV on %s: nothing timed\n", f.name);
            return 1;
        }
#endif
    for (const Frame& f : kFrames)
        for (const Op& op : ops) {
            // Registered in the order floor, ours, then the OpenCV peers, for each frame and each
            // operation.
            add(key(f, op, "floor"), op.floor, f);
            add(key(f, op, "ours"), op.ours, f);
#ifdef ORMIX_BENCH_OPENCV
            if (op.cv) add(key(f, op, "cv"), op.cv, f);
            if (op.cv_extra) add(key(f, op, op.cv_extra_name), op.cv_extra, f);
#endif
        }
    // Repetitions of all benchmarks run in random order, so that a busy
    // spell of the machine does not fall on one side of a ratio only.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    // The flag goes right after argv[0], so the program name stays first and the user's flags
    // follow it.
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    // Initialize may remove the flags it consumes, so it gets a count it can change and the
    // vector's own array.
    benchmark::Initialize(&count, args.data());
    // Collects each benchmark's time, taken as the minimum CPU time in milliseconds, under its
    // name, for the summary below.
    bench_report::Recorder rec("min", bench_report::Clock::Cpu, benchmark::kMillisecond,
                               benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&rec);

    std::printf("\n%-10s %-22s %9s %9s %7s %-20s %9s %7s %6s\n", "frame", "operation", "ours ms",
                "floor ms", "/floor", "peer", "peer ms", "/peer", "goal");
    for (const Frame& f : kFrames)
        for (const Op& op : ops) {
            auto get = [&](const char* who) {
                auto it = rec.times.find(key(f, op, who));
                // A missing entry reads as 0, such as a peer not built without OpenCV. Zero then
                // means "no time" in the tests below.
                return it == rec.times.end() ? 0.0 : it->second;
            };
            const double ours = get("ours"), fl = get("floor");
            // A row is printed only when our own time was recorded.
            if (ours == 0) continue;
            // For the shift and the sum the floor stands in for a peer. Otherwise, without an
            // OpenCV time, peer is 0 and the row prints dashes in place of a ratio.
            const double peer = op.against_floor ? fl : get("cv");
            const double ratio = peer > 0 ? ours / peer : 0;
            std::printf("%-10s %-22s %9.3f %9.3f %7.2f %-20s ", f.name, op.name, ours, fl,
                        fl > 0 ? ours / fl : 0, op.peer);
            if (peer > 0)
                std::printf("%9.3f %7.2f %6.2f%s\n", peer, ratio, op.goal,
                            ratio <= op.goal ? "" : "  MISSED");
            else
                std::printf("%9s %7s %6.2f\n", "-", "-", op.goal);
#ifdef ORMIX_BENCH_OPENCV
            if (op.cv_extra) {
                // The extra peer's ratio is printed without a goal or a MISSED mark.
                const double extra = get(op.cv_extra_name);
                std::printf("%-10s %-22s %9s %9s %7s %-20s %9.3f %7.2f\n", "", "", "", "", "",
                            op.cv_extra_name, extra, extra > 0 ? ours / extra : 0);
            }
#endif
        }
    return 0;
}
