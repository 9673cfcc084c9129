// One start-up step: a name, a status text, a body that does the work on a
// thread of Qt's global thread pool, and the names of the steps it waits for.
//
// A body returns true when the step is complete at that moment, or false when
// the work goes on elsewhere and something calls finish() later. It makes the
// step fail by setting errorText to a non-empty text before it reports. A body
// that throws fails the step with an "Unhandled exception in step body" text,
// so a faulty body can never leave the start-up waiting for good.
//
// A step is shared between its scheduler and its pool tasks: each holds a
// reference, and whoever lets go of the last one deletes the step. So a step
// dies with its scheduler when it is idle, and after its last task otherwise.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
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
    Body retryBody;       // empty: the step cannot be retried
    QSet<QString> before; // steps that wait for this one
    QSet<QString> after;  // steps this one waits for

  public slots:
    // Reports the step as over, on the calling thread.
    void finish();

  signals:
    void finished(InitStep* step);

  private:
    friend class Init;

    void launch(const Body& work);
    // Drops one reference: the scheduler's, on the GUI thread, or a task's,
    // at its very end on its pool thread.
    void release();

    // Holders: the scheduler that registered the step (or whoever created it
    // and never registered it), and every pool task still running.
    std::atomic<int> refs{1};
};
