/* The PYTHON and APP_READY step bodies: interpreter start-up, the bridge's
 * set-up call and the two script runs, with their failure lines. */
#include "python_start.h"

#include "bridge_extra.h"
#include "ormix_api.h"
#include "python_interpreter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

#include <cstring>

static const char kSetupFailed[] = "Failed to set up Python environment:";
static const char kLoaderFailed[] = "Failed to start Python script loader.";

// Runs one compiled script as a module. *error is the bridge's text, or
// empty when the bridge gave none.
static bool run_script(const char* module, const QString& path, QString* error) {
    QByteArray name(module);
    QByteArray pathUtf8 = path.toUtf8();
    char* text = nullptr;
    const bool ok = ompy_run_script(name.data(), pathUtf8.data(), &text) != 0;
    *error = QString::fromUtf8(text); // owned by the bridge: never freed here
    return ok;
}

// The failure line carries the detail as a second quoted item although the
// bridge has already printed a failed script's traceback on standard error:
// a start-up step's failure line holds the failure text and the error text
// together, by design, so that one log line tells what failed and why.
// Quoting shows the traceback's line ends as \n.
static bool fail(const char* failure, const QString& detail, QString* errorText) {
    const QString text = QString::fromUtf8(failure);
    qDebug() << text << detail;
    *errorText = text;
    return false;
}

bool python_step_python(const QString& resourcesDir, int argc, char** argv, QString* errorText) {
    QString detail;
    if (!python_start_interpreter(resourcesDir, &detail))
        return fail(kSetupFailed, detail, errorText);

    QByteArray executable = python_executable_path(resourcesDir).toUtf8();
    QByteArray resourcesUtf8 = resourcesDir.toUtf8();
    QByteArray extra(bridge_extra_value);
    if (!ompy_setup(argc, argv, executable.data(), resourcesUtf8.data(), extra.data()))
        return fail(kSetupFailed, QString(), errorText);
    if (!run_script("ormix_init", QDir(resourcesDir).filePath(QStringLiteral("init.pyc")), &detail))
        return fail(kSetupFailed, detail, errorText);
    return true;
}

bool python_step_app_ready(const QString& resourcesDir, QString* errorText) {
    QString detail;
    if (!run_script("ormix_loader", QDir(resourcesDir).filePath(QStringLiteral("loader.pyc")),
                    &detail))
        return fail(kLoaderFailed, detail, errorText);
    return true;
}

void python_apply_exit_rule(const QString& errorText, int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        if (!argv[i] || std::strcmp(argv[i], "-t") != 0) continue;
        qDebug() << errorText;
        // Posted: the event loop belongs to the GUI thread, and exit() does
        // nothing until that loop runs.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    }
}
