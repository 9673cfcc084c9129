// Sizes beyond what a canvas's back end draws, as a script's wrong
// computation gives them (a screen's geometry times a bad scale factor, an
// infinity): the canvas is held to the largest size its back end takes, at
// the position asked for, and shows and draws there; sizes of 0 or below
// give 1 x 1. Both window kinds, OpenGL on Mesa's software renderer. Each
// kind runs in a process of its own: a canvas of the largest size costs a
// gigabyte or more.
#include "canvas_fixture.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>

#include <climits>
#include <cmath>
#include <limits>

namespace {

// The largest size om_canvas.h promises, in logical pixels: for OpenGL the
// implementation's own largest viewport, renderbuffer and texture, asked
// here of a context of the test's own.
QSize promisedLargest(bool raster) {
    QSize device(16384, 16384);
    if (!raster) {
        device = onGui([] {
            QOpenGLContext context;
            QOffscreenSurface surface;
            surface.create();
            if (!context.create() || !context.makeCurrent(&surface)) return QSize();
            GLint viewport[2] = {}, renderbuffer = 0, texture = 0;
            QOpenGLFunctions* gl = context.functions();
            gl->glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
            gl->glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
            gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
            context.doneCurrent();
            const int side = std::min({renderbuffer, texture, 32767});
            return QSize(std::min(viewport[0], side), std::min(viewport[1], side));
        });
    }
    const double ratio = onGui([] { return QGuiApplication::primaryScreen()->devicePixelRatio(); });
    return QSize(int(std::floor(device.width() / ratio)), int(std::floor(device.height() / ratio)));
}

// A frame of the largest canvas fills, blits and reads back gigabytes: its
// first one took over a minute among a loaded machine's other tests.
constexpr std::chrono::seconds kLargestFrameWait(240);

// Asks an OpenGL canvas for a frame (it is paused; a raster canvas draws
// every 16 ms) and waits for one drawn at `rect`; a failure tells what was
// drawn instead.
::testing::AssertionResult drawsAt(OMCanvas* h, const Rect& rect) {
    om_canvas_freeze(h);
    const std::vector<int> want(rect.begin(), rect.end());
    if (waitFor([&] { return Recorder::get().of(h).drawArgs == want; }, kLargestFrameWait))
        return ::testing::AssertionSuccess();
    const Seen seen = Recorder::get().of(h);
    auto result = ::testing::AssertionFailure() << seen.frames << " frames, the last at";
    for (int v : seen.drawArgs)
        result << ' ' << v;
    return result;
}

class CanvasSizes : public CanvasTest, public ::testing::WithParamInterface<bool> {};

// Every entry point, each wild size: held, never refused, position kept.
TEST_P(CanvasSizes, WildSizesAreHeldToWhatTheBackEndDraws) {
    const bool raster = GetParam();
    runOnWorker([raster] {
        const QSize largest = promisedLargest(raster);
        ASSERT_GT(largest.width(), 0);
        const Rect held{10, 20, double(largest.width()), double(largest.height())};
        const Rect tiny{10, 20, 1, 1};
        const double inf = std::numeric_limits<double>::infinity();
        const struct {
            const char* what;
            int atNew;      // om_canvas_new takes ints: what a script's number becomes
            float toResize; // om_canvas_resize takes floats
            double toRect;  // om_canvas_rect_set takes doubles
            const Rect& want;
        } cases[] = {
            {"40000", 40000, 40000.f, 40000., held},      {"1e9", 1000000000, 1e9f, 1e9, held},
            {"infinity", INT_MAX, float(inf), inf, held}, {"0", 0, 0.f, 0., tiny},
            {"negative", -5, -1e9f, -inf, tiny},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            OMCanvas* made = om_canvas_new(10, 20, c.atNew, c.atNew, raster, recordDraw, nullptr);
            EXPECT_EQ(rectOf(made), c.want) << "om_canvas_new";
            OMCanvas* resized = om_canvas_new(10, 20, 64, 48, raster, recordDraw, nullptr);
            EXPECT_TRUE(om_canvas_resize(resized, c.toResize, c.toResize));
            EXPECT_EQ(rectOf(resized), c.want) << "om_canvas_resize";
            OMCanvas* set = om_canvas_new(0, 0, 64, 48, raster, recordDraw, nullptr);
            const double rect[4] = {10.5, 20.5, c.toRect, c.toRect};
            EXPECT_TRUE(om_canvas_rect_set(set, rect));
            EXPECT_EQ(rectOf(set), c.want) << "om_canvas_rect_set";
            for (OMCanvas* h : {made, resized, set})
                om_canvas_free(h);
        }
    });
}

// A canvas of the largest size shows and draws, made so or grown so while
// shown, and a wild size asked for while shown keeps it drawing.
TEST_P(CanvasSizes, ACanvasHeldToTheLargestSizeShowsAndDraws) {
    const bool raster = GetParam();
    runOnWorker([raster] {
        const QSize largest = promisedLargest(raster);
        const Rect held{10, 20, double(largest.width()), double(largest.height())};
        const double inf = std::numeric_limits<double>::infinity();

        OMCanvas* h = om_canvas_new(10, 20, 40000, 40000, raster, recordDraw, nullptr);
        om_canvas_show(h);
        EXPECT_TRUE(drawsAt(h, held)) << "made at 40000";

        const double small[4] = {10, 20, 64, 48};
        om_canvas_rect_set(h, small);
        ASSERT_TRUE(drawsAt(h, {10, 20, 64, 48}));
        om_canvas_resize(h, float(inf), float(inf));
        EXPECT_TRUE(drawsAt(h, held)) << "resized to infinity";

        const double wild[4] = {10, 20, 1e9, inf};
        om_canvas_rect_set(h, wild);
        EXPECT_EQ(rectOf(h), held);
        const int frames = Recorder::get().frames(h);
        om_canvas_freeze(h);
        EXPECT_TRUE(waitFor([&] { return Recorder::get().frames(h) > frames; }, kLargestFrameWait));
        EXPECT_EQ(Recorder::get().of(h).drawArgs, std::vector<int>(held.begin(), held.end()));
        om_canvas_free(h);
    });
}

INSTANTIATE_TEST_SUITE_P(Kinds, CanvasSizes, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Raster" : "OpenGL"; });

} // namespace
