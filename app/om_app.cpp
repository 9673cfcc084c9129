// The part of the application interface that reaches the running App: exit,
// the script section of the tray menu and its callback, notifications and
// the tray-icon colour. Each call copies its arguments and, except exit,
// posts the work to the GUI thread with automatic connection: direct when
// called there, queued (in call order) from any other thread.
#include "om_app.h"

#include "App.h"
#include "app_access.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
QString utf8(const char* s) {
    return QString::fromUtf8(s ? s : "");
}
} // namespace

extern "C" {

void om_app_exit(int code) {
    try {
        AppRef app;
        if (app) app->platform.exit(code);
    } catch (...) {
    }
}

int om_menu_set(const char* json) {
    try {
        AppRef app;
        if (!app) return 0;
        // Anything but a JSON array, malformed text included, empties the section.
        const QJsonArray items = QJsonDocument::fromJson(QByteArray(json ? json : "")).array();
        TrayMenu* menu = &app->trayMenu;
        QMetaObject::invokeMethod(
            menu, [menu, items] { menu->setCustomMenu(items); }, Qt::AutoConnection);
    } catch (...) {
    }
    return 0;
}

void om_menu_set_cb(om_menu_cb cb) {
    try {
        AppRef app;
        if (!app) return;
        std::function<void(uint64_t)> callback = [cb](uint64_t id) {
            if (cb) cb(id);
        };
        TrayMenu* menu = &app->trayMenu;
        QMetaObject::invokeMethod(
            menu, [menu, callback] { menu->setMenuCallback(callback); }, Qt::AutoConnection);
    } catch (...) {
    }
}

void om_notify(const char* title, const char* subtitle, const char* body, bool flag) {
    try {
        AppRef app;
        if (app) app->platform.notify(utf8(title), utf8(subtitle), utf8(body), flag);
    } catch (...) {
    }
}

bool om_icon_set_color(float r, float g, float b, float a) {
    try {
        AppRef app;
        if (!app) return false;
        Platform* platform = &app->platform;
        return QMetaObject::invokeMethod(
            &app->trayMenu, [platform, r, g, b, a] { platform->setIconColor(r, g, b, a); },
            Qt::AutoConnection);
    } catch (...) {
        return false;
    }
}
}
