// The application object: the process's one QApplication, exported to the
// console program, which builds it on its stack, runs the event loop, reads
// platform.exitCode() and destroys it.
//
// It owns every long-lived object of the shell, by value and in this order
// (which is the order of construction): the start-up scheduler, the about
// window, the agreement dialog, the tray menu, the tray icon, the platform
// layer and the file-system watcher. Its constructor names the application
// "Ormix" for the settings store, puts the tray icon up, registers the
// start-up steps EULA, PYTHON and APP_READY and starts them; its destructor
// runs the scripts' exit functions when the loader returned successfully,
// whenever the quit was asked for.
//
// The C interface reaches it through AppRef (app_access.h), never through a
// bare qApp: scripts may call before it exists and while it goes.
#pragma once

#include "AboutWindow.h"
#include "EULADialog.h"
#include "Init.h"
#include "Platform.h"
#include "TrayMenu.h"

#include <QApplication>
#include <QFileSystemWatcher>
#include <QSystemTrayIcon>

#include <atomic>

#include "ormix_export.h"

class ORMIX_EXPORT App : public QApplication {
    Q_OBJECT
  public:
    App(int& argc, char** argv);
    ~App() override;

    Init init;
    AboutWindow aboutWindow;
    EULADialog eulaDialog;
    TrayMenu trayMenu;
    QSystemTrayIcon* trayIcon = nullptr; // owned; made by the constructor
    Platform platform;
    QFileSystemWatcher watcher;

  private:
    // Set by the APP_READY body, on its pool thread, once the loader has
    // returned successfully. The scheduler learns of it only through the
    // event loop, which a quit during the loader ends first.
    std::atomic<bool> scriptsLoaded{false};

    // Steps of the constructor; not part of the library's interface.
    Q_DECL_HIDDEN void makeTrayIcon();
    Q_DECL_HIDDEN void registerSteps(int argc, char** argv);
    Q_DECL_HIDDEN void connectInit();
    Q_DECL_HIDDEN void showStatus(const QList<QPair<QString, QString>>& running,
                                  const QList<QString>& errors);
};
