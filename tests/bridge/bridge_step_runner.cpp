// Runs the PYTHON step, and APP_READY after it when it succeeded, each on a
// thread of its own and wired the way the application wires them, then
// runs the event loop. A helper of test_bridge_steps: every scenario needs
// a process of its own, since an interpreter starts once per process.
//
// Environment: ORMIX_TEST_RESOURCES, the resources directory.
// Standard output, one line each: "debug: <message>" for the debug stream,
// "<STEP> ok" or "<STEP> failed: <error text>".
// Exit status: the event loop's result, 1 when the "-t" rule ended it,
// otherwise 7 from a request queued after the steps (made only while the
// loop still runs: a queued exit(7) would overwrite an earlier exit(1)
// handled in the same pass).

#include "python_start.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <thread>

static void print_message(QtMsgType, const QMessageLogContext&, const QString& message) {
    std::printf("debug: %s\n", message.toUtf8().constData());
    std::fflush(stdout);
}

static void report(const char* step, bool ok, const QString& error) {
    if (ok)
        std::printf("%s ok\n", step);
    else
        std::printf("%s failed: %s\n", step, error.toUtf8().constData());
    std::fflush(stdout);
}

int main(int argc, char** argv) {
    qInstallMessageHandler(print_message);
    QCoreApplication app(argc, argv);
    const QString resources = qEnvironmentVariable("ORMIX_TEST_RESOURCES");

    bool pythonOk = false;
    std::thread([&] {
        QString error;
        pythonOk = python_step_python(resources, argc, argv, &error);
        report("PYTHON", pythonOk, error);
        if (!pythonOk) python_apply_exit_rule(error, argc, argv);
    }).join();
    if (pythonOk) {
        std::thread([&] {
            QString error;
            const bool ok = python_step_app_ready(resources, &error);
            report("APP_READY", ok, error);
            if (!ok) python_apply_exit_rule(error, argc, argv);
        }).join();
    }

    QEventLoop loop;
    QMetaObject::invokeMethod(
        &app,
        [&loop] {
            if (loop.isRunning()) loop.exit(7);
        },
        Qt::QueuedConnection);
    return loop.exec();
}
