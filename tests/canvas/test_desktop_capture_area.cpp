// The arithmetic of screen grabs, without a screen: the region a script's
// corners name, and the scaling of a grab to logical pixels.
#include "screen_capture.h"

#include <gtest/gtest.h>

#include <limits>

TEST(CaptureArea, CornersTruncateAndSizesAreFloatDifferencesTruncated) {
    struct Row {
        float corners[4];
        CaptureArea expected;
    };
    const Row rows[] = {
        {{10.7f, 20.2f, 110.5f, 70.9f}, {10, 20, 99, 50}},
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        // Toward zero on both sides of it.
        {{-2.6f, -0.5f, 7.9f, 1.0f}, {-2, 0, 10, 1}},
        {{0.2f, 0.2f, 1.3f, 1.3f}, {0, 0, 1, 1}},
        {{-2147483520.f, 0, 0, 1}, {-2147483520, 0, 2147483520, 1}},
    };
    for (const Row& row : rows) {
        const float* c = row.corners;
        SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1] << ", " << c[2] << ", " << c[3]);
        CaptureArea area;
        ASSERT_TRUE(captureAreaFromCorners(c, &area));
        EXPECT_EQ(area.x, row.expected.x);
        EXPECT_EQ(area.y, row.expected.y);
        EXPECT_EQ(area.width, row.expected.width);
        EXPECT_EQ(area.height, row.expected.height);
    }
}

TEST(CaptureArea, RefusesWhatNamesNoRegion) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float rows[][4] = {
        {100, 100, 50, 50},  // reversed: the grab would run to the border
        {10, 10, 10, 50},    // zero width
        {10, 10, 10.9f, 50}, // under one pixel wide
        {10, 10, 50, 9},     // negative height
        {nan, 0, 10, 10},         {0, 0, 10, nan},     {-inf, 0, 10, 10},    {0, 0, inf, 10},
        {0, 0, 1e10f, 10},        {0, -1e10f, 10, 10}, {-2e9f, 0, 2e9f, 10}, // width beyond int
        {0, 0, 2147483648.f, 10}, // the first float beyond int
    };
    for (const auto& corners : rows) {
        CaptureArea area{1, 2, 3, 4};
        EXPECT_FALSE(captureAreaFromCorners(corners, &area))
            << corners[0] << ", " << corners[1] << ", " << corners[2] << ", " << corners[3];
        EXPECT_EQ(area.x, 1);
        EXPECT_EQ(area.width, 3);
    }
    CaptureArea area;
    EXPECT_FALSE(captureAreaFromCorners(nullptr, &area));
}

TEST(CaptureScaling, DownToLogicalPixelsUnlessRetinaOrUnscaled) {
    struct Row {
        qreal ratio;
        bool retina;
        QSize expected;
    };
    const Row rows[] = {
        {2.0, false, {100, 51}}, // trunc(200 / 2 + .5), trunc(101 / 2 + .5)
        {2.0, true, {200, 101}}, {1.0, false, {200, 101}}, // a ratio of exactly 1 never scales
        {1.5, false, {133, 67}}, {0.5, false, {200, 101}},
    };
    QImage grab(200, 101, QImage::Format_RGB32);
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x)
            grab.setPixel(x, y, qRgb(x, y, 7));
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.ratio << (row.retina ? " retina" : ""));
        grab.setDevicePixelRatio(row.ratio);
        const QImage scaled = scaleGrabToLogical(grab, row.retina);
        EXPECT_EQ(scaled.size(), row.expected);
        if (scaled.size() == grab.size()) {
            EXPECT_EQ(scaled, grab);
        }
    }
    // Nearest pixel: no blending of neighbours.
    grab.setDevicePixelRatio(2.0);
    const QImage half = scaleGrabToLogical(grab, false);
    for (int x = 0; x < half.width(); ++x) {
        const QRgb p = half.pixel(x, 10);
        EXPECT_EQ(qBlue(p), 7);
        EXPECT_TRUE(qRed(p) == 2 * x || qRed(p) == 2 * x + 1) << x;
    }
}
