// Times the 3x3 Sobel in x and in y of a random 8-bit frame into 32-bit
// integers, single thread, on 1920x1080 and 3840x2160 frames, and prints
// each time as a ratio to
//   - the bandwidth floor: one pass that reads the frame and writes an
//     output of the same size (8-bit to 32-bit widening copy), which no
//     filter of this shape can beat;
//   - cv::Sobel into 32-bit float with replicated borders (built when
//     OpenCV is installed), the peer the filter is held to.
// With OpenCV the program first checks that our results equal cv::Sobel's
// 16-bit ones bit for bit, and fails without timing anything when not.
#include "bench_report.h"
#include "img_derivative.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef ORMIX_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

struct Destroy {
    void operator()(img_matrix* m) const { img_matrix_destroy(m); }
};
using Matrix = std::unique_ptr<img_matrix, Destroy>;

struct Frame {
    const char* name;
    int cols, rows;
};
const Frame kFrames[] = {{"1920x1080", 1920, 1080}, {"3840x2160", 3840, 2160}};

// An output matrix with its pages already touched, so that the first timed
// run does not pay for faulting them in.
Matrix output(const Frame& f) {
    Matrix m(img_matrix_create(f.rows, f.cols, IMG_S32 | 1, nullptr));
    std::memset(m->data, 0, size_t(f.rows) * size_t(m->step));
    return m;
}

Matrix random_bytes(int rows, int cols, int channels, uint64_t seed) {
    Matrix m(img_matrix_create(rows, cols, IMG_U8 | img_type(channels), nullptr));
    std::mt19937_64 rng(seed);
    for (size_t i = 0; i < size_t(rows) * size_t(m->step); ++i)
        m->data[i] = uint8_t(rng());
    return m;
}

void ours(benchmark::State& state, const Frame& f, bool in_x) {
    Matrix a = random_bytes(f.rows, f.cols, 1, 1);
    Matrix b = output(f);
    for (auto _ : state) {
        img_matrix* out = b.get();
        img_derivative(a.get(), &out, 0, in_x ? 3 : 0, in_x ? 0 : 3);
        benchmark::DoNotOptimize(out->data);
        benchmark::ClobberMemory();
    }
}

// As the detector calls it: a new output matrix every time.
void ours_new_output(benchmark::State& state, Frame f) {
    Matrix a = random_bytes(f.rows, f.cols, 1, 1);
    for (auto _ : state) {
        img_matrix* out = nullptr;
        img_derivative(a.get(), &out, 0, 3, 0);
        benchmark::DoNotOptimize(out->data);
        img_matrix_destroy(out);
    }
}

void floor_copy(benchmark::State& state, Frame f) {
    Matrix a = random_bytes(f.rows, f.cols, 1, 1);
    Matrix b = output(f);
    for (auto _ : state) {
        for (int r = 0; r < f.rows; ++r) {
            const uint8_t* in = a->data + size_t(r) * size_t(a->step);
            int32_t* out = reinterpret_cast<int32_t*>(b->data + size_t(r) * size_t(b->step));
            for (int c = 0; c < f.cols; ++c)
                out[c] = in[c];
        }
        benchmark::DoNotOptimize(b->data);
        benchmark::ClobberMemory();
    }
}

#ifdef ORMIX_BENCH_OPENCV
void opencv(benchmark::State& state, const Frame& f, bool in_x, int depth) {
    Matrix a = random_bytes(f.rows, f.cols, 1, 1);
    const cv::Mat src(f.rows, f.cols, CV_8UC1, a->data, size_t(a->step));
    cv::Mat dst;
    for (auto _ : state) {
        cv::Sobel(src, dst, depth, in_x ? 1 : 0, in_x ? 0 : 1, 3, 1, 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
}

// Our 32-bit results against cv::Sobel's 16-bit ones (which hold every
// value of an 8-bit Sobel exactly), for both directions.
bool same_as_opencv(int rows, int cols, int channels, uint64_t seed) {
    Matrix a = random_bytes(rows, cols, channels, seed);
    const cv::Mat src(rows, cols, CV_8UC(channels), a->data, size_t(a->step));
    for (bool in_x : {true, false}) {
        cv::Mat ref;
        cv::Sobel(src, ref, CV_16S, in_x ? 1 : 0, in_x ? 0 : 1, 3, 1, 0, cv::BORDER_REPLICATE);
        img_matrix* out = nullptr;
        img_derivative(a.get(), &out, 0, in_x ? 3 : 0, in_x ? 0 : 3);
        Matrix b(out);
        for (int r = 0; r < rows; ++r) {
            const int16_t* want = ref.ptr<int16_t>(r);
            const int32_t* got =
                reinterpret_cast<const int32_t*>(b->data + size_t(r) * size_t(b->step));
            for (int i = 0; i < cols * channels; ++i)
                if (got[i] != want[i]) {
                    std::printf("MISMATCH %dx%dx%d %s at row %d element %d: ours %d, OpenCV %d\n",
                                rows, cols, channels, in_x ? "x" : "y", r, i, got[i], want[i]);
                    return false;
                }
        }
    }
    return true;
}
#endif

// The summary takes the best of seven repetitions' wall times.
void add(const std::string& name, void (*fn)(benchmark::State&, Frame), Frame f) {
    bench_report::best_of(benchmark::RegisterBenchmark(name.c_str(), fn, f), 7,
                          benchmark::kMillisecond, bench_report::Clock::Real);
}

std::string name(const Frame& f, const char* what) {
    return std::string(f.name) + "/" + what;
}

} // namespace

int main(int argc, char** argv) {
#ifdef ORMIX_BENCH_OPENCV
    cv::setNumThreads(1);
    const int checks[][3] = {{1080, 1920, 1}, {2160, 3840, 1}, {2, 2, 1},   {1, 7, 1},
                             {7, 1, 1},       {37, 61, 1},     {19, 23, 3}, {64, 100, 4}};
    for (const auto& c : checks)
        if (!same_as_opencv(c[0], c[1], c[2], uint64_t(c[0] * 7919 + c[1]))) {
            std::printf("3x3 results differ from cv::Sobel (16-bit, replicated borders)\n");
            return 1;
        }
    std::printf(
        "3x3 results equal cv::Sobel (16-bit, replicated borders) bit for bit on %zu images\n",
        sizeof checks / sizeof checks[0]);
#endif
    for (const Frame& f : kFrames) {
        add(name(f, "floor copy u8->s32"), floor_copy, f);
        add(
            name(f, "sobel x ours"), [](benchmark::State& s, Frame f) { ours(s, f, true); }, f);
        add(
            name(f, "sobel y ours"), [](benchmark::State& s, Frame f) { ours(s, f, false); }, f);
        add(name(f, "sobel x ours, new output"), ours_new_output, f);
#ifdef ORMIX_BENCH_OPENCV
        add(
            name(f, "sobel x cv 32F"),
            [](benchmark::State& s, Frame f) { opencv(s, f, true, CV_32F); }, f);
        add(
            name(f, "sobel y cv 32F"),
            [](benchmark::State& s, Frame f) { opencv(s, f, false, CV_32F); }, f);
        add(
            name(f, "sobel x cv 16S"),
            [](benchmark::State& s, Frame f) { opencv(s, f, true, CV_16S); }, f);
        add(
            name(f, "sobel y cv 16S"),
            [](benchmark::State& s, Frame f) { opencv(s, f, false, CV_16S); }, f);
#endif
    }
    benchmark::Initialize(&argc, argv);
    bench_report::Recorder recorder("min", bench_report::Clock::Real, benchmark::kMillisecond,
                                    benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&recorder);

    std::printf("\n%-10s %-3s %10s %10s %8s %10s %8s\n", "frame", "dir", "ours ms", "floor ms",
                "/floor", "cv32F ms", "/cv32F");
    for (const Frame& f : kFrames)
        for (const char* dir : {"x", "y"}) {
            const std::string key = std::string("sobel ") + dir + " ";
            const double o = recorder.times[name(f, (key + "ours").c_str())];
            const double fl = recorder.times[name(f, "floor copy u8->s32")];
            const double cv = recorder.times.count(name(f, (key + "cv 32F").c_str()))
                                  ? recorder.times[name(f, (key + "cv 32F").c_str())]
                                  : 0;
            if (o == 0) continue;
            std::printf("%-10s %-3s %10.3f %10.3f %8.2f", f.name, dir, o, fl, fl > 0 ? o / fl : 0);
            if (cv > 0)
                std::printf(" %10.3f %8.2f\n", cv, o / cv);
            else
                std::printf(" %10s %8s\n", "-", "-");
        }
    return 0;
}
