// screen_capture: a grab of a region of the primary screen, on the caller's
// thread. The X server answers the grab itself, so no GUI-thread round trip
// (and no stall of the overlays' frames) is needed; the grab holds the host
// for its length so that the application cannot go meanwhile. Reading the
// primary screen here races only with a screen being unplugged at that
// moment, which can give a null or stale grab, never a crash of ours.
#include "om_screen.h"

#include "desktop_host.h"
#include "screen_capture.h"
#include "sk_bridge.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdint>

namespace {

// The grab of `area` of `window` on the primary screen, or a null image.
// The grab's size is in device pixels: r times the logical size on a
// screen with device pixel ratio r.
QImage grabPrimaryScreen(uint64_t window, const CaptureArea& area) {
    // X window ids are 32-bit; the grab would drop the high bits and could
    // name another, existing window.
    if (window > UINT32_MAX) return QImage();
    HostRef host;
    if (!host) return QImage();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return QImage();
    // A window id that names no window gives a null pixmap; the X error it
    // causes is only logged.
    return screen->grabWindow(WId(window), area.x, area.y, area.width, area.height).toImage();
}

} // namespace

extern "C" sk_image_t* screen_capture(uint64_t window, const float corners[4], bool retina) {
    try {
        CaptureArea area;
        if (!captureAreaFromCorners(corners, &area)) return nullptr;
        QImage image = grabPrimaryScreen(window, area);
        if (image.isNull()) return nullptr;
        image = scaleGrabToLogical(std::move(image), retina);
        // The grab is this call's alone, so it is converted in place and the
        // new image adopts it: its pixels are never copied.
        return sk_image_adopt(
            std::move(image).convertToFormat(QImage::Format_RGBA8888_Premultiplied));
    } catch (...) {
        return nullptr;
    }
}
