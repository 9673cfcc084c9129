// The per-platform services of the shell: the process exit code, the
// program's directories, tray notifications, quitting, the start-on-login
// setting and its autostart entry, and the window helpers of the overlay
// canvases. Exactly one Platform exists, held by the application object.
//
// Threads: exit() and notify() may be called on any thread (notify hands its
// work to the GUI thread, exit posts its quit there). Everything else runs on
// the GUI thread. The hooks at the end exist because the shell and the
// canvases call them at fixed points; on this platform they do nothing.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <atomic>

class App;
class QAction;
class QWindow;

class Platform {
  public:
    Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // The process exit code: -1 until exit() stores one. Read by the console
    // program after the event loop has returned, so it stays in this header.
    int exitCode() const { return storedExitCode.load(); }
    // Stores `code` (a later call overwrites it) and asks the GUI thread's
    // event loop to end; a loop that has not started yet ends as soon as it does.
    void exit(int code);

    static QString executablePath();
    static QString appDir();
    // Where "EULA.txt", "LICENSES.txt", the scripts and the interpreter live:
    // the program directory on this platform.
    static QString resourcesDir();

    // Shows a notification titled `title` whose text is the subtitle and the
    // body joined by a line feed, or whichever of them is not empty. `flag`
    // has no effect here. Shown as the tray icon's message when there is a
    // tray; without one it is written to the log (category "default", info)
    // as "Notification: <title>: <text>", so that nothing is ever lost.
    void notify(const QString& title, const QString& subtitle, const QString& body, bool flag);
    static QString notificationText(const QString& subtitle, const QString& body);
    // The icon notifications go to; null (the default) before the tray icon
    // exists and while it is being deleted. GUI thread.
    void setTrayIcon(QSystemTrayIcon* icon) { trayIcon = icon; }

    // The setting "startOnLogin" (default false).
    bool startOnLogin() const;
    // Writes (or removes) the autostart entry, which starts this program or
    // the one its folder names for login starts (Autostart::loginProgram),
    // stores the outcome in "startOnLogin" and returns it: the state now in
    // effect, which is not the requested one when the entry could not be
    // written or removed. Such a failure is logged as a warning and shown as
    // an "Error" notification that names the entry file (and the program,
    // when that is what is missing).
    bool setStartOnLogin(bool enabled);
    // Called by the App's constructor once the settings have their names and
    // before the tray menu reads "startOnLogin". Nothing happens while the
    // setting is off, nor when the entry, as the session reads it
    // (Autostart::installed), starts a program that is there, whichever
    // program that is. Otherwise: an entry the user switched off on the
    // desktop ("Hidden") turns the setting off and stays; so does a link or
    // a file that is not a desktop entry, which is never written through or
    // over, with the warning and notification of a failure; a missing entry,
    // or one whose program is gone (the program folder of a scripts folder
    // that was renamed or deleted, say), is written for this program as
    // setStartOnLogin(true) does, which turns the setting off when that fails.
    void started();

    // Window helpers of the overlay canvases, forwarded to WindowHelpers
    // (platform/window), which the canvases also call directly.
    static void setStayOnTop(QWindow* window, bool value);
    static void setAcceptsInput(QWindow* window, bool value);
    static void setAcceptsFocus(QWindow* window, bool value);

    // Called first by the App's constructor, before any settings object
    // exists: points the settings store at the config folder that the
    // autostart entry uses too (config_folder.h).
    void init(App*);

    // Hooks; nothing to do on this platform (the canvases' hooks are
    // forwarded to WindowHelpers too).
    void showingEula() {}    // start-up pool thread
    void loadingScripts() {} // start-up pool thread
    void checkForUpdates() {}
    void setIconColor(float, float, float, float) {}
    void trayItemAdded(QAction*, bool) {}
    void canvasPressedUnfocused();
    void setDraggable(QWindow* window, bool value);
    void setAllowsCapture(QWindow* window, bool value);

  private:
    void showNotification(const QString& title, const QString& text);
    // Logs `text` as a warning and shows it as an "Error" notification.
    void showError(const QString& text);

    std::atomic<int> storedExitCode{-1};
    // Lives on the GUI thread with this object: notifications are posted to
    // it, so a notification still queued when the Platform goes is dropped.
    QObject guiContext;
    QPointer<QSystemTrayIcon> trayIcon; // GUI thread only
};
