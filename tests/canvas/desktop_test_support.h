// Helpers for the desktop-service tests. The test bodies run on a worker
// thread while the GUI thread runs the event loop (desktop_test_main.cpp),
// because the blocking calls under test wait for the GUI thread, and the
// clipboard must answer other processes from it.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QProcess>
#include <QThread>

#include <functional>

class QFileSystemWatcher;

// The watcher of the host the test main registers.
QFileSystemWatcher* testWatcher();

// Runs `work` on the GUI thread and waits for it.
inline void onGui(const std::function<void()>& work) {
    if (QThread::currentThread() == qApp->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

// Waits, off the GUI thread, until `done` holds; false after 10 s (a guard
// against hangs, not a measurement).
inline bool eventually(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000) return false;
        QThread::msleep(5);
    }
    return true;
}

// Lets the GUI thread handle what is queued for it now and, for `ms`
// milliseconds, what arrives meanwhile: a notice that should not come has
// had its chance.
inline void letGuiRun(int ms) {
    QThread::msleep(ms);
    onGui([] {});
}

// Runs a program to its end with `input` on its standard input; its
// standard output, or a null array when it failed or ran over 10 s.
inline QByteArray runTool(const QString& program, const QStringList& args,
                          const QByteArray& input = QByteArray()) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000)) return QByteArray();
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QByteArray();
    QByteArray out = process.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}
