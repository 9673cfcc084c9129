// Screen records and screen notices.
//
// The first om_screen_set_cb connects three application signals (primary
// screen changed and screen removed send the layout; screen added sends it
// and connects the new screen) and the six change signals of every screen
// already present, so a one-screen machine hears "rect" and "dpi" too. A
// screen is marked when it is connected, which keeps a screen-added notice
// for a screen already connected from doubling its notices. Every handler
// runs directly on the emitting thread, the GUI thread, with the screen (or
// the application) as context, so the connections end with it.
#include "screen_notices.h"

#include "gui_dispatch.h"
#include "malloc_utf8.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

// The record is read field by field by the scripts' foreign-function
// interface: its layout is part of the interface.
static_assert(sizeof(om_screen_info) == 176, "om_screen_info layout");
static_assert(offsetof(om_screen_info, rect) == 0, "om_screen_info layout");
static_assert(offsetof(om_screen_info, visible_rect) == 32, "om_screen_info layout");
static_assert(offsetof(om_screen_info, depth) == 64, "om_screen_info layout");
static_assert(offsetof(om_screen_info, dpr) == 72, "om_screen_info layout");
static_assert(offsetof(om_screen_info, dpi) == 80, "om_screen_info layout");
static_assert(offsetof(om_screen_info, dpi_x) == 88, "om_screen_info layout");
static_assert(offsetof(om_screen_info, dpi_y) == 96, "om_screen_info layout");
static_assert(offsetof(om_screen_info, manufacturer) == 104, "om_screen_info layout");
static_assert(offsetof(om_screen_info, model) == 112, "om_screen_info layout");
static_assert(offsetof(om_screen_info, name) == 120, "om_screen_info layout");
static_assert(offsetof(om_screen_info, serial) == 128, "om_screen_info layout");
static_assert(offsetof(om_screen_info, size) == 136, "om_screen_info layout");
static_assert(offsetof(om_screen_info, refresh_rate) == 152, "om_screen_info layout");
static_assert(offsetof(om_screen_info, primary) == 160, "om_screen_info layout");
static_assert(offsetof(om_screen_info, handle) == 168, "om_screen_info layout");

namespace {

// GUI thread only.
om_screen_cb storedCallback = nullptr;
// The application whose screen signals are connected; null before the first
// om_screen_set_cb. Connections end with the application.
QPointer<QGuiApplication> connectedApplication;

// Set on a screen whose six notices are connected; it goes with the screen.
const char* const connectedMark = "_ormix_screen_notices";

void connectScreenNotices(QScreen* screen) {
    if (screen->property(connectedMark).toBool()) return;
    screen->setProperty(connectedMark, true);
    const auto notice = [screen](const char* event) {
        return [screen, event] { sendScreenNotice(event, {screen}); };
    };
    QObject::connect(screen, &QScreen::availableGeometryChanged, screen, notice("visible_rect"),
                     Qt::DirectConnection);
    QObject::connect(screen, &QScreen::geometryChanged, screen, notice("rect"),
                     Qt::DirectConnection);
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, screen, notice("dpi"),
                     Qt::DirectConnection);
    QObject::connect(screen, &QScreen::orientationChanged, screen, notice("orientation"),
                     Qt::DirectConnection);
    QObject::connect(screen, &QScreen::physicalSizeChanged, screen, notice("size"),
                     Qt::DirectConnection);
    QObject::connect(screen, &QScreen::refreshRateChanged, screen, notice("refresh_rate"),
                     Qt::DirectConnection);
}

void onScreenAdded(QScreen* screen) {
    sendScreenLayout();
    connectScreenNotices(screen);
}

void connectApplication(QGuiApplication* app) {
    connectedApplication = app;
    QObject::connect(
        app, &QGuiApplication::primaryScreenChanged, app, [] { sendScreenLayout(); },
        Qt::DirectConnection);
    QObject::connect(
        app, &QGuiApplication::screenRemoved, app, [] { sendScreenLayout(); },
        Qt::DirectConnection);
    QObject::connect(app, &QGuiApplication::screenAdded, app, &onScreenAdded, Qt::DirectConnection);
    for (QScreen* screen : QGuiApplication::screens())
        connectScreenNotices(screen);
}

} // namespace

om_screen_info* makeScreenInfo(QScreen* screen) {
    auto* info = static_cast<om_screen_info*>(std::calloc(1, sizeof(om_screen_info)));
    if (!info) return nullptr;
    const QRect rect = screen->geometry();
    const QRect visible = screen->availableGeometry();
    const double rectValues[4] = {double(rect.x()), double(rect.y()), double(rect.width()),
                                  double(rect.height())};
    const double visibleValues[4] = {double(visible.x()), double(visible.y()),
                                     double(visible.width()), double(visible.height())};
    std::memcpy(info->rect, rectValues, sizeof rectValues);
    std::memcpy(info->visible_rect, visibleValues, sizeof visibleValues);
    info->depth = screen->depth();
    info->dpr = screen->devicePixelRatio();
    info->dpi = screen->physicalDotsPerInch();
    info->dpi_x = screen->physicalDotsPerInchX();
    info->dpi_y = screen->physicalDotsPerInchY();
    info->manufacturer = mallocUtf8(screen->manufacturer().toUtf8());
    info->model = mallocUtf8(screen->model().toUtf8());
    info->name = mallocUtf8(screen->name().toUtf8());
    info->serial = mallocUtf8(screen->serialNumber().toUtf8());
    const QSizeF size = screen->physicalSize();
    info->size[0] = size.width();
    info->size[1] = size.height();
    info->refresh_rate = screen->refreshRate();
    info->primary = screen == QGuiApplication::primaryScreen() ? 1 : 0;
    info->handle = screen->handle();
    if (!info->manufacturer || !info->model || !info->name || !info->serial) {
        freeScreenInfo(info);
        return nullptr;
    }
    return info;
}

void freeScreenInfo(om_screen_info* info) {
    if (!info) return;
    std::free(info->manufacturer);
    std::free(info->model);
    std::free(info->name);
    std::free(info->serial);
    std::free(info);
}

void sendScreenNotice(const char* event, const QList<QScreen*>& screens) {
    const om_screen_cb callback = storedCallback;
    if (!callback) return;
    // The list and its records live for this one call; a record that cannot
    // be allocated drops the notice rather than hand the scripts a hole.
    std::vector<om_screen_info*> list;
    try {
        list.reserve(size_t(screens.size()) + 1);
    } catch (...) {
        return;
    }
    bool complete = true;
    for (QScreen* screen : screens) {
        om_screen_info* info = makeScreenInfo(screen);
        if (!info) {
            complete = false;
            break;
        }
        list.push_back(info);
    }
    list.push_back(nullptr);
    if (complete) callback(event, list.data());
    for (om_screen_info* info : list)
        freeScreenInfo(info);
}

void sendScreenLayout() {
    sendScreenNotice("screen_layout", QGuiApplication::screens());
}

void setScreenCallback(om_screen_cb callback) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    if (connectedApplication != app) connectApplication(app);
    storedCallback = callback;
    sendScreenLayout();
}

extern "C" void om_screen_set_cb(om_screen_cb callback) {
    try {
        gui_dispatch(GuiPost::Blocking,
                     [callback](const DesktopHost&) { setScreenCallback(callback); });
    } catch (...) {
    }
}
