// Three comparisons, each against a peer in the same run:
//  raster: one 1920 x 1080 raster canvas frame (clear, transform, a draw
//          callback painting the drawing calls' benchmark scene, flush, and
//          the blit into an ARGB32 premultiplied image standing for the
//          window's backing store) vs the same frame hand-written with
//          QPainter; the frame time is also printed against the 16 ms period;
//  GL:     the same frame of a GL canvas (its surface over a 1080p
//          framebuffer, finished with glFinish) vs the scene painted
//          directly through QOpenGLPaintDevice on that framebuffer;
//  events: 10,000 mouse moves through the canvas event filter with an empty
//          callback vs building the same JSON texts with QJsonDocument alone;
//  masked: a full-screen grid of 40 numbered cells (canvas_grid.h) framed as
//          a canvas without a compositing manager frames it (the region of
//          its visible pixels, and the window's shape set when that changed)
//          vs the same frame with a compositing manager (no shape: only the
//          check), raster and GL; "changed" alternates two numberings, so
//          every frame sets a new shape, "unchanged" draws one.
// Each runs five times; the program prints ours / peer of the median wall
// times (the GL work runs on the driver's threads) with the goal.
#include <benchmark/benchmark.h>

#include "SkiaSurface.h"
#include "bench_report.h"
#include "canvas_events.h"
#include "canvas_frame.h"
#include "canvas_grid.h"
#include "canvas_shape.h"
#include "sk_bridge.h"
#include "sk_image_qt.h"
#include "skia_scene.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QRasterWindow>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace bench_scene;

// The scripts' draw callback, in global coordinates (the window is at 0, 0).
void drawSceneCallback(OMCanvas*, sk_canvas_t* canvas, int, int, int, int) {
    drawScene(canvas);
}

// The hand-written frame: clear to transparent, identity transform, the scene.
void paintFrame(QPainter& painter) {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(0, 0, kW, kH), Qt::transparent);
    painter.resetTransform();
    painter.scale(1, 1);
    painter.translate(0, 0);
    paintScene(painter);
}

void BM_RasterFrameOurs(benchmark::State& state) {
    const sk_imageinfo_t info{nullptr, kW, kH, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL};
    SkiaRasterSurface surface(sk_surface_new_raster(&info, size_t(kW) * 4, nullptr));
    QImage backingStore(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        canvasDrawFrame(nullptr, surface.canvas(), false, drawSceneCallback, QRect(0, 0, kW, kH),
                        1.0);
        surface.flush();
        canvasBlit(&backingStore, surface.skSurface, 1.0);
        benchmark::ClobberMemory();
    }
}

void BM_RasterFramePeerQPainter(benchmark::State& state) {
    QImage frame(kW, kH, QImage::Format_RGBA8888_Premultiplied);
    QImage backingStore(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&frame);
        paintFrame(painter);
        painter.end();
        QPainter blit(&backingStore);
        blit.setCompositionMode(QPainter::CompositionMode_Source);
        blit.drawImage(QRectF(0, 0, kW, kH), frame, QRectF(0, 0, kW, kH));
        blit.end();
        benchmark::ClobberMemory();
    }
}

// A current OpenGL context with a 1080p framebuffer object, for both GL runs.
struct GLTarget {
    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    bool ok = false;
    GLTarget() {
        QSurfaceFormat format;
        format.setAlphaBufferSize(8);
        context.setFormat(format);
        surface.setFormat(format);
        surface.create();
        if (!context.create() || !context.makeCurrent(&surface)) return;
        fbo = std::make_unique<QOpenGLFramebufferObject>(kW, kH);
        ok = fbo->isValid();
    }
};

GLTarget& glTarget() {
    static GLTarget* t = new GLTarget;
    return *t;
}

void BM_GLFrameOurs(benchmark::State& state) {
    GLTarget& t = glTarget();
    if (!t.ok) return state.SkipWithError("no OpenGL");
    t.context.makeCurrent(&t.surface);
    t.fbo->bind();
    std::unique_ptr<SkiaGLSurface> surface(makeGLSurface(t.fbo->handle(), kW, kH, 0, 0));
    QOpenGLFunctions* gl = t.context.functions();
    for (auto _ : state) {
        gl->glViewport(0, 0, kW, kH);
        canvasDrawFrame(nullptr, surface->canvas(), false, drawSceneCallback, QRect(0, 0, kW, kH),
                        1.0);
        surface->flush();
        gl->glFinish();
    }
}

void BM_GLFramePeerPaintDevice(benchmark::State& state) {
    GLTarget& t = glTarget();
    if (!t.ok) return state.SkipWithError("no OpenGL");
    t.context.makeCurrent(&t.surface);
    QOpenGLPaintDevice device(kW, kH);
    QOpenGLFunctions* gl = t.context.functions();
    for (auto _ : state) {
        t.fbo->bind();
        QPainter painter(&device);
        paintFrame(painter);
        painter.end();
        gl->glFinish();
    }
}

// The masked-frame runs. The window whose shape they set is shown
// full-screen and lets input through, as a canvas does.
QWindow& shapedWindow() {
    static QRasterWindow* window = [] {
        auto* w = new QRasterWindow;
        w->setFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
        w->setGeometry(0, 0, kW, kH);
        w->show();
        return w;
    }();
    return *window;
}

int gridFirst = 1;
void drawGridCallback(OMCanvas*, sk_canvas_t* canvas, int, int, int, int) {
    bench_grid::drawGrid(canvas, gridFirst);
}

enum class Path { Composited, Masked };

// One frame's number of the first cell: 1, or 1 and 41 in turn.
int nextFirst(bool changing, int& frame) {
    return changing && (frame++ % 2) ? 41 : 1;
}

void gridRaster(benchmark::State& state, Path path, bool changing) {
    const sk_imageinfo_t info{nullptr, kW, kH, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL};
    SkiaRasterSurface surface(sk_surface_new_raster(&info, size_t(kW) * 4, nullptr));
    QImage backingStore(kW, kH, QImage::Format_ARGB32_Premultiplied);
    QWindow& window = shapedWindow();
    CanvasShape shape;
    int frame = 0;
    for (auto _ : state) {
        gridFirst = nextFirst(changing, frame);
        canvasDrawFrame(nullptr, surface.canvas(), false, drawGridCallback, QRect(0, 0, kW, kH),
                        1.0);
        surface.flush();
        canvasBlit(&backingStore, surface.skSurface, 1.0);
        if (path == Path::Masked)
            shape.afterFrame(&window, sk_canvas_repeats_frame(surface.canvas()),
                             [&] { return canvasRasterShown(surface.skSurface, 1.0); });
        else
            benchmark::DoNotOptimize(CanvasShape::composited(&window));
        QCoreApplication::processEvents(); // the shape goes to the X server
        benchmark::ClobberMemory();
    }
}

void gridGL(benchmark::State& state, Path path, bool changing) {
    GLTarget& t = glTarget();
    if (!t.ok) return state.SkipWithError("no OpenGL");
    QWindow& window = shapedWindow();
    t.context.makeCurrent(&t.surface);
    t.fbo->bind();
    std::unique_ptr<SkiaGLSurface> surface(makeGLSurface(t.fbo->handle(), kW, kH, 0, 0));
    QOpenGLFunctions* gl = t.context.functions();
    CanvasShape shape;
    std::vector<unsigned char> scratch;
    int frame = 0;
    for (auto _ : state) {
        gridFirst = nextFirst(changing, frame);
        gl->glViewport(0, 0, kW, kH);
        canvasDrawFrame(nullptr, surface->canvas(), false, drawGridCallback, QRect(0, 0, kW, kH),
                        1.0);
        surface->flush();
        if (path == Path::Masked)
            shape.afterFrame(&window, sk_canvas_repeats_frame(surface->canvas()), [&] {
                return canvasFramebufferShown(t.fbo->handle(), kW, kH, 1.0, scratch);
            });
        else
            benchmark::DoNotOptimize(CanvasShape::composited(&window));
        gl->glFinish();
        QCoreApplication::processEvents();
    }
}

void BM_GridRasterComposited(benchmark::State& s) {
    gridRaster(s, Path::Composited, true);
}
void BM_GridRasterCompositedUnchanged(benchmark::State& s) {
    gridRaster(s, Path::Composited, false);
}
void BM_GridRasterMaskedChanged(benchmark::State& s) {
    gridRaster(s, Path::Masked, true);
}
void BM_GridRasterMaskedUnchanged(benchmark::State& s) {
    gridRaster(s, Path::Masked, false);
}
void BM_GridGLComposited(benchmark::State& s) {
    gridGL(s, Path::Composited, true);
}
void BM_GridGLCompositedUnchanged(benchmark::State& s) {
    gridGL(s, Path::Composited, false);
}
void BM_GridGLMaskedChanged(benchmark::State& s) {
    gridGL(s, Path::Masked, true);
}
void BM_GridGLMaskedUnchanged(benchmark::State& s) {
    gridGL(s, Path::Masked, false);
}

std::vector<std::unique_ptr<QMouseEvent>> moves() {
    std::vector<std::unique_ptr<QMouseEvent>> out;
    for (int i = 0; i < 10000; ++i) {
        const QPointF local(i % 1920 + 0.25, i % 1080 + 0.75);
        out.push_back(std::make_unique<QMouseEvent>(
            QEvent::MouseMove, local, local, local + QPointF(100, 50), Qt::NoButton, Qt::NoButton,
            i % 3 ? Qt::NoModifier : Qt::ShiftModifier, Qt::MouseEventNotSynthesized));
    }
    return out;
}

void ignoreEvent(OMCanvas*, const char*, const char*) {}

void BM_MouseMovesOurs(benchmark::State& state) {
    const auto events = moves();
    const bool focused = true;
    for (auto _ : state)
        for (const auto& e : events)
            canvasReportEvent(nullptr, ignoreEvent, focused, e.get());
}

void BM_MouseMovesPeerJson(benchmark::State& state) {
    const auto events = moves();
    for (auto _ : state)
        for (const auto& e : events) {
            QJsonArray mods;
            if (e->modifiers() & Qt::ShiftModifier) mods.append(QLatin1String("shift"));
            const QJsonObject o{{"global", QJsonArray{int(std::floor(e->screenPos().x() + 0.5)),
                                                      int(std::floor(e->screenPos().y() + 0.5))}},
                                {"local", QJsonArray{int(std::floor(e->localPos().x() + 0.5)),
                                                     int(std::floor(e->localPos().y() + 0.5))}},
                                {"mods", mods}};
            const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
            benchmark::DoNotOptimize(text.constData());
        }
}

#define CANVAS_BENCH(name)                                                                         \
    BENCHMARK(name)                                                                                \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->Repetitions(5)                                                                           \
        ->ReportAggregatesOnly(true)
CANVAS_BENCH(BM_RasterFrameOurs);
CANVAS_BENCH(BM_RasterFramePeerQPainter);
CANVAS_BENCH(BM_GLFrameOurs);
CANVAS_BENCH(BM_GLFramePeerPaintDevice);
CANVAS_BENCH(BM_MouseMovesOurs);
CANVAS_BENCH(BM_MouseMovesPeerJson);
CANVAS_BENCH(BM_GridRasterComposited);
CANVAS_BENCH(BM_GridRasterCompositedUnchanged);
CANVAS_BENCH(BM_GridRasterMaskedChanged);
CANVAS_BENCH(BM_GridRasterMaskedUnchanged);
CANVAS_BENCH(BM_GridGLComposited);
CANVAS_BENCH(BM_GridGLCompositedUnchanged);
CANVAS_BENCH(BM_GridGLMaskedChanged);
CANVAS_BENCH(BM_GridGLMaskedUnchanged);

void printRatio(const bench_report::Recorder& r, const char* what, const char* ours,
                const char* peer, const char* goal) {
    const auto a = r.times.find(ours), b = r.times.find(peer);
    if (a == r.times.end() || b == r.times.end() || b->second <= 0) return;
    std::printf("%-40s %6.2fx  (goal %s)\n", what, a->second / b->second, goal);
}

// Runs this program again under the project's X server wrapper, once.
void ensureDisplay(int argc, char** argv) {
    if (std::getenv("ORMIX_BENCH_UNDER_XVFB")) return;
    std::vector<std::string> args{ORMIX_SOURCE_DIR "/scripts/with-xvfb.sh",
                                  "--",
                                  "env",
                                  "ORMIX_BENCH_UNDER_XVFB=1",
                                  "QT_QPA_PLATFORM=xcb",
                                  "/proc/self/exe"};
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) args.back() = std::string(self, size_t(n));
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    std::vector<char*> raw;
    for (std::string& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    std::perror("with-xvfb.sh");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    ensureDisplay(argc, argv);
    QGuiApplication app(argc, argv);
    shapedWindow(); // shown and exposed before any run
    QCoreApplication::processEvents();
    benchmark::Initialize(&argc, argv);
    // Each median's wall time per iteration, in milliseconds, for the ratios.
    auto reporter = std::make_unique<bench_report::Recorder>("median", bench_report::Clock::Real,
                                                             benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks(reporter.get());
    std::printf("\nours / peer (median wall time)\n");
    printRatio(*reporter, "raster frame vs QPainter", "BM_RasterFrameOurs",
               "BM_RasterFramePeerQPainter", "<= 1.15");
    printRatio(*reporter, "GL frame vs QOpenGLPaintDevice", "BM_GLFrameOurs",
               "BM_GLFramePeerPaintDevice", "<= 1.2");
    printRatio(*reporter, "10,000 mouse moves vs QJsonDocument", "BM_MouseMovesOurs",
               "BM_MouseMovesPeerJson", "<= 1.5");
    std::printf("\nmasked frame (no compositing manager) / the same frame with one\n");
    printRatio(*reporter, "raster grid, changed frame", "BM_GridRasterMaskedChanged",
               "BM_GridRasterComposited", "<= 1.5");
    printRatio(*reporter, "raster grid, unchanged frame", "BM_GridRasterMaskedUnchanged",
               "BM_GridRasterCompositedUnchanged", "1.0");
    printRatio(*reporter, "GL grid, changed frame", "BM_GridGLMaskedChanged", "BM_GridGLComposited",
               "<= 1.5");
    printRatio(*reporter, "GL grid, unchanged frame", "BM_GridGLMaskedUnchanged",
               "BM_GridGLCompositedUnchanged", "1.0");
    for (const char* name : {"BM_RasterFrameOurs", "BM_GLFrameOurs"}) {
        const auto frame = reporter->times.find(name);
        if (frame != reporter->times.end())
            std::printf("%s: %.2f ms of the 16 ms period\n", name, frame->second);
    }
    benchmark::Shutdown();
    return 0;
}
