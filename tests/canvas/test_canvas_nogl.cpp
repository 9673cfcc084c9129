// Without OpenGL (QT_XCB_GL_INTEGRATION=none): the one probe fails and every
// canvas of the process is a raster window that still draws.
#include "canvas_fixture.h"

namespace {

TEST_F(CanvasTest, EveryCanvasIsRasterAfterOneFailedProbe) {
    EXPECT_FALSE(openGLProbed);
    for (int i = 0; i < 2; ++i) {
        OMCanvas* h = om_canvas_new(0, 0, 30, 30, false, recordDraw, recordEvent);
        ASSERT_NE(h, nullptr);
        EXPECT_STREQ(CanvasTestAccess::window(h)->metaObject()->className(), "OMCanvasRaster");
        EXPECT_TRUE(openGLProbed);
        EXPECT_FALSE(openGLAvailable);
        om_canvas_show(h);
        EXPECT_TRUE(waitFor([&] { return Recorder::get().frames(h) > 0; }));
    }
}

} // namespace
