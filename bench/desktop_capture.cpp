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
#include "desktop_host.h"
#include "om_screen.h"

#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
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

// Keeps the best repetition's time per iteration (ms) of each benchmark: on
// a shared machine the best run is the one least disturbed by others.
class Recorder : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "min")
                ms[run.run_name.function_name] = run.GetAdjustedRealTime() * 1e3 /
                                                 benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

double best(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

void add(const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, fn)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(7)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", best);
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
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);

    const double capture = recorder.ms["screen_capture"];
    const double grab = recorder.ms["QScreen::grabWindow"];
    const double dump = recorder.ms["xwd -root"];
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
