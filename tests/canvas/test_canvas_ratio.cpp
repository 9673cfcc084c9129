// A canvas whose size was held at one device pixel ratio, gone to a screen
// of a larger ratio: held again there, so that it still draws (at the first
// size, its device pixels would be more than its back end draws, and Qt's
// backing store for them more than X shared memory takes). Two screens of
// one desktop under Xinerama, of ratios 1 and 2 (QT_SCREEN_SCALE_FACTORS),
// both with their corner at the origin: the first, 640 x 480, is the
// smaller, so a window whose centre lies beyond it goes to the second.
#include "canvas_fixture.h"

#include <QGuiApplication>
#include <QScreen>

#include <functional>

namespace {

// Read when the application object is made, after this; a list with ";" in
// it does not pass through the test's launcher.
const bool screenFactors = qputenv("QT_SCREEN_SCALE_FACTORS", "1;2");

TEST_F(CanvasTest, ACanvasGoneToAScreenOfALargerRatioIsHeldAgainAndDraws) {
    runOnWorker([] {
        const std::vector<double> ratios = onGui([] {
            std::vector<double> r;
            for (QScreen* s : QGuiApplication::screens())
                r.push_back(s->devicePixelRatio());
            return r;
        });
        ASSERT_TRUE(screenFactors);
        ASSERT_EQ(ratios, (std::vector<double>{1, 2}));
        // 16384 device pixels a side, what a raster canvas draws: 16384
        // logical pixels on the first screen, 8192 on the second. Centred
        // at (800, 500), a canvas of the first width lies on the second. (It
        // is thin, so that its frames cost little.)
        const double there[4] = {800 - 8192, 496, 16384, 8};
        const Rect held{800 - 8192, 496, 8192, 8};
        const struct {
            const char* what;
            std::function<void(OMCanvas*)> go;
        } cases[] = {
            {"moved while shown",
             [&](OMCanvas* h) {
                 om_canvas_show(h);
                 EXPECT_TRUE(waitFor([&] { return Recorder::get().frames(h) > 0; }));
                 om_canvas_rect_set(h, there);
             }},
            {"moved while hidden, then shown",
             [&](OMCanvas* h) {
                 om_canvas_rect_set(h, there);
                 om_canvas_show(h);
             }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            OMCanvas* h = om_canvas_new(0, 0, 40000, 8, true, recordDraw, nullptr);
            EXPECT_EQ(rectOf(h), (Rect{0, 0, 16384, 8}));
            c.go(h);
            EXPECT_TRUE(waitFor([&] { return rectOf(h) == held; }));
            EXPECT_TRUE(waitFor([&] {
                return Recorder::get().of(h).drawArgs == std::vector<int>(held.begin(), held.end());
            }));
            EXPECT_EQ(onGui([h] { return CanvasTestAccess::window(h)->devicePixelRatio(); }), 2);
            om_canvas_free(h);
        }
    });
}

} // namespace
