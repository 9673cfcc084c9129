// The window helpers on X11, through Qt's window flags.
#include "WindowHelpers.h"

#include <QTimer>
#include <QWindow>

void WindowHelpers::setStayOnTop(QWindow* window, bool value) {
    window->setFlag(Qt::WindowStaysOnTopHint, value);
    window->setFlag(Qt::MaximizeUsingFullscreenGeometryHint, value);
    // The hint asks the window manager for the band above the others; raising
    // also puts the window above its peers right away.
    if (value) window->raise();
}

void WindowHelpers::setAcceptsInput(QWindow* window, bool value) {
    window->setFlag(Qt::WindowTransparentForInput, !value);
    // Qt's X11 window loses the input region it was given while it is being
    // shown: once it is up, the region is set again from the flag.
    if (!window->isExposed())
        QTimer::singleShot(0, window, [window] {
            if (!window->handle() || !window->isVisible()) return;
            const bool through = window->flags().testFlag(Qt::WindowTransparentForInput);
            window->setFlag(Qt::WindowTransparentForInput, !through);
            window->setFlag(Qt::WindowTransparentForInput, through);
        });
}

void WindowHelpers::setAcceptsFocus(QWindow* window, bool value) {
    window->setFlag(Qt::WindowDoesNotAcceptFocus, !value);
    if (value) window->requestActivate();
}
