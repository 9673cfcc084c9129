// screen_capture on a screen scaled by two (QT_SCALE_FACTOR=2): corners are
// in logical pixels, the grab in device pixels, and `retina` chooses which
// size the image has.
#include "om_screen.h"

#include "desktop_test_support.h"
#include "painted_window.h"
#include "sk_image_qt.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

QImage captured(const float* corners, bool retina) {
    sk_image_t* image = screen_capture(0, corners, retina);
    if (!image) return QImage();
    QImage copy = qImageFromSkImage(image);
    sk_image_unref(image);
    return copy;
}

} // namespace

TEST(ScaledCapture, RetinaChoosesDeviceOrLogicalPixels) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    PaintedWindow* window = showPaintedWindow(QRect(100, 50, 300, 200));
    const float corners[4] = {110.7f, 70.2f, 210.5f, 120.9f};
    QImage logical;
    ASSERT_TRUE(eventually([&] {
        logical = captured(corners, false);
        return !logical.isNull() && logical.pixel(0, 0) == paintedColour(10, 20);
    }));
    // 99 x 50 logical pixels are 198 x 100 device pixels, scaled back to
    // 99 x 50 (halving the logical size instead would give 50 x 25).
    EXPECT_EQ(logical.size(), QSize(99, 50));
    int wrong = 0;
    for (int y = 0; y < logical.height(); ++y)
        for (int x = 0; x < logical.width(); ++x)
            if (logical.pixel(x, y) != paintedColour(10 + x, 20 + y)) ++wrong;
    EXPECT_EQ(wrong, 0);

    const QImage device = captured(corners, true);
    EXPECT_EQ(device.size(), QSize(198, 100));
    EXPECT_EQ(device.pixel(0, 0), paintedColour(10, 20));
    EXPECT_EQ(device.pixel(197, 99), paintedColour(108, 69));
    onGui([window] { delete window; });
}
