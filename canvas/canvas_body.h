// The GUI-thread bodies of the canvas operations, creation's window set-up
// and the show handling, written once for both window kinds (OMCanvasGL,
// OMCanvasRaster), whose members they reach as friends. Nothing here posts:
// the callers are on the GUI thread with a live window.
#pragma once

#include "WindowHelpers.h"
#include "canvas_convert.h"
#include "canvas_limits.h"
#include "canvas_shape.h"

#include <QCursor>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWindow>

#include <array>

struct CanvasBody {
    // Creation, after the members: frameless, click-through, no shadow; a
    // tool window refusing focus; the caller's geometry (held to what the
    // window can be, and again on every screen it goes to); an 8-bit alpha
    // buffer.
    template <class W> static void setUp(W& w, int x, int y, int width, int height) {
        w.setFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                   Qt::NoDropShadowWindowHint);
        w.setFlag(Qt::Tool, true);
        w.setFlag(Qt::WindowDoesNotAcceptFocus, true);
        place(w, x, y, width, height);
        QSurfaceFormat format;
        format.setAlphaBufferSize(8);
        w.setFormat(format);
        // On a screen of a larger device pixel ratio the held size would be
        // more device pixels than the back end draws: held again there.
        QObject::connect(
            &w, &QWindow::screenChanged, &w,
            [&w] {
                const QRect g = w.geometry();
                place(w, g.x(), g.y(), g.width(), g.height());
            },
            Qt::DirectConnection);
        // Asked at once, so that the lack of a compositing manager is told
        // when the first canvas is made; every frame asks again.
        CanvasShape::composited(&w);
    }

    template <class W> static void pause(W& w) { w.paused = true; }
    template <class W> static void resume(W& w) {
        w.paused = false;
        w.update();
    }
    template <class W> static void hide(W& w) {
        w.visible = false;
        w.QWindow::hide();
    }
    template <class W> static void show(W& w) {
        w.visible = true;
        w.QWindow::show();
    }
    template <class W> static void freeze(W& w) {
        w.paused = true;
        w.update();
        w.visible = true;
        w.QWindow::show();
    }
    template <class W> static void setFullscreen(W& w, bool v) { w.fullscreen = v; }
    template <class W> static void setDraggable(W& w, bool v) {
        w.draggable = v;
        WindowHelpers::setDraggable(&w, v);
    }
    // The format asked for here takes effect only before the native window
    // exists (X11 picks a window's visual once).
    template <class W> static void setPanel(W& w, bool v) {
        if (v == w.panel) return;
        w.setFlag(Qt::NoDropShadowWindowHint, !v);
        QSurfaceFormat format;
        format.setAlphaBufferSize(v ? 0 : 8);
        w.setFormat(format);
        w.panel = v;
    }
    template <class W> static void setCursorVisible(W& w, bool v) {
        if (v)
            w.unsetCursor();
        else
            w.setCursor(QCursor(Qt::BlankCursor));
    }
    template <class W> static void setBlocksMouse(W& w, bool v) {
        w.blocksMouse = v;
        w.setFlag(Qt::WindowTransparentForInput, !v);
        WindowHelpers::setAcceptsInput(&w, v);
        if (v)
            w.installEventFilter(&w);
        else
            w.removeEventFilter(&w);
        followInput(w);
    }
    template <class W> static void setAllowsCapture(W& w, bool v) {
        WindowHelpers::setAllowsCapture(&w, v);
    }
    template <class W> static void setFocused(W& w, bool v) {
        WindowHelpers::setAcceptsFocus(&w, v);
        WindowHelpers::setStayOnTop(&w, true);
        w.focused = v;
    }
    template <class W> static std::array<double, 4> getRect(const W& w) {
        const QRect g = w.geometry();
        return {double(g.x()), double(g.y()), double(g.width()), double(g.height())};
    }
    template <class W> static void setRect(W& w, const std::array<int, 4>& r) {
        place(w, r[0], r[1], r[2], r[3]);
    }
    template <class W> static void moveTo(W& w, float x, float y) {
        const QRect g = w.geometry();
        place(w, canvas_to_int(x), canvas_to_int(y), g.width(), g.height());
    }
    template <class W> static void resizeTo(W& w, float width, float height) {
        const QRect g = w.geometry();
        place(w, g.x(), g.y(), canvas_to_int(width), canvas_to_int(height));
    }
    template <class W> static void dispose(W& w) {
        w.paused = true;
        w.close();
        w.deleteLater();
    }

    // Each time the window is shown: on top; taking input when it blocks
    // the mouse or is draggable, else as its flags say.
    template <class W> static void shown(W& w) {
        WindowHelpers::setStayOnTop(&w, true);
        const bool accept =
            w.blocksMouse || w.draggable || !(w.flags() & Qt::WindowTransparentForInput);
        WindowHelpers::setAcceptsInput(&w, accept);
        WindowHelpers::setDraggable(&w, w.draggable);
        followInput(w);
        // Shaped, it is exposed only where its last frame showed pixels.
        if (w.shape.isShaped()) w.update();
    }

    // Every geometry the scripts give: the position held to what the X
    // server keeps, the size to 1 .. what the window's back end draws, both
    // measured on the window's screen, at its device pixel ratio.
    template <class W> static void place(W& w, int x, int y, int width, int height) {
        const double ratio = w.devicePixelRatio();
        const QScreen* screen = w.screen();
        const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
        w.setGeometry(canvas_geometry(x, y, width, height, canvasPositionRange(origin, ratio),
                                      canvasLargestLogical(W::largestDeviceSize(), ratio)));
    }

    // Input taken or let through: the window's shape follows, a frame being
    // asked for when the shape needs one.
    template <class W> static void followInput(W& w) {
        if (w.shape.followInput(&w)) w.update();
    }
};
