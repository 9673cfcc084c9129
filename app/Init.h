// The start-up step scheduler.
//
// Steps are registered with addStep and their ordering filled in through
// their `before` and `after` name sets; start() then runs scheduling passes.
// A pass starts, in ascending order of name, every pending step whose `after`
// names have all completed, each as one task on Qt's global thread pool, and
// then reports what is running and what has failed through `update`. Every
// completion comes back to the GUI thread (stepFinished) and is followed by
// another pass. The start-up ends in `success` (everything completed), in
// `error` with a "Critical error" text (a name that names no step, or no step
// can ever become ready), or stays failed once any step has failed.
//
// Log lines go to the debug stream of category "default", prefixed with the
// local time: "[INIT] Starting", "[RUN ] name", "[DONE] name" and
// "[FAIL] name: error text".
//
// Everything here runs on the GUI thread; only the step bodies do not.
#pragma once

#include "InitStep.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

class Init : public QObject {
    Q_OBJECT
  public:
    Init();
    // Lets go of every step: an idle step is deleted at once, a step whose
    // task still runs is deleted when that task is over.
    ~Init() override;

    // Takes ownership of `step`, replacing a step registered under the same
    // name, and returns it so that the caller can fill its name sets.
    InitStep* addStep(InitStep* step);
    // Called once, after every step is registered and its name sets are filled.
    void start();
    // Whether the named step completed successfully.
    bool isDone(const QString& name) const { return done.contains(name); }

  signals:
    // A step's own error text, or one of the two "Critical error" texts.
    void error(QString msg);
    void success();
    // After every pass: (retry name or "", description) of each running step,
    // and the failure lines in ascending order of step name.
    void update(QList<QPair<QString, QString>> running, QList<QString> errors);

  public slots:
    void stepFinished(InitStep* step);
    // Runs the retry body of the running step of that name, if it has one.
    void retryStep(QString name);

  private:
    void runReadySteps();

    QMap<QString, InitStep*> steps;   // every registered step, owned
    QMap<QString, InitStep*> pending; // not yet started; filled by start()
    QMap<QString, QString> failures;  // step name -> its "[FAIL]" line
    QSet<InitStep*> runningSteps;
    QSet<QString> done;
};
