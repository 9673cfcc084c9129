// Three comparisons, each against a peer in the same run:
//  scene:      a 1920 x 1080 frame through our drawing calls vs the same frame
//              drawn by QPainter on a QImage (RGBA 8888 premultiplied);
//  autocrop:   sk_image_autocrop of a 1080p image inked in a 300 x 200 box vs a
//              direct scan of its alpha bytes plus a copy of the box;
//  conversion: skImageFromQImage and qImageFromSkImage of a 1080p image vs one
//              memcpy of its bytes into a fresh buffer (RGB32 input beside).
// Each runs five times; after the runs the program prints ours / peer of the
// median CPU times, with the goal (CPU time: the machine may be shared).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_report.h"
#include "sk_api.h"
#include "sk_image_autocrop.h"
#include "sk_image_qt.h"
#include "skia_scene.h"

namespace {

using namespace bench_scene;

// Calls scene() before the loop so the shared images are built and converted outside the timed
// region. The surface rows are kW * 4 bytes, tightly packed RGBA 8888 premultiplied, the same
// layout as the QPainter target: 1920 * 1080 * 4 = 8,294,400 bytes per frame.
void BM_SceneOurs(benchmark::State& state) {
    scene();
    const sk_imageinfo_t info{nullptr, kW, kH, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL};
    sk_surface_t* surface = sk_surface_new_raster(&info, size_t(kW) * 4, nullptr);
    sk_canvas_t* canvas = sk_surface_get_canvas(surface);
    for (auto _ : state) {
        // The same colour as the peer's fill. The matrix is reset on each pass so that drawScene
        // always starts from identity.
        sk_canvas_clear(canvas, 0x40102030);
        sk_canvas_reset_matrix(canvas);
        drawScene(canvas);
        sk_canvas_flush(canvas);
        // Keeps the compiler from treating the canvas writes as dead stores.
        benchmark::ClobberMemory();
    }
    sk_surface_unref(surface);
}

// The painter is opened and ended on each pass, so its setup and teardown are timed, as the
// surface flush is timed on our side.
void BM_ScenePeerQPainter(benchmark::State& state) {
    scene();
    QImage target(kW, kH, QImage::Format_RGBA8888_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        // Source mode makes the fill replace the previous frame's pixels instead of blending over
        // them, like a clear; paintScene then switches back to SourceOver.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(target.rect(), QColor::fromRgba(0x40102030));
        paintScene(painter);
        painter.end();
        benchmark::ClobberMemory();
    }
}

// A transparent frame with one 300 x 200 box at (800, 400) and alpha 180, so the inked bounds are
// x 800..1099 and y 400..599.
QImage inkedFrame() {
    QImage image(kW, kH, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(800, 400, 300, 200), QColor(200, 30, 60, 180));
    return image;
}

void BM_AutocropOurs(benchmark::State& state) {
    // The conversion happens once, outside the loop; each pass times only the crop and the release
    // of its result.
    sk_image_t* image = skImageFromQImage(inkedFrame());
    for (auto _ : state) {
        sk_image_t* cropped = sk_image_autocrop(image);
        benchmark::DoNotOptimize(cropped);
        sk_image_unref(cropped);
    }
    sk_image_unref(image);
}

// Finds the bounds of every pixel whose alpha byte (byte 3 of RGBA) is nonzero. Then it copies
// that box row by row into a fresh buffer.
void BM_AutocropPeerScan(benchmark::State& state) {
    const QImage image = inkedFrame();
    for (auto _ : state) {
        int left = kW, top = kH, right = -1, bottom = -1;
        for (int y = 0; y < kH; ++y) {
            const uint8_t* row = image.constScanLine(y);
            for (int x = 0; x < kW; ++x)
                if (row[4 * x + 3]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    // Rows are scanned top to bottom, so the last inked row seen is the bottom
                    // one.
                    bottom = y;
                }
        }
        // For inkedFrame: left 800, right 1099, top 400, bottom 599, giving w 300 and h 200. That
        // is 200 copies of 1,200 bytes.
        const int w = right - left + 1, h = bottom - top + 1;
        auto* box = static_cast<uint8_t*>(std::malloc(size_t(w) * h * 4));
        for (int y = 0; y < h; ++y)
            std::memcpy(box + size_t(y) * w * 4, image.constScanLine(top + y) + left * 4,
                        size_t(w) * 4);
        benchmark::DoNotOptimize(box);
        std::free(box);
    }
}

// The input is converted to RGB32 before the loop, so only the conversion from that format is
// timed. Its ratio is printed with the goal "reported".
void BM_ConversionOursFromRgb32(benchmark::State& state) {
    const QImage image = patternImage(kW, kH, 3).convertToFormat(QImage::Format_RGB32);
    for (auto _ : state) {
        sk_image_t* sk = skImageFromQImage(image);
        benchmark::DoNotOptimize(sk);
        sk_image_unref(sk);
    }
}

void BM_ConversionOursToSkia(benchmark::State& state) {
    const QImage image = patternImage(kW, kH, 3);
    for (auto _ : state) {
        sk_image_t* sk = skImageFromQImage(image);
        benchmark::DoNotOptimize(sk);
        sk_image_unref(sk);
    }
}

void BM_ConversionOursToQt(benchmark::State& state) {
    // Built once from the pattern image; each pass creates only the QImage.
    sk_image_t* sk = skImageFromQImage(patternImage(kW, kH, 3));
    for (auto _ : state) {
        QImage back = qImageFromSkImage(sk);
        benchmark::DoNotOptimize(back.constBits());
    }
    sk_image_unref(sk);
}

// The peer for both conversion directions: one allocation and one copy of the image's bytes.
// sizeInBytes for 1920 x 1080 RGBA is 8,294,400.
void BM_ConversionPeerMemcpy(benchmark::State& state) {
    const QImage image = patternImage(kW, kH, 3);
    const size_t n = size_t(image.sizeInBytes());
    for (auto _ : state) {
        auto* copy = static_cast<uint8_t*>(std::malloc(n));
        std::memcpy(copy, image.constBits(), n);
        benchmark::DoNotOptimize(copy);
        std::free(copy);
    }
}

// Five repetitions with aggregates only, so the reporter receives mean, median and spread rows
// rather than each run.
BENCHMARK(BM_SceneOurs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScenePeerQPainter)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_AutocropOurs)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_AutocropPeerScan)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ConversionOursToSkia)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ConversionOursToQt)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ConversionOursFromRgb32)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ConversionPeerMemcpy)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Prints ours divided by peer, so values above 1 mean ours is slower; for example, 12 ms against
// 10 ms prints 1.20x. The line is skipped if either name has no recorded time, such as when a
// filter excluded it, or if the peer time is not positive.
void printRatio(const bench_report::Recorder& r, const char* what, const char* ours,
                const char* peer, const char* goal) {
    const auto a = r.times.find(ours), b = r.times.find(peer);
    if (a == r.times.end() || b == r.times.end() || b->second <= 0) return;
    std::printf("%-44s %6.2fx  (goal %s)\n", what, a->second / b->second, goal);
}

} // namespace

int main(int argc, char** argv) {
    // Takes the benchmark flags out of argv before the runs.
    benchmark::Initialize(&argc, argv);
    // Each median's CPU time per iteration, for the ratios.
    auto reporter = std::make_unique<bench_report::Recorder>("median", bench_report::Clock::Cpu,
                                                             benchmark::kMillisecond);
    // Every benchmark finishes before any ratio is printed, because the ratios read the times the
    // recorder kept.
    benchmark::RunSpecifiedBenchmarks(reporter.get());
    std::printf("\nours / peer\n");
    printRatio(*reporter, "scene vs QPainter", "BM_SceneOurs", "BM_ScenePeerQPainter", "<= 1.10");
    printRatio(*reporter, "autocrop vs alpha scan + box copy", "BM_AutocropOurs",
               "BM_AutocropPeerScan", "<= 2.5");
    printRatio(*reporter, "QImage -> image vs memcpy", "BM_ConversionOursToSkia",
               "BM_ConversionPeerMemcpy", "<= 1.5");
    printRatio(*reporter, "image -> QImage vs memcpy", "BM_ConversionOursToQt",
               "BM_ConversionPeerMemcpy", "<= 1.5");
    printRatio(*reporter, "RGB32 QImage -> image vs memcpy", "BM_ConversionOursFromRgb32",
               "BM_ConversionPeerMemcpy", "reported");
    benchmark::Shutdown();
    return 0;
}
