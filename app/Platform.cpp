// Notifications, quitting and start on login on Linux; the window helpers
// are WindowHelpers'.
#include "Platform.h"

#include "WindowHelpers.h"
#include "autostart.h"
#include "config_folder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSettings>

namespace {

QString startOnLoginFailure(bool enabled, const QString& program) {
    const QString entry = Autostart::entryPath();
    if (!enabled)
        return QString("Could not remove %1; Ormix will still start on login.").arg(entry);
    if (!QFileInfo(program).isFile())
        return QString("Could not write %1: the program it would start, %2, does not exist; "
                       "Ormix will not start on login.")
            .arg(entry, program);
    return QString("Could not write %1 (is the folder read-only or the disk full?); Ormix will "
                   "not start on login.")
        .arg(entry);
}

} // namespace

void Platform::init(App*) {
    ConfigFolder::useForSettings();
}

void Platform::exit(int code) {
    storedExitCode.store(code);
    // Quitting touches the GUI thread's event loops: always ask from there.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

QString Platform::executablePath() {
    return QCoreApplication::applicationFilePath();
}

QString Platform::appDir() {
    return QCoreApplication::applicationDirPath();
}

QString Platform::resourcesDir() {
    return QCoreApplication::applicationDirPath();
}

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

bool Platform::startOnLogin() const {
    return QSettings().value("startOnLogin", false).toBool();
}

bool Platform::setStartOnLogin(bool enabled) {
    const QString program = Autostart::loginProgram(executablePath());
    const bool state = enabled ? Autostart::install(program) : !Autostart::remove();
    QSettings().setValue("startOnLogin", state);
    if (state != enabled) {
        // The tick alone would show the failure, but not why.
        const QString text = startOnLoginFailure(enabled, program);
        qWarning().noquote() << text;
        notify("Error", QString(), text, false);
    }
    return state;
}

void Platform::started() {
    if (startOnLogin() && !Autostart::startsExistingProgram()) setStartOnLogin(true);
}

void Platform::setStayOnTop(QWindow* window, bool value) {
    WindowHelpers::setStayOnTop(window, value);
}

void Platform::setAcceptsInput(QWindow* window, bool value) {
    WindowHelpers::setAcceptsInput(window, value);
}

void Platform::setAcceptsFocus(QWindow* window, bool value) {
    WindowHelpers::setAcceptsFocus(window, value);
}

void Platform::canvasPressedUnfocused() {
    WindowHelpers::canvasPressedUnfocused();
}

void Platform::setDraggable(QWindow* window, bool value) {
    WindowHelpers::setDraggable(window, value);
}

void Platform::setAllowsCapture(QWindow* window, bool value) {
    WindowHelpers::setAllowsCapture(window, value);
}
