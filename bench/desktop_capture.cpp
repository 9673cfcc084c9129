// screen_capture of a whole 1920 x 1080 screen beside the bare Qt grab of the
// same rectangle (the conversion to an RGBA premultiplied drawing image is
// what ours adds; goal: at most 1.15 times the bare grab), and beside `xwd
// -root -silent`, another process dumping the same screen (its time includes
// starting the process and writing the dump through a pipe). Each figure is
// the best of seven repetitions, taken in turns; ratios are printed at the
// end.
//
// It needs an X server: without one (no DISPLAY) it runs itself again under
// scripts/with-xvfb.sh with one 1920 x 1080 screen.
#include "bench_report.h"
#include "desktop_host.h"
#include "om_screen.h"

#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const float wholeScreen[4] = {0, 0, 1920, 1080};

void ours(benchmark::State& state) {
    for (auto _ : state) {
        sk_image_t* image = screen_capture(0, wholeScreen, false);
        if (!image) {
            state.SkipWithError("screen_capture gave no image");
            return;
        }
        sk_image_unref(image);
    }
}

void bareGrab(benchmark::State& state) {
    QScreen* screen = QGuiApplication::primaryScreen();
    for (auto _ : state) {
        QPixmap grab = screen->grabWindow(0, 0, 0, 1920, 1080);
        benchmark::DoNotOptimize(grab);
    }
}

void xwd(benchmark::State& state) {
    for (auto _ : state) {
        QProcess process;
        process.start("xwd", {"-root", "-silent"});
        if (!process.waitForFinished(10000) || process.exitCode() != 0) {
            state.SkipWithError("xwd did not run (package x11-apps)");
            return;
        }
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
}

// The summary takes the best of seven repetitions' wall times.
void add(const char* name, void (*fn)(benchmark::State&)) {
    bench_report::best_of(benchmark::RegisterBenchmark(name, fn), 7, benchmark::kMillisecond,
                          bench_report::Clock::Real);
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::vector<char*> args{const_cast<char*>(ORMIX_SOURCE_DIR "/scripts/with-xvfb.sh"),
                                const_cast<char*>("-s"), const_cast<char*>("1920x1080x24"),
                                const_cast<char*>("--")};
        args.insert(args.end(), argv, argv + argc);
        args.push_back(nullptr);
        execv(args[0], args.data());
        std::perror("with-xvfb.sh");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QFileSystemWatcher watcher;
    desktop_host_open(DesktopHost{&app, nullptr, &watcher});
    const QSize size = QGuiApplication::primaryScreen()->size();
    if (size != QSize(1920, 1080))
        std::printf("note: the primary screen is %dx%d, not 1920x1080\n", size.width(),
                    size.height());

    add("screen_capture", ours);
    add("QScreen::grabWindow", bareGrab);
    add("xwd -root", xwd);
    // The repetitions of the three take turns, so that a change in the load
    // of a shared machine does not fall on one of them only.
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, const_cast<char*>("--benchmark_enable_random_interleaving=true"));
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    bench_report::Recorder recorder("min", bench_report::Clock::Real, benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks(&recorder);

    const double capture = recorder.times["screen_capture"];
    const double grab = recorder.times["QScreen::grabWindow"];
    const double dump = recorder.times["xwd -root"];
    if (capture > 0 && grab > 0)
        std::printf("\nscreen_capture / QScreen::grabWindow: %.3f (goal <= 1.15); %.2f ms vs %.2f "
                    "ms\n",
                    capture / grab, capture, grab);
    if (capture > 0 && dump > 0)
        std::printf("screen_capture / xwd -root: %.3f; %.2f ms vs %.2f ms\n", capture / dump,
                    capture, dump);
    desktop_host_closing();
    desktop_host_close();
    return 0;
}
