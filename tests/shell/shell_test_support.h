// Helpers shared by the shell tests: waiting for the event loop, capturing
// log messages, and running the application's event loop with a guard.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <ostream>
#include <vector>

// Readable failure messages for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << "{ ";
    for (const QString& text : list)
        *out << '"' << text.toStdString() << "\" ";
    *out << "}";
}
QT_END_NAMESPACE

// Processes events until `done` holds; false if it still does not after 10 s
// (a guard against hangs, not a measurement).
inline bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Lets every pool task finish and every queued call arrive, repeatedly,
// until a round changes nothing.
inline void settle() {
    for (int round = 0; round < 5; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

// Runs the application's event loop until something quits it; false when a
// 10 s guard had to end it instead.
inline bool runEventLoop() {
    bool guardFired = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        guardFired = true;
        QCoreApplication::exit(99);
    });
    guard.start(10000);
    QCoreApplication::exec();
    return !guardFired;
}

struct LoggedMessage {
    QtMsgType type;
    QString category;
    QString text;
    QThread* thread;
};

// Records every message of the category "default" while it exists.
class LogCapture {
  public:
    LogCapture() {
        current() = this;
        previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous);
        current() = nullptr;
    }
    std::vector<LoggedMessage> messages() {
        QMutexLocker lock(&mutex);
        return recorded;
    }
    QStringList texts(QtMsgType type) {
        QStringList out;
        for (const LoggedMessage& m : messages())
            if (m.type == type) out << m.text;
        return out;
    }

  private:
    static LogCapture*& current() {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        LogCapture* self = current();
        if (!self || QString(context.category) != "default") return;
        QMutexLocker lock(&self->mutex);
        self->recorded.push_back({type, context.category, text, QThread::currentThread()});
    }

    QtMessageHandler previous = nullptr;
    QMutex mutex;
    std::vector<LoggedMessage> recorded;
};
