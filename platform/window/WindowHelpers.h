// Window helpers of the overlay windows, as Qt window flags on X11, and the
// hooks that the canvases call at fixed points (nothing to do on this
// platform). All of them run on the GUI thread, on a live window.
#pragma once

class QWindow;

class WindowHelpers {
  public:
    // Stay on top: WindowStaysOnTopHint and MaximizeUsingFullscreenGeometryHint,
    // and raised; a window manager honouring _NET_WM_STATE_ABOVE keeps it there.
    static void setStayOnTop(QWindow* window, bool value);
    // Not accepting input lets the mouse through: WindowTransparentForInput,
    // an empty X input region (set again once a window being shown is up:
    // X11 loses it on the way).
    static void setAcceptsInput(QWindow* window, bool value);
    // WindowDoesNotAcceptFocus cleared (and activation requested) or set.
    static void setAcceptsFocus(QWindow* window, bool value);

    // Hooks.
    static void setDraggable(QWindow*, bool) {}
    static void setAllowsCapture(QWindow*, bool) {}
    static void canvasPressedUnfocused() {}
};
