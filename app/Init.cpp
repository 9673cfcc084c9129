// Scheduling passes, completions and the time-stamped log lines.
#include "Init.h"

#include <QDateTime>
#include <QDebug>
#include <QMetaType>

namespace {

// The time has millisecond precision, e.g. "2024-01-02 03:04:05.678 [RUN ] EULA"; noquote keeps
// the text free of quotes.
void logLine(const QString& text) {
    qDebug().noquote() << QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz") << text;
}

} // namespace

Init::Init() {
    // `finished` is queued from pool threads to stepFinished.
    qRegisterMetaType<InitStep*>("InitStep*");
}

Init::~Init() {
    // An idle step is deleted here; a step with a task still running is deleted by that task when
    // it ends.
    for (InitStep* step : qAsConst(steps))
        step->release();
    steps.clear();
}

InitStep* Init::addStep(InitStep* step) {
    // The old step is released only when it is a different object, so adding the same step twice
    // keeps its one reference.
    InitStep* old = steps.value(step->name);
    if (old && old != step) old->release();
    steps.insert(step->name, step);
    return step;
}

void Init::start() {
    logLine("[INIT] Starting");

    bool missing = false;
    // Every `before` name is turned into an `after` entry on the named step, so passes need to
    // check only `after` sets.
    for (InitStep* step : qAsConst(steps)) {
        for (const QString& name : qAsConst(step->before)) {
            if (InitStep* later = steps.value(name))
                later->after.insert(step->name);
            else
                missing = true;
        }
    }
    for (InitStep* step : qAsConst(steps)) {
        for (const QString& name : qAsConst(step->after)) {
            if (!steps.contains(name)) missing = true;
        }
    }
    // No step runs: `pending` stays empty, and so does the tray's running list.
    if (missing) {
        emit error("Critical error: missing dependencies.");
        return;
    }

    pending = steps;
    runReadySteps();
}

void Init::runReadySteps() {
    bool started = false;
    // A copy, because started steps are taken out of `pending` during the loop.
    const QList<InitStep*> snapshot = pending.values(); // ascending order of name
    for (InitStep* step : snapshot) {
        bool ready = true;
        for (const QString& name : qAsConst(step->after)) {
            if (!done.contains(name)) {
                ready = false;
                break;
            }
        }
        if (!ready) continue;

        // From a pool thread the connection is queued, so stepFinished runs on the GUI thread.
        connect(step, &InitStep::finished, this, &Init::stepFinished, Qt::AutoConnection);
        pending.remove(step->name);
        runningSteps.insert(step);
        logLine("[RUN ] " + step->name);
        step->run();
        started = true;
    }

    QList<QPair<QString, QString>> running;
    for (InitStep* step : qAsConst(runningSteps)) {
        // An empty name makes the tray line a plain disabled entry.
        const QString retryName = step->retryBody ? step->name : QString("");
        running.append({retryName, step->description});
    }
    emit update(running, failures.values());

    // Nothing started and nothing running, with no failures: an empty `pending` means success,
    // otherwise the steps wait on one another (A after B, B after A) and can never start. After a
    // failure neither signal is emitted.
    if (!started && runningSteps.isEmpty() && failures.isEmpty()) {
        if (pending.isEmpty())
            emit success();
        else
            emit error("Critical error: startup is stalled.");
    }
}

void Init::stepFinished(InitStep* step) {
    QString line;
    // A null or empty error text counts as success.
    if (step->errorText.isEmpty()) {
        line = QString("[DONE] %1").arg(step->name);
        done.insert(step->name);
    } else {
        // One substitution, so that a "%" in the name is never expanded again.
        line = QString("[FAIL] %1: %2").arg(step->name, step->errorText);
        // A failed step never enters `done`, so steps that wait for it stay pending.
        failures.insert(step->name, line);
        emit error(step->errorText);
    }
    logLine(line);
    // Removed before the pass, so the pass no longer reports it as running.
    runningSteps.remove(step);
    runReadySteps();
}

void Init::retryStep(QString name) {
    // Only running steps can be retried; any other name is ignored.
    for (InitStep* step : qAsConst(runningSteps)) {
        if (step->name == name) {
            step->retry();
            return;
        }
    }
}
