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

// Why a start leaves the entry as it is rather than writing it anew.
QString entryLeftText(const Autostart::Entry& entry) {
    const QString path = Autostart::entryPath();
    const QString what = entry.link ? "a link to " + QFileInfo(path).symLinkTarget()
                                    : QString("not a desktop entry");
    return QString("%1 is %2 and starts nothing; Ormix leaves it as it is and will not start "
                   "on login.")
        .arg(path, what);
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
    // The tick alone would show the failure, but not why.
    if (state != enabled) showError(startOnLoginFailure(enabled, program));
    return state;
}

void Platform::started() {
    if (!startOnLogin()) return;
    const Autostart::Entry entry = Autostart::installed();
    if (entry.startsExistingProgram()) return;
    if (entry.kind == Autostart::Entry::Hidden) {
        // The user switched the entry off on the desktop: that choice stands.
        QSettings().setValue("startOnLogin", false);
    } else if (entry.link || entry.kind == Autostart::Entry::NotAnEntry) {
        // Not ours to replace: a dotfile manager may keep the link, and
        // writing through it or over a file that is no entry loses its text.
        QSettings().setValue("startOnLogin", false);
        showError(entryLeftText(entry));
    } else {
        setStartOnLogin(true);
    }
}

void Platform::showError(const QString& text) {
    qWarning().noquote() << text;
    notify("Error", QString(), text, false);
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
