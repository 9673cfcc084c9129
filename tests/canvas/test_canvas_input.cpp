// Canvases on a real X server, with the real pointer: clicks go through a
// canvas to the window below until it blocks the mouse, and the window's
// properties tell the window manager to keep it above and not to give it
// input focus until it is focused.
#include "canvas_fixture.h"
#include "x11_tools.h"

#include <QTest>

namespace {

// winId is read on the GUI thread through onGui, because these tests run their body on a worker.
unsigned long nativeId(OMCanvas* h) {
    return onGui([h] { return (unsigned long)CanvasTestAccess::window(h)->winId(); });
}

// This matches a mousedown whose JSON contains the substring `"global":` followed by the given
// text, such as `[100,80]`.
bool pressedAt(OMCanvas* h, const std::string& global) {
    for (const auto& e : Recorder::get().of(h).events)
        if (e.first == "mousedown" && e.second.find("\"global\":" + global) != std::string::npos)
            return true;
    return false;
}

// `below` counts the presses it receives and lies under the whole canvas, so every click at these
// points lands on one window or the other.
TEST_F(CanvasTest, ClicksGoThroughUntilTheCanvasBlocksTheMouse) {
    PressCounter below;
    below.setGeometry(0, 0, 400, 300);
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));
    runOnWorker([&] {
        OMCanvas* h = om_canvas_new(50, 50, 200, 100, true, recordDraw, recordEvent);
        om_canvas_show(h);
        ASSERT_TRUE(waitFor([&] { return Recorder::get().frames(h) > 0; }));

        // The canvas does not block the mouse yet, so the click must reach `below` and the canvas
        // must report nothing.
        clickAt(100, 80);
        EXPECT_TRUE(waitFor([&] { return below.presses == 1; }));
        EXPECT_TRUE(Recorder::get().of(h).events.empty());

        om_canvas_set_blocks_mouse(h, true);
        double sync[4];
        // The rectangle read here is never used. The call only separates the change from the
        // click, and the settle follows it.
        om_canvas_rect_get(h, sync);
        settle(100);
        clickAt(100, 80);
        EXPECT_TRUE(waitFor([&] { return pressedAt(h, "[100,80]"); }));
        settle(100);
        // `below` stays at one press, which shows that the canvas took the click instead of
        // passing it through.
        EXPECT_EQ(below.presses, 1) << "the canvas took the click";

        om_canvas_set_blocks_mouse(h, false);
        om_canvas_rect_get(h, sync);
        settle(100);
        clickAt(110, 90);
        EXPECT_TRUE(waitFor([&] { return below.presses == 2; }));
        EXPECT_FALSE(pressedAt(h, "[110,90]"));
    });
}

// The window-manager state must list ABOVE, and WM_HINTS must refuse input focus until
// om_canvas_set_focused turns it on. The second check is polled, because the hint changes only
// after the GUI thread has acted.
TEST_F(CanvasTest, AShownCanvasAsksToStayAboveAndRefusesInputFocusUntilFocused) {
    runOnWorker([&] {
        OMCanvas* h = om_canvas_new(10, 10, 50, 50, true, recordDraw, recordEvent);
        om_canvas_show(h);
        ASSERT_TRUE(waitFor([&] { return Recorder::get().frames(h) > 0; }));
        const unsigned long id = nativeId(h);
        EXPECT_NE(xprop(id, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE"), std::string::npos)
            << xprop(id, "_NET_WM_STATE");
        EXPECT_NE(xprop(id, "WM_HINTS").find("accepts input or input focus: False"),
                  std::string::npos)
            << xprop(id, "WM_HINTS");

        om_canvas_set_focused(h, true);
        double sync[4];
        om_canvas_rect_get(h, sync);
        EXPECT_TRUE(waitFor([&] {
            return xprop(id, "WM_HINTS").find("accepts input or input focus: True") !=
                   std::string::npos;
        })) << xprop(id, "WM_HINTS");
    });
}

} // namespace
