// One start-up step: a name, a status text, a body that does the work on a
// thread of Qt's global thread pool, and the names of the steps it waits for.
//
// A body returns true when the step is complete at that moment, or false when
// the work goes on elsewhere and something calls finish() later. It makes the
// step fail by setting errorText to a non-empty text before it reports. A body
// that throws fails the step with an "Unhandled exception in step body" text,
// so a faulty body can never leave the start-up waiting for good.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class InitStep : public QObject {
    Q_OBJECT
public:
    using Body = std::function<bool(InitStep*)>;

    InitStep(const QString& name, const QString& description, Body body);

    // Starts one pool task running `body` (or `retryBody`); the result is
    // reported only through `finished`. retry() does nothing without a retry body.
    void run();
    void retry();

    // Filled in by the registrar; constant once the scheduler has started.
    QString name;
    QString description;
    // Null at construction; written by the body on its pool thread before it
    // reports, read by the scheduler on the GUI thread after the report.
    QString errorText;
    Body body;
    Body retryBody; // empty: the step cannot be retried
    QSet<QString> before; // steps that wait for this one
    QSet<QString> after;  // steps this one waits for

public slots:
    // Reports the step as over, on the calling thread.
    void finish();

signals:
    void finished(InitStep* step);

private:
    void launch(const Body& work);
};
