// A step's pool task: run the body, turn an escaping exception into a failed
// step, and report completion when the body says it is complete.
#include "InitStep.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <exception>

InitStep::InitStep(const QString& name, const QString& description, Body body)
    : name(name), description(description), body(std::move(body)) {}

void InitStep::run() {
    launch(body);
}

void InitStep::retry() {
    if (retryBody) launch(retryBody);
}

void InitStep::finish() {
    emit finished(this);
}

void InitStep::launch(const Body& work) {
    // The task keeps its own copy of the callable and its own reference to
    // the step, so neither a retry nor the scheduler's end pulls them away.
    refs.fetch_add(1);
    QtConcurrent::run(QThreadPool::globalInstance(), [this, work] {
        bool complete = true;
        try {
            complete = work(this);
        } catch (const std::exception& e) {
            errorText = QStringLiteral("Unhandled exception in step body: %1")
                            .arg(QString::fromUtf8(e.what()));
        } catch (...) {
            errorText = QStringLiteral("Unhandled exception in step body");
        }
        if (complete) emit finished(this);
        release();
    });
}

void InitStep::release() {
    if (refs.fetch_sub(1) != 1) return;
    // Off the GUI thread the deletion is handed to it: the step lives there.
    if (QThread::currentThread() == thread())
        delete this;
    else
        deleteLater();
}
