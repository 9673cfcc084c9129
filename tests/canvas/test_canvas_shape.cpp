// Canvases on an X server without a compositing manager (the bare private
// server of the tests): a canvas shows only the pixels it draws, the window
// below shows everywhere else, clicks still go through, and the process says
// once why overlays look as they do; a canvas that takes the mouse keeps
// its whole window. With a compositing manager (xcompmgr,
// started here) a canvas has no shape, and takes one again when the manager
// goes. Each test runs in a process of its own (ctest), so the once-per-
// process message is seen by the first test's canvases.
#include "canvas_fixture.h"
#include "x11_tools.h"

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <sstream>

namespace {

const QRect kBox(200, 150, 100, 100);
const QColor kBelow(0, 160, 0);

// The window below the canvases: painted in one colour, counting presses.
class Below : public QRasterWindow {
  public:
    std::atomic<int> presses{0};

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(0, 0), size()), kBelow);
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Draw callbacks of the tests paint kBox red, in global coordinates.
struct RedBox {
    sk_image_t* red = nullptr;
    RedBox() {
        const uint8_t pixel[4] = {255, 0, 0, 255};
        const sk_imageinfo_t info{nullptr, 1, 1, SK_COLORTYPE_RGBA_8888, SK_ALPHATYPE_PREMUL};
        red = sk_image_new_raster_copy(&info, pixel, 4);
        onDraw = [image = red](OMCanvas*, sk_canvas_t* canvas) {
            const sk_rect_t src{0, 0, 1, 1};
            const sk_rect_t dst{float(kBox.left()), float(kBox.top()),
                                float(kBox.left() + kBox.width()),
                                float(kBox.top() + kBox.height())};
            sk_canvas_draw_image_rect(canvas, image, &src, &dst, nullptr);
        };
    }
    ~RedBox() {
        onDraw = nullptr;
        sk_image_unref(red);
    }
};

// For the failure messages.
void PrintTo(const QRegion& region, std::ostream* os) {
    *os << "{";
    for (const QRect& r : region)
        *os << " " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    *os << " }";
}

std::string text(const QRegion& region) {
    std::ostringstream os;
    PrintTo(region, &os);
    return os.str();
}

QRegion maskOf(OMCanvas* h) {
    return onGui([h] { return CanvasTestAccess::window(h)->mask(); });
}

QImage screenGrab() {
    return onGui([] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); });
}

// Messages the process logs while it lives.
struct LogCapture {
    static inline std::mutex mutex;
    static inline QStringList lines; // guarded by mutex
    QtMessageHandler previous;
    LogCapture() {
        previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
                std::lock_guard<std::mutex> lock(mutex);
                lines.append(m);
            });
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
    int count(const QString& line) {
        std::lock_guard<std::mutex> lock(mutex);
        return int(lines.count(line));
    }
};

TEST_F(CanvasTest, WithoutACompositorOnlyTheDrawnPixelsShowAndClicksGoThrough) {
    LogCapture log;
    RedBox box;
    Below below;
    below.setFlags(Qt::FramelessWindowHint);
    below.setGeometry(0, 0, 1280, 800);
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));
    for (bool raster : {true, false}) {
        SCOPED_TRACE(raster ? "raster" : "OpenGL");
        runOnWorker([&] {
            OMCanvas* h = om_canvas_new(0, 0, 1280, 800, raster, recordDraw, recordEvent);
            om_canvas_show(h);
            om_canvas_resume(h);
            ASSERT_TRUE(waitFor([&] { return maskOf(h) == QRegion(kBox); })) << text(maskOf(h));
            om_canvas_pause(h);
            // The shape is set before the frame it was taken from reaches
            // the screen.
            ASSERT_TRUE(
                waitFor([&] { return screenGrab().pixelColor(kBox.center()) == QColor(Qt::red); }));

            const QImage screen = screenGrab();
            for (QPoint p : {kBox.topLeft(), kBox.center(), kBox.bottomRight()})
                EXPECT_EQ(screen.pixelColor(p), QColor(Qt::red)) << p.x() << ", " << p.y();
            for (QPoint p : {QPoint(0, 0), kBox.topLeft() - QPoint(1, 1),
                             kBox.bottomRight() + QPoint(1, 1), QPoint(1279, 799)})
                EXPECT_EQ(screen.pixelColor(p), kBelow) << p.x() << ", " << p.y();

            const int before = below.presses;
            clickAt(900, 600);
            EXPECT_TRUE(waitFor([&] { return below.presses == before + 1; }));
            clickAt(kBox.center().x(), kBox.center().y());
            EXPECT_TRUE(waitFor([&] { return below.presses == before + 2; }))
                << "a click on the drawn pixels goes through too";
            om_canvas_free(h);
        });
    }
    EXPECT_EQ(log.count("No compositing manager: overlays show their drawn pixels opaque"), 1);
}

// A canvas that draws nothing has the empty shape: the window below shows
// everywhere (an empty mask would instead show the whole window).
TEST_F(CanvasTest, WithoutACompositorACanvasDrawingNothingShowsNothing) {
    Below below;
    below.setFlags(Qt::FramelessWindowHint);
    below.setGeometry(0, 0, 400, 300);
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));
    runOnWorker([&] {
        OMCanvas* h = om_canvas_new(0, 0, 400, 300, true, recordDraw, recordEvent);
        om_canvas_show(h);
        ASSERT_TRUE(waitFor([&] { return Recorder::get().frames(h) > 2; }));
        settle(200);
        const QImage screen = screenGrab();
        for (QPoint p : {QPoint(0, 0), QPoint(200, 150), QPoint(399, 299)})
            EXPECT_EQ(screen.pixelColor(p), kBelow) << p.x() << ", " << p.y();
    });
}

// X clips a window's input to its shape: a canvas that takes the mouse
// keeps its whole window, and takes its shape again when it lets clicks
// through once more.
TEST_F(CanvasTest, WithoutACompositorACanvasTakingTheMouseHasNoShape) {
    RedBox box;
    runOnWorker([&] {
        OMCanvas* h = om_canvas_new(0, 0, 400, 300, true, recordDraw, recordEvent);
        om_canvas_show(h);
        ASSERT_TRUE(waitFor([&] { return maskOf(h) == QRegion(kBox); })) << text(maskOf(h));
        om_canvas_set_blocks_mouse(h, true);
        EXPECT_TRUE(maskOf(h).isEmpty());
        settle(100);
        EXPECT_TRUE(maskOf(h).isEmpty()) << "frames keep it so";
        om_canvas_set_blocks_mouse(h, false);
        EXPECT_TRUE(waitFor([&] { return maskOf(h) == QRegion(kBox); })) << text(maskOf(h));
    });
}

TEST_F(CanvasTest, ACompositingManagerTakesTheShapeAwayAndItsEndBringsItBack) {
    RedBox box;
    runOnWorker([&] {
        OMCanvas* h = om_canvas_new(0, 0, 400, 300, true, recordDraw, recordEvent);
        QWindow* window = CanvasTestAccess::window(h);
        QProcess manager;
        manager.start("xcompmgr", QStringList());
        ASSERT_TRUE(manager.waitForStarted(10000));
        ASSERT_TRUE(
            waitFor([&] { return onGui([&] { return CanvasShape::composited(window); }); }));

        om_canvas_show(h);
        const int frames = Recorder::get().frames(h);
        ASSERT_TRUE(waitFor([&] { return Recorder::get().frames(h) > frames + 5; }));
        EXPECT_TRUE(maskOf(h).isEmpty()) << "no shape under a compositing manager";

        manager.terminate();
        ASSERT_TRUE(manager.waitForFinished(10000));
        EXPECT_TRUE(waitFor([&] { return maskOf(h) == QRegion(kBox); })) << text(maskOf(h));

        manager.start("xcompmgr", QStringList());
        ASSERT_TRUE(manager.waitForStarted(10000));
        EXPECT_TRUE(waitFor([&] { return maskOf(h).isEmpty(); })) << text(maskOf(h));
        manager.terminate();
        manager.waitForFinished(10000);
    });
}

} // namespace
