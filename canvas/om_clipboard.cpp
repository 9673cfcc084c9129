// The clipboard functions. Each carries only the clipboard access itself to
// the GUI thread, as a blocking request, and does text encoding and image
// conversion on the caller's thread, so a large image never stalls the
// overlays' frames.
//
// The change counter follows the system clipboard's own change notice
// (QClipboard::dataChanged), not the notice of every mode: on X11 each text
// selection anywhere changes the selection, which would otherwise count.
// The counter is written on the GUI thread only and read by the caller
// after its request has run; it is atomic so that a caller that finds no
// application can still read it as it stands.
#include "om_clipboard.h"

#include "gui_dispatch.h"
#include "malloc_utf8.h"
#include "sk_image_qt.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <atomic>

namespace {

std::atomic<int64_t> clipboardSerial{0};
// Whether dataChanged is connected to the counter; GUI thread only.
bool serialConnected = false;

void startSerial() {
    if (serialConnected) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    serialConnected = true;
    clipboardSerial.store(1, std::memory_order_relaxed);
    QObject::connect(
        clipboard, &QClipboard::dataChanged, clipboard,
        [] { clipboardSerial.fetch_add(1, std::memory_order_relaxed); }, Qt::DirectConnection);
}

} // namespace

extern "C" {

char* om_clipboard_get_text(void) {
    try {
        const std::optional<QString> text = gui_dispatch_call<QString>(
            [](const DesktopHost&) { return QGuiApplication::clipboard()->text(); });
        return mallocUtf8(text ? text->toUtf8() : QByteArray());
    } catch (...) {
        return nullptr;
    }
}

void om_clipboard_set_text(int64_t, const char* text) {
    try {
        const QString value = QString::fromUtf8(text ? text : "");
        gui_dispatch(GuiPost::Blocking,
                     [value](const DesktopHost&) { QGuiApplication::clipboard()->setText(value); });
    } catch (...) {
    }
}

int64_t om_clipboard_serial(void) {
    try {
        gui_dispatch(GuiPost::Blocking, [](const DesktopHost&) { startSerial(); });
    } catch (...) {
    }
    return clipboardSerial.load(std::memory_order_relaxed);
}

void om_clipboard_clear(int32_t mode) {
    // Only the three modes exist; the value is checked before it becomes a
    // Mode. The find buffer does not exist on X11, and Qt clears nothing for it.
    if (mode < QClipboard::Clipboard || mode > QClipboard::FindBuffer) return;
    const auto which = static_cast<QClipboard::Mode>(mode);
    try {
        gui_dispatch(GuiPost::Blocking,
                     [which](const DesktopHost&) { QGuiApplication::clipboard()->clear(which); });
    } catch (...) {
    }
}

sk_image_t* om_clipboard_get_image(void) {
    try {
        const std::optional<QImage> image = gui_dispatch_call<QImage>(
            [](const DesktopHost&) { return QGuiApplication::clipboard()->image(); });
        if (!image || image->isNull()) return nullptr;
        return skImageFromQImage(*image);
    } catch (...) {
        return nullptr;
    }
}

void om_clipboard_set_image(int64_t, const sk_image_t* image) {
    if (!image) return;
    try {
        const QImage copy = qImageFromSkImage(image);
        gui_dispatch(GuiPost::Blocking,
                     [copy](const DesktopHost&) { QGuiApplication::clipboard()->setImage(copy); });
    } catch (...) {
    }
}
}
