// Canvas windows through the C interface: creation, the operation bodies,
// the conversions of script-given numbers, and handles used wrongly or
// concurrently. Test bodies that wait run on a worker while this thread
// runs the loop, as the scripts' threads do.
#include "canvas_convert.h"
#include "canvas_fixture.h"

#include <QCursor>
#include <QMouseEvent>

#include <climits>
#include <cmath>
#include <limits>

namespace {

// Shorthand for the QWindow behind a handle, reached through the test access class rather than the
// C interface.
QWindow* win(OMCanvas* h) {
    return CanvasTestAccess::window(h);
}

// The flag set every new canvas window is expected to carry: frameless, click-through, no shadow,
// a tool window and never focused. The creation test compares both the raw bits and this named
// set.
const Qt::WindowFlags created = Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                                Qt::NoDropShadowWindowHint | Qt::Tool |
                                Qt::WindowDoesNotAcceptFocus;

// Both kinds are made from a worker thread, as scripts make them, and each must come back hidden,
// paused and registered in the live set, with no frame drawn while it stays so.
TEST_F(CanvasTest, CreationFromAWorkerGivesAHiddenPausedClickThroughToolWindow) {
    runOnWorker([] {
        for (bool forceRaster : {false, true}) {
            OMCanvas* h = om_canvas_new(30, 40, 120, 80, forceRaster, recordDraw, recordEvent);
            ASSERT_NE(h, nullptr);
            const char* cls = forceRaster ? "OMCanvasRaster" : "OMCanvasGL";
            // Window state is read on the GUI thread, where the window lives; the returned value
            // only satisfies onGui's signature.
            onGui([&] {
                QWindow* w = win(h);
                EXPECT_STREQ(w->metaObject()->className(), cls);
                // The by-name casts tie the two views together: asking the window for "OMCanvas"
                // yields the very pointer handed to the script, so a window can be mapped back to
                // its handle.
                EXPECT_EQ(w->qt_metacast(cls), static_cast<void*>(w));
                EXPECT_EQ(w->qt_metacast("OMCanvas"), static_cast<void*>(h));
                EXPECT_EQ(w->qt_metacast("QWindow"), static_cast<void*>(w));
                EXPECT_EQ(uint(w->flags()), 0x4028080bu);
                EXPECT_EQ(w->flags(), created);
                EXPECT_EQ(w->geometry(), QRect(30, 40, 120, 80));
                EXPECT_EQ(w->format().alphaBufferSize(), 8);
                EXPECT_FALSE(w->isVisible());
                EXPECT_TRUE(CanvasTestAccess::paused(h));
                EXPECT_TRUE(liveCanvases.contains(h));
                return 0;
            });
            // A hidden, paused canvas must not draw; after 100 ms the recorder still counts zero
            // frames for it.
            settle(100);
            EXPECT_EQ(Recorder::get().frames(h), 0) << cls << ": drawn while hidden";
        }
    });
    // Making the OpenGL canvas is expected to have probed OpenGL support, and the test server is
    // expected to offer it.
    EXPECT_TRUE(openGLProbed);
    EXPECT_TRUE(openGLAvailable) << "the X server offers GLX on llvmpipe";
}

// The body of each setter, run at once on the GUI thread.
TEST_F(CanvasTest, OperationBodies) {
    // Called from the GUI thread itself, each setter runs its body at once, so its effect can be
    // checked on the very next line without waiting.
    for (bool forceRaster : {true, false}) {
        OMCanvas* h = om_canvas_new(10, 10, 60, 40, forceRaster, recordDraw, recordEvent);
        QWindow* w = win(h);
        SCOPED_TRACE(w->metaObject()->className());
        const auto flag = [&](Qt::WindowType f) { return w->flags().testFlag(f); };

        // A panel loses the no-shadow hint and its alpha channel (alpha buffer size 0).
        EXPECT_TRUE(om_canvas_set_panel(h, true));
        EXPECT_TRUE(CanvasTestAccess::panel(h));
        EXPECT_FALSE(flag(Qt::NoDropShadowWindowHint));
        EXPECT_EQ(w->format().alphaBufferSize(), 0);
        // A marker alpha size of 5 shows whether the next call touches the format at all.
        QSurfaceFormat marked;
        marked.setAlphaBufferSize(5);
        w->setFormat(marked);
        // Setting the value the canvas already has changes nothing, so the marker survives.
        EXPECT_TRUE(om_canvas_set_panel(h, true)); // unchanged value: nothing at all
        EXPECT_EQ(w->format().alphaBufferSize(), 5);
        // Leaving panel mode restores the no-shadow hint and the 8-bit alpha buffer a canvas is
        // created with.
        EXPECT_TRUE(om_canvas_set_panel(h, false));
        EXPECT_FALSE(CanvasTestAccess::panel(h));
        EXPECT_TRUE(flag(Qt::NoDropShadowWindowHint));
        EXPECT_EQ(w->format().alphaBufferSize(), 8);

        EXPECT_TRUE(om_canvas_set_cursor_visible(h, false));
        EXPECT_EQ(w->cursor().shape(), Qt::BlankCursor);
        EXPECT_TRUE(om_canvas_set_cursor_visible(h, true));
        EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);

        // Blocking the mouse and letting it through toggle WindowTransparentForInput in opposite
        // directions.
        EXPECT_TRUE(om_canvas_set_blocks_mouse(h, true));
        EXPECT_TRUE(CanvasTestAccess::blocksMouse(h));
        EXPECT_FALSE(flag(Qt::WindowTransparentForInput));
        EXPECT_TRUE(om_canvas_set_blocks_mouse(h, false));
        EXPECT_TRUE(flag(Qt::WindowTransparentForInput));

        // Focusing drops WindowDoesNotAcceptFocus; the stays-on-top hint is set on both
        // transitions.
        EXPECT_TRUE(om_canvas_set_focused(h, true));
        EXPECT_TRUE(CanvasTestAccess::focused(h));
        EXPECT_FALSE(flag(Qt::WindowDoesNotAcceptFocus));
        EXPECT_TRUE(flag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(om_canvas_set_focused(h, false));
        EXPECT_FALSE(CanvasTestAccess::focused(h));
        EXPECT_TRUE(flag(Qt::WindowDoesNotAcceptFocus));
        EXPECT_TRUE(flag(Qt::WindowStaysOnTopHint)) << "put on top again either way";

        // While hidden, fullscreen and capture permission are recorded without altering flags or
        // geometry (still 60 x 40 at 10,10).
        const Qt::WindowFlags before = w->flags();
        EXPECT_TRUE(om_canvas_set_fullscreen(h, true));
        EXPECT_TRUE(CanvasTestAccess::fullscreen(h));
        EXPECT_TRUE(om_canvas_set_allows_capture(h, false));
        EXPECT_EQ(w->flags(), before);
        EXPECT_EQ(w->geometry(), QRect(10, 10, 60, 40));

        // Draggable without blocking: no input until the next show, then input.
        EXPECT_TRUE(om_canvas_set_draggable(h, true));
        // Draggable alone leaves the window click-through until it is next shown.
        EXPECT_TRUE(CanvasTestAccess::draggable(h));
        EXPECT_TRUE(flag(Qt::WindowTransparentForInput));
        EXPECT_TRUE(om_canvas_show(h));
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(CanvasTestAccess::visible(h));
        // Once shown, a draggable canvas takes input even though it never asked to block the
        // mouse.
        EXPECT_FALSE(flag(Qt::WindowTransparentForInput));
        EXPECT_TRUE(flag(Qt::WindowStaysOnTopHint));

        // Resume and pause flip the paused state; hide makes the window invisible.
        EXPECT_TRUE(om_canvas_resume(h));
        EXPECT_FALSE(CanvasTestAccess::paused(h));
        EXPECT_TRUE(om_canvas_pause(h));
        EXPECT_TRUE(CanvasTestAccess::paused(h));
        EXPECT_TRUE(om_canvas_hide(h));
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(CanvasTestAccess::visible(h));
        // Freeze on a hidden, running canvas leaves it paused and visible again.
        EXPECT_TRUE(om_canvas_resume(h));
        EXPECT_TRUE(om_canvas_freeze(h));
        EXPECT_TRUE(CanvasTestAccess::paused(h));
        EXPECT_TRUE(w->isVisible());
    }
}

// The twelve slots of the GL window run the same bodies, reached by name.
TEST_F(CanvasTest, GLSlotsRunTheBodies) {
    // The GL window class adds exactly twelve meta-methods beyond its base; a few are invoked by
    // name to show they run the same bodies as the C calls.
    OMCanvas* h = om_canvas_new(10, 10, 60, 40, false, recordDraw, recordEvent);
    QWindow* w = win(h);
    ASSERT_EQ(w->metaObject()->methodOffset() + 12, w->metaObject()->methodCount());
    EXPECT_TRUE(QMetaObject::invokeMethod(w, "setPanelSlot", Q_ARG(bool, true)));
    EXPECT_TRUE(CanvasTestAccess::panel(h));
    EXPECT_TRUE(QMetaObject::invokeMethod(w, "resumeSlot"));
    EXPECT_FALSE(CanvasTestAccess::paused(h));
    EXPECT_TRUE(QMetaObject::invokeMethod(w, "pauseSlot"));
    EXPECT_TRUE(CanvasTestAccess::paused(h));
}

TEST(CanvasConvert, ScriptNumbersTruncateAndSaturate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        int out;
    } cases[] = {{10.9, 10},
                 {-0.5, 0},
                 {-3.7, -3},
                 {200.99, 200},
                 {nan, 0},
                 {1e300, INT_MAX},
                 {-1e300, INT_MIN},
                 {inf, INT_MAX},
                 {-inf, INT_MIN},
                 {2147483647.9, INT_MAX},
                 {-2147483648.9, INT_MIN},
                 {2147483646.5, 2147483646}};
    for (const auto& c : cases)
        EXPECT_EQ(canvas_to_int(c.in), c.out) << c.in;
}

// Calls from one worker reach the GUI thread in the order made, so each rect_get sees every
// earlier set, move and resize.
TEST_F(CanvasTest, GeometryFromOneWorkerKeepsItsOrderAndConverts) {
    runOnWorker([] {
        OMCanvas* h = om_canvas_new(1, 2, 3, 4, true, recordDraw, recordEvent);
        // Each coordinate truncates: 10.9, -0.5, 200.99, 100.2 read back as 10, 0, 200, 100.
        const double set[4] = {10.9, -0.5, 200.99, 100.2};
        EXPECT_TRUE(om_canvas_rect_set(h, set));
        double out[4] = {};
        EXPECT_TRUE(om_canvas_rect_get(h, out));
        EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{10, 0, 200, 100}));

        // A move changes only the position (-3.7 becomes -3); the size of 200 x 100 stays.
        EXPECT_TRUE(om_canvas_move(h, -3.7f, 2.2f));
        EXPECT_TRUE(om_canvas_rect_get(h, out));
        EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{-3, 2, 200, 100}));

        EXPECT_TRUE(om_canvas_resize(h, 50.9f, 60.1f));
        EXPECT_TRUE(om_canvas_rect_get(h, out));
        EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{-3, 2, 50, 60}));

        const float nan = std::numeric_limits<float>::quiet_NaN();
        // NaN positions become 0.
        EXPECT_TRUE(om_canvas_move(h, nan, nan));
        EXPECT_TRUE(om_canvas_rect_get(h, out));
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1], 0);
        // Saturated to the int range, then held to what a raster window can
        // be (sizes: test_canvas_sizes.cpp; positions, what the X server
        // keeps: test_canvas_positions.cpp).
        const double wild[4] = {std::nan(""), 1e300, -1e300, 1e300};
        // NaN x becomes 0; y of 1e300 saturates to INT_MAX and is then held to 32767; width -1e300
        // becomes INT_MIN, then 1; height 1e300 becomes 16384, the raster limit.
        EXPECT_TRUE(om_canvas_rect_set(h, wild));
        EXPECT_TRUE(om_canvas_rect_get(h, out));
        EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{0, 32767, 1, 16384}));
        EXPECT_TRUE(om_canvas_move(h, -1e30f, 1e30f));
        EXPECT_TRUE(om_canvas_rect_get(h, out));
        // The negative position bound is -32767, not -32768.
        EXPECT_EQ(out[0], -32767);
        EXPECT_EQ(out[1], 32767);

        // om_canvas_new applies the same bounds to its int arguments: INT_MAX and INT_MIN
        // positions give 32767 and -32767, width INT_MAX gives 16384, height -5 gives 1.
        OMCanvas* huge = om_canvas_new(INT_MAX, INT_MIN, INT_MAX, -5, true, nullptr, nullptr);
        EXPECT_TRUE(om_canvas_rect_get(huge, out));
        EXPECT_EQ(std::vector<double>(out, out + 4),
                  (std::vector<double>{32767, -32767, 16384, 1}));

        // A null array is refused with false rather than dereferenced.
        EXPECT_FALSE(om_canvas_rect_get(h, nullptr));
        EXPECT_FALSE(om_canvas_rect_set(h, nullptr));
    });
}

// Freeing a null pointer, an address that was never a canvas, or the same handle twice must only
// ever affect that one canvas.
TEST_F(CanvasTest, FreeingNullMadeUpOrTwiceDoesNothingMore) {
    OMCanvas* h = om_canvas_new(0, 0, 40, 40, true, recordDraw, recordEvent);
    OMCanvas* other = om_canvas_new(0, 0, 40, 40, true, recordDraw, recordEvent);
    auto* madeUp = reinterpret_cast<OMCanvas*>(uintptr_t(0xdead0));
    om_canvas_free(nullptr);
    om_canvas_free(madeUp);
    // Free is queued even when called on the GUI thread, so both calls report true and the handle
    // stays live until deferred deletes run.
    EXPECT_TRUE(om_canvas_free(h)); // queued, even on the GUI thread
    EXPECT_TRUE(om_canvas_free(h));
    EXPECT_TRUE(liveCanvases.contains(h));
    // Only after posted events and deferred deletes are delivered does the handle leave the live
    // set; the other canvas is untouched.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(liveCanvases.contains(h));
    EXPECT_TRUE(liveCanvases.contains(other));

    // Dead handles: work run inside the call reports false and leaves out alone.
    double out[4] = {7, 7, 7, 7};
    // Calls that run their work inside the call check the handle against the live set and return
    // false, leaving out unchanged.
    EXPECT_FALSE(om_canvas_rect_get(h, out));
    EXPECT_FALSE(om_canvas_rect_get(madeUp, out));
    EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{7, 7, 7, 7}));
    EXPECT_FALSE(om_canvas_show(h));
    EXPECT_FALSE(om_canvas_set_panel(madeUp, true));
    EXPECT_FALSE(om_canvas_pause(nullptr));
    // Queued calls report only that the work was posted; it later runs against a dead handle and
    // does nothing.
    EXPECT_TRUE(om_canvas_move(h, 1, 1)) << "queued work reports the posting";
    QCoreApplication::processEvents();
}

// Every call with a handle racing its free on other threads: the handle is
// only ever looked at on the GUI thread, against the live set.
TEST_F(CanvasTest, AWorkerCallingEveryOperationWhileAnotherFrees) {
    // Exercises the rule that a handle is checked only on the GUI thread: one thread calls every
    // operation in a loop while a worker frees it.
    OMCanvas* h = om_canvas_new(0, 0, 40, 40, true, recordDraw, recordEvent);
    std::atomic<bool> stop{false};
    std::thread caller([&] {
        double out[4];
        const double rect[4] = {1, 2, 30, 40};
        while (!stop) {
            om_canvas_pause(h);
            om_canvas_resume(h);
            om_canvas_hide(h);
            om_canvas_freeze(h);
            om_canvas_set_fullscreen(h, true);
            om_canvas_set_draggable(h, true);
            om_canvas_set_panel(h, true);
            om_canvas_set_cursor_visible(h, false);
            om_canvas_set_blocks_mouse(h, true);
            om_canvas_set_allows_capture(h, true);
            om_canvas_set_focused(h, false);
            om_canvas_rect_get(h, out);
            om_canvas_rect_set(h, rect);
            om_canvas_move(h, 5, 6);
            om_canvas_resize(h, 20, 20);
            om_canvas_set_panel(h, false);
            om_canvas_hide(h);
        }
    });
    // The worker frees after 50 ms, waits for the GUI thread to drop the handle from the live set,
    // then lets the caller go on with the dead handle for 50 ms more.
    runOnWorker([&] {
        settle(50);
        EXPECT_TRUE(om_canvas_free(h));
        EXPECT_TRUE(waitFor([&] { return !onGui([&] { return liveCanvases.contains(h); }); }));
        settle(50);
        stop = true;
        // Joined while the GUI thread still runs its loop: the caller may be
        // inside a blocking call that only the loop can finish.
        caller.join();
    });
    // The deferred delete is flushed so the window is actually gone before the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Callbacks run on the GUI thread: blocking calls made there run at once,
// and a free asked for there waits until the callback has returned.
TEST_F(CanvasTest, BlockingCallsAndFreeInsideCallbacks) {
    // Callbacks run on the GUI thread; blocking calls made inside them must run at once rather
    // than wait on the loop that is busy running the callback.
    OMCanvas* h = om_canvas_new(40, 30, 64, 48, true, recordDraw, recordEvent);
    std::vector<double> rectInDraw;
    // Only the first successful rect_get is recorded.
    onDraw = [&](OMCanvas* c, sk_canvas_t*) {
        double out[4] = {};
        if (rectInDraw.empty() && om_canvas_rect_get(c, out)) rectInDraw.assign(out, out + 4);
    };
    OMCanvas* madeInEvent = nullptr;
    bool liveAfterFree = false;
    // On a press the callback makes a new canvas and frees its own; the freed canvas must still be
    // live and accept a focus change until the callback returns.
    onEvent = [&](OMCanvas* c, const char* name) {
        if (std::string(name) != "mousedown") return;
        madeInEvent = om_canvas_new(0, 0, 10, 10, true, nullptr, nullptr);
        om_canvas_free(c);
        liveAfterFree = liveCanvases.contains(c);
        om_canvas_set_focused(c, true); // automatic: runs at once on a live window
    };
    om_canvas_set_blocks_mouse(h, true);
    om_canvas_show(h);
    ASSERT_TRUE(waitFor([&] { return !rectInDraw.empty(); }));
    // Inside the draw callback the rect reads back as created, 40, 30, 64 x 48.
    EXPECT_EQ(rectInDraw, (std::vector<double>{40, 30, 64, 48}));

    // Local point (1, 1) of a canvas at (40, 30) is global (41, 31).
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(41, 31), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers synchronously, so the callback has finished when the next line runs.
    QCoreApplication::sendEvent(win(h), &press);
    EXPECT_NE(madeInEvent, nullptr);
    EXPECT_TRUE(liveAfterFree);
    EXPECT_TRUE(CanvasTestAccess::focused(h));
    // The free requested inside the callback completes only afterwards; the canvas made there
    // survives it.
    ASSERT_TRUE(waitFor([&] { return !liveCanvases.contains(h); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(liveCanvases.contains(madeInEvent));
}

// The scripts' exit functions run on the GUI thread once the event loop has
// ended: a canvas made or shown then would never draw. Every call fails
// there as on any other thread, and nothing is made or changed.
TEST_F(CanvasTest, OnceShutDownHasBegunEveryCallFailsOnEveryThread) {
    // After desktop_host_closing every call must fail, both on the GUI thread and on a fresh
    // thread, and leave no trace.
    OMCanvas* h = om_canvas_new(0, 0, 40, 40, true, recordDraw, recordEvent);
    ASSERT_NE(h, nullptr);
    desktop_host_closing();
    const auto expectFailures = [h] {
        double out[4] = {1, 2, 3, 4};
        const double rect[4] = {5, 6, 7, 8};
        EXPECT_EQ(om_canvas_new(0, 0, 10, 10, true, recordDraw, recordEvent), nullptr);
        EXPECT_FALSE(om_canvas_show(h));
        EXPECT_FALSE(om_canvas_set_blocks_mouse(h, true));
        EXPECT_FALSE(om_canvas_rect_get(h, out));
        EXPECT_FALSE(om_canvas_rect_set(h, rect));
        EXPECT_FALSE(om_canvas_move(h, 1, 1));
        EXPECT_FALSE(om_canvas_resize(h, 1, 1));
        EXPECT_FALSE(om_canvas_free(h));
        // A failing rect_get leaves out as it was.
        EXPECT_EQ(out[0], 1);
    };
    expectFailures();
    std::thread worker(expectFailures);
    worker.join();
    // No canvas was added, and the existing one stays hidden, click-through and at its original
    // geometry.
    EXPECT_EQ(liveCanvases.values(), QList<OMCanvas*>{h});
    EXPECT_FALSE(CanvasTestAccess::visible(h));
    EXPECT_FALSE(CanvasTestAccess::blocksMouse(h));
    EXPECT_EQ(win(h)->geometry(), QRect(0, 0, 40, 40));
}

// Without the CanvasTest fixture there is no host, so creation returns null and every call with
// any handle reports false.
TEST(CanvasWithoutHost, EveryCallFails) {
    double out[4] = {1, 2, 3, 4};
    const double rect[4] = {};
    EXPECT_EQ(om_canvas_new(0, 0, 10, 10, true, recordDraw, recordEvent), nullptr);
    auto* h = reinterpret_cast<OMCanvas*>(uintptr_t(0x1000));
    EXPECT_FALSE(om_canvas_free(h));
    EXPECT_FALSE(om_canvas_show(h));
    EXPECT_FALSE(om_canvas_rect_get(h, out));
    EXPECT_FALSE(om_canvas_rect_set(h, rect));
    EXPECT_FALSE(om_canvas_move(h, 1, 1));
    EXPECT_EQ(out[0], 1);
}

} // namespace
