// Canvas positions beyond what the X server keeps: it holds a window's
// position in 16 signed bits of device pixels (Qt sends -32767 .. 32767), and
// moves a window asked to go further to that edge. Every entry point holds the
// position there before the window moves, so the first report is already what
// the server keeps, and it stays so once the server's answer has been handled.
// Run at a device pixel ratio of 1 and under QT_SCALE_FACTOR=1.5.
#include "canvas_fixture.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QRasterWindow>
#include <QScreen>

#include <xcb/xcb.h>

#include <climits>
#include <cmath>
#include <functional>

namespace {

// Tells when the X server has answered everything asked of it so far: a
// window of the test's own is moved, and the GUI thread handles the server's
// notice of that after every earlier one. Made on the GUI thread.
class ServerAnswers : public QAbstractNativeEventFilter {
  public:
    ServerAnswers() {
        probe.setFlags(Qt::FramelessWindowHint | Qt::Tool);
        probe.setGeometry(10, 10, 8, 8);
        probe.show();
        probeId = uint32_t(probe.winId());
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~ServerAnswers() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    // From a worker: returns once the answers to everything asked before the
    // call have been handled; false after 10 s.
    bool awaited() {
        const int before = moves;
        onGui([this] {
            probe.setX(probe.x() == 10 ? 11 : 10);
            return true;
        });
        return waitFor([&] { return moves > before; });
    }

    bool nativeEventFilter(const QByteArray& type, void* message, long*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY &&
            reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == probeId)
            ++moves;
        return false;
    }

  private:
    QRasterWindow probe;
    uint32_t probeId = 0;
    std::atomic<int> moves{0};
};

TEST_F(CanvasTest, PositionsAreHeldToWhatTheXServerKeepsFromTheFirstReportOn) {
    ServerAnswers server;
    runOnWorker([&] {
        // The one screen's corner is at the origin, where logical and device
        // positions meet: device = logical x ratio, rounded.
        const double ratio =
            onGui([] { return QGuiApplication::primaryScreen()->devicePixelRatio(); });
        const double high = std::floor(32767 / ratio), low = std::ceil(-32767 / ratio);
        // A shown canvas at (100, 100), once the server has placed it.
        const auto shown = [&] {
            OMCanvas* h = om_canvas_new(100, 100, 64, 48, true, recordDraw, nullptr);
            om_canvas_show(h);
            EXPECT_TRUE(server.awaited());
            return h;
        };
        const struct {
            const char* what;
            std::function<OMCanvas*()> place;
            Rect want;
        } cases[] = {
            {"move down",
             [&] {
                 OMCanvas* h = shown();
                 om_canvas_move(h, 0, 100000);
                 return h;
             },
             {0, high, 64, 48}},
            {"move beyond at this ratio only",
             [&] {
                 OMCanvas* h = shown();
                 om_canvas_move(h, -5, 30000);
                 return h;
             },
             {-5, std::min(30000., high), 64, 48}},
            {"move up and left",
             [&] {
                 OMCanvas* h = shown();
                 om_canvas_move(h, -1e9f, -1e30f);
                 return h;
             },
             {low, low, 64, 48}},
            {"rect_set",
             [&] {
                 OMCanvas* h = shown();
                 const double rect[4] = {40000.5, -40000.5, 80, 60};
                 om_canvas_rect_set(h, rect);
                 return h;
             },
             {high, low, 80, 60}},
            {"resize after a move",
             [&] {
                 OMCanvas* h = shown();
                 om_canvas_move(h, 0, 1e9f);
                 om_canvas_resize(h, 80, 60);
                 return h;
             },
             {0, high, 80, 60}},
            {"new",
             [&] {
                 OMCanvas* h = om_canvas_new(INT_MAX, INT_MIN, 64, 48, true, recordDraw, nullptr);
                 om_canvas_show(h);
                 return h;
             },
             {high, low, 64, 48}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            OMCanvas* h = c.place();
            EXPECT_EQ(rectOf(h), c.want) << "at once";
            ASSERT_TRUE(server.awaited());
            EXPECT_EQ(rectOf(h), c.want) << "once the server has answered";
            om_canvas_free(h);
        }
    });
}

} // namespace
