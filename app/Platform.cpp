// Notifications, quitting, start on login and the window helpers on Linux.
#include "Platform.h"

#include "autostart.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>
#include <QTimer>
#include <QWindow>

void Platform::exit(int code) {
    storedExitCode.store(code);
    // Quitting touches the GUI thread's event loops: always ask from there.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

QString Platform::executablePath() { return QCoreApplication::applicationFilePath(); }

QString Platform::appDir() { return QCoreApplication::applicationDirPath(); }

QString Platform::resourcesDir() { return QCoreApplication::applicationDirPath(); }

QString Platform::notificationText(const QString& subtitle, const QString& body) {
    if (subtitle.isEmpty()) return body;
    if (body.isEmpty()) return subtitle;
    return subtitle + "\n" + body;
}

void Platform::notify(const QString& title, const QString& subtitle, const QString& body, bool) {
    const QString text = notificationText(subtitle, body);
    QMetaObject::invokeMethod(
        &guiContext, [this, title, text] { showNotification(title, text); }, Qt::AutoConnection);
}

void Platform::showNotification(const QString& title, const QString& text) {
    if (trayIcon && QSystemTrayIcon::isSystemTrayAvailable())
        trayIcon->showMessage(title, text, QSystemTrayIcon::Information, 10000);
    else
        qInfo().noquote() << QString("Notification: %1: %2").arg(title, text);
}

bool Platform::startOnLogin() const { return QSettings().value("startOnLogin", false).toBool(); }

bool Platform::setStartOnLogin(bool enabled) {
    const bool state = enabled ? Autostart::install(executablePath()) : !Autostart::remove();
    QSettings().setValue("startOnLogin", state);
    return state;
}

void Platform::setStayOnTop(QWindow* window, bool value) {
    window->setFlag(Qt::WindowStaysOnTopHint, value);
    window->setFlag(Qt::MaximizeUsingFullscreenGeometryHint, value);
    // The hint asks the window manager for the band above the others; raising
    // also puts the window above its peers right away.
    if (value) window->raise();
}

void Platform::setAcceptsInput(QWindow* window, bool value) {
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

void Platform::setAcceptsFocus(QWindow* window, bool value) {
    window->setFlag(Qt::WindowDoesNotAcceptFocus, !value);
    if (value) window->requestActivate();
}
