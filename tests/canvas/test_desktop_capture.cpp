// screen_capture on a real X server: a painted window grabbed through its
// own id and through the desktop, the refusals, and one cross-check of the
// same rectangle against a grab taken by another process (xwd).
#include "om_screen.h"

#include "desktop_test_support.h"
#include "painted_window.h"
#include "sk_image_qt.h"
#include "xwd_image.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The window sits at (100, 50); corners in window pixels and in desktop
// pixels name the same rectangle, window pixels x 10..108, y 20..69.
const QRect windowGeometry(100, 50, 300, 200);
const float windowCorners[4] = {10.7f, 20.2f, 110.5f, 70.9f};
const float desktopCorners[4] = {110.7f, 70.2f, 210.5f, 120.9f};

struct CaptureTest : testing::Test {
    PaintedWindow* window = nullptr;
    void SetUp() override { window = showPaintedWindow(windowGeometry); }
    void TearDown() override {
        onGui([this] { delete window; });
    }
};

QImage captured(uint64_t window, const float* corners, bool retina = false) {
    sk_image_t* image = screen_capture(window, corners, retina);
    if (!image) return QImage();
    QImage copy = qImageFromSkImage(image);
    sk_image_unref(image);
    return copy;
}

// The grab of window pixels from (10, 20) on, as the painted colours show
// them, opaque and premultiplied. Mismatches are counted, not listed.
void expectPaintedRegion(const QImage& image) {
    ASSERT_EQ(image.format(), QImage::Format_RGBA8888_Premultiplied);
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != paintedColour(10 + x, 20 + y)) ++wrong;
    EXPECT_EQ(wrong, 0);
}

} // namespace

TEST_F(CaptureTest, TruncatedCornersGrabTheWindowsPixels) {
    QImage image;
    // The server shows the window once its first frame has been flushed.
    ASSERT_TRUE(eventually([&] {
        image = captured(window->winId(), windowCorners);
        return !image.isNull() && image.pixel(0, 0) == paintedColour(10, 20);
    }));
    EXPECT_EQ(image.size(), QSize(99, 50));
    expectPaintedRegion(image);

    const QImage desktop = captured(0, desktopCorners);
    EXPECT_EQ(desktop, image);
}

TEST_F(CaptureTest, TheSameRectangleAsAGrabByAnotherProcess) {
    ASSERT_TRUE(eventually([&] {
        const QImage image = captured(0, desktopCorners);
        return !image.isNull() && image.pixel(0, 0) == paintedColour(10, 20);
    }));
    const QImage ours = captured(0, desktopCorners);
    const QImage root = xwdImage(runTool("xwd", {"-root", "-silent"}));
    ASSERT_FALSE(root.isNull());
    EXPECT_EQ(root.size(), QSize(1920, 1080));
    const QImage theirs =
        root.copy(110, 70, 99, 50).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(ours, theirs);
}

TEST_F(CaptureTest, RefusesCornersThatNameNoRegionAndWindowsThatDoNotExist) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        uint64_t window;
        float corners[4];
    };
    const Row rows[] = {
        // Reversed corners would grab from (100, 100) to the screen border.
        {"reversed", 0, {100, 100, 50, 50}},
        {"reversed x", 0, {100, 10, 50, 50}},
        {"zero width", 0, {10, 10, 10, 50}},
        {"under one pixel high", 0, {10, 10, 50, 10.9f}},
        {"NaN", 0, {nan, 10, 50, 50}},
        {"NaN far corner", 0, {10, 10, 50, nan}},
        {"infinite", 0, {10, 10, inf, 50}},
        {"beyond int", 0, {0, 0, 1e10f, 50}},
        {"far below int", 0, {-1e10f, 0, 50, 50}},
        {"no such window", 0x1ffffff0, {10.7f, 20.2f, 110.5f, 70.9f}},
    };
    // X window ids are 32-bit: the high bits must not be dropped to name the
    // painted window.
    const Row highBits{
        "beyond 32 bits", (uint64_t(1) << 32) | window->winId(), {10.7f, 20.2f, 110.5f, 70.9f}};
    for (const Row& row : rows) {
        sk_image_t* image = screen_capture(row.window, row.corners, false);
        EXPECT_EQ(image, nullptr) << row.name;
        if (image) sk_image_unref(image);
    }
    EXPECT_EQ(screen_capture(highBits.window, highBits.corners, false), nullptr) << highBits.name;
    EXPECT_EQ(screen_capture(0, nullptr, false), nullptr);
    // The process is still connected and grabbing after the X error.
    EXPECT_FALSE(captured(0, desktopCorners).isNull());
}

TEST(Capture, FromTheGuiThread) {
    QImage image;
    onGui([&] { image = captured(0, desktopCorners); });
    EXPECT_EQ(image.size(), QSize(99, 50));
}
