// The application object: construction in its fixed order, the three
// start-up steps, and the handlers that show the start-up's progress in the
// tray menu and its failures as notifications.
#include "App.h"

#include "app_access.h"
#include "desktop_host.h"
#include "eula_step.h"
#include "ormix_api.h"
#include "python_start.h"
#include "quit_signals.h"

#include <QCursor>
#include <QIcon>
#include <QThreadPool>

App::App(int& argc, char** argv) : QApplication(argc, argv) {
    platform.init(this);
    // Closing the about window or the agreement dialog must not end the program.
    setQuitOnLastWindowClosed(false);
    setOrganizationName("Ormix");
    setOrganizationDomain(ORMIX_ORGANIZATION_DOMAIN);
    setApplicationName("Ormix");
    trayMenu.setShell(&aboutWindow, &platform);
    makeTrayIcon();
    // QApplication has taken its own options out of argc and argv by now.
    registerSteps(argc, argv);
    connectInit();
    platform.started();
    app_access_open(this);
    desktop_host_open(DesktopHost{this, &platform, &watcher});
    // Once the loop has ended nothing runs GUI-thread requests any more: the
    // desktop services stop waiting for it.
    connect(this, &QCoreApplication::aboutToQuit, this, [] { desktop_host_closing(); });
    // A logout, a service manager or Ctrl+C quits like the tray's "Quit
    // Ormix", so that the destructor runs the scripts' exit functions.
    quit_signals_watch(this);
    // Emits the first status update: the tray menu shows the running steps
    // before the constructor returns.
    init.start();
}

App::~App() {
    // Also when the loop never ran or ended without aboutToQuit.
    desktop_host_closing();
    // Step bodies use the members: let any still running finish first. (Qt
    // waits for the pool anyway, but only once the members are gone.)
    QThreadPool::globalInstance()->waitForDone();
    // The exit functions may still use the C interface: every member exists.
    // Asked of the loader's body rather than of the scheduler: after a quit
    // while the loader ran, its completion was never handled, yet the exit
    // functions it registered are due all the same.
    if (scriptsLoaded.load()) ormix_atexit();
    app_access_close();
    desktop_host_close();
    platform.setTrayIcon(nullptr);
    delete trayIcon;
}

void App::makeTrayIcon() {
    QIcon icon(":/icon-32.png");
    icon.setIsMask(true);
    trayIcon = new QSystemTrayIcon(icon);
    trayIcon->setContextMenu(&trayMenu);
    // A context request already shows the menu (Qt or the tray host does it);
    // every other activation opens it at the cursor.
    connect(
        trayIcon, &QSystemTrayIcon::activated, trayIcon,
        [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason != QSystemTrayIcon::Context) trayMenu.exec(QCursor::pos());
        },
        Qt::DirectConnection);
    platform.setTrayIcon(trayIcon);
    trayIcon->show();
}

void App::registerSteps(int argc, char** argv) {
    const QString resources = Platform::resourcesDir();

    InitStep* eula = init.addStep(
        new InitStep("EULA", "Waiting for user to accept EULA...",
                     [this](InitStep* step) { return eula_step(step, eulaDialog, platform); }));
    eula->before = {"APP_READY"};

    InitStep* python = init.addStep(new InitStep(
        "PYTHON", "Setting up Python environment...", [resources, argc, argv](InitStep* step) {
            QString error;
            if (!python_step_python(resources, argc, argv, &error)) {
                step->errorText = error;
                python_apply_exit_rule(error, argc, argv);
            }
            return true;
        }));
    python->after = {"EULA"};
    python->before = {"APP_READY"};

    init.addStep(
        new InitStep("APP_READY", "App is ready.", [this, resources, argc, argv](InitStep* step) {
            platform.loadingScripts();
            QString error;
            if (python_step_app_ready(resources, &error)) {
                scriptsLoaded.store(true);
            } else {
                step->errorText = error;
                python_apply_exit_rule(error, argc, argv);
            }
            return true;
        }));
}

void App::connectInit() {
    connect(
        &init, &Init::update, &init,
        [this](QList<QPair<QString, QString>> running, QList<QString> errors) {
            showStatus(running, errors);
        },
        Qt::DirectConnection);
    connect(
        &init, &Init::error, &init,
        [this](QString msg) { platform.notify("Error", QString(), msg, false); },
        Qt::DirectConnection);
    connect(
        &init, &Init::success, &init, [this] { trayMenu.resetMenu(); }, Qt::DirectConnection);
}

// One disabled line per running step (a retryable step's line retries it),
// then one per failure.
void App::showStatus(const QList<QPair<QString, QString>>& running, const QList<QString>& errors) {
    QList<TrayStub> stubs;
    for (const auto& step : running) {
        TrayStub stub{step.second, {}};
        const QString retryName = step.first;
        if (!retryName.isEmpty())
            stub.action = [this, retryName] {
                QMetaObject::invokeMethod(&init, "retryStep", Qt::AutoConnection,
                                          Q_ARG(QString, retryName));
            };
        stubs << stub;
    }
    for (const QString& error : errors)
        stubs << TrayStub{error, {}};
    trayMenu.stub(stubs);
}
