// The start-up step scheduler: order of steps, log lines, signals, failures.
#include "Init.h"

#include "shell_test_support.h"

#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Each value picks what the body built by makeStep does when the scheduler calls it. Wait is the
// only one that returns false, and the cases read that as a step that stays running until finish()
// is called on it.
enum class Outcome {
    Complete,   // returns true
    Fail,       // sets the error text, returns true
    EmptyError, // sets an empty error text, returns true
    Throw,      // throws a std::exception
    ThrowOther, // throws something else
    Wait,       // returns false: finished later through finish()
};

// One step of a case. Steps named in before may start only once this one is done, and steps named
// in after must be done before this one starts. text is read only by Fail and Throw.
struct StepSpec {
    QString name;
    QSet<QString> before;
    QSet<QString> after;
    Outcome outcome;
    QString text; // error text or exception message
};

// The spec is captured by value, so the body keeps its own name and text even when it runs later
// on another thread. The description is "about " + name, which is the second half of every pair in
// an "update" event.
InitStep* makeStep(const StepSpec& spec) {
    auto body = [spec](InitStep* step) -> bool {
        switch (spec.outcome) {
        case Outcome::Complete:
            return true;
        case Outcome::Fail:
            step->errorText = spec.text;
            return true;
        case Outcome::EmptyError:
            step->errorText = "";
            return true;
        case Outcome::Throw:
            throw std::runtime_error(spec.text.toStdString());
        case Outcome::ThrowOther:
            // An int does not derive from std::exception, so the expected message for this case
            // has no ": " and text after "Unhandled exception in step body".
            throw 42;
        case Outcome::Wait:
            return false;
        }
        // Not reached for any listed Outcome; it gives the lambda a return on every path.
        return true;
    };
    auto* step = new InitStep(spec.name, "about " + spec.name, body);
    step->before = spec.before;
    step->after = spec.after;
    return step;
}

// Everything the scheduler says, in the order it says it: log lines without
// their time prefix, and the three signals.
class Recorder {
  public:
    // Each signal is turned into one text line, appended to events in the order the signals are
    // emitted. ScheduleRun's log handler appends to the same list, so log lines and signals
    // interleave exactly as they happen.
    explicit Recorder(Init& init) {
        QObject::connect(&init, &Init::error, [this](QString msg) { events << "error: " + msg; });
        QObject::connect(&init, &Init::success, [this] { events << "success"; });
        QObject::connect(&init, &Init::update,
                         [this](QList<QPair<QString, QString>> running, QList<QString> errors) {
                             // Each running step becomes "first|second". The expected lists show
                             // the first half empty unless the step has a retry body, e.g. "|about
                             // a" but "retryable|about retryable".
                             QStringList pairs;
                             for (const auto& p : running)
                                 pairs << p.first + "|" + p.second;
                             pairs.sort(); // the order of running steps is not fixed
                             events << "update [" + pairs.join(", ") + "] [" +
                                           QStringList(errors).join(", ") + "]";
                             // Kept so that BodiesRunOnThePoolAndCompletionsOnTheGuiThread can
                             // check which thread delivered every update.
                             updateThreads.append(QThread::currentThread());
                         });
    }

    QStringList events;
    QList<QThread*> updateThreads;
};

// Log lines and signals land in one list because the log handler appends to
// the recorder's list as they happen.
class ScheduleRun {
  public:
    // The message handler is a plain function, so it finds this run through the static slot that
    // current() returns. Only one ScheduleRun may be alive at a time, because a second one would
    // overwrite the slot.
    ScheduleRun() : recorder(init) {
        previous = qInstallMessageHandler(&ScheduleRun::handle);
        current() = this;
    }
    // Restores the handler that was there before and empties the slot, so that later messages are
    // no longer appended to this run's events.
    ~ScheduleRun() {
        qInstallMessageHandler(previous);
        current() = nullptr;
    }

    Init init;
    Recorder recorder;

  private:
    // A function-local static gives the one shared slot without needing a definition outside the
    // class.
    static ScheduleRun*& current() {
        static ScheduleRun* run = nullptr;
        return run;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        ScheduleRun* self = current();
        // Only debug messages in the "default" category are recorded. Warnings, info lines and
        // categorised messages never reach events, and nothing is recorded while no run exists.
        if (!self || type != QtDebugMsg || QString(context.category) != "default") return;
        // Strips the "yyyy-MM-dd hh:mm:ss.zzz " stamp, so a stamped "[RUN ] a" is recorded as just
        // "[RUN ] a". A line without the stamp is kept with an "unstamped: " prefix, so a missing
        // stamp shows up as a mismatch instead of vanishing.
        static const QRegularExpression stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*)$)");
        const auto match = stamp.match(text);
        self->recorder.events << (match.hasMatch() ? match.captured(1) : "unstamped: " + text);
    }
    QtMessageHandler previous = nullptr;
};

// A step whose task outlives its scheduler is deleted later: let that happen
// after each test.
class InitSchedule : public ::testing::Test {
  protected:
    // A step whose task ends after its scheduler is gone is deleted later. Sending DeferredDelete
    // events after settle() frees it here, so it cannot outlive the test that made it.
    void TearDown() override {
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// title goes into SCOPED_TRACE. steps are added in listed order before start(). expected is the
// whole events list after settling.
struct ScheduleCase {
    const char* title;
    std::vector<StepSpec> steps;
    QStringList expected;
};

const std::vector<ScheduleCase>& scheduleCases() {
    // Every expected list opens with "[INIT] Starting", and each started step logs "[RUN ]" before
    // its update. A Wait step never logs "[DONE]". Unknown names stop things before any update,
    // while a cycle stops after an empty update. In both cases the error signal comes instead of
    // success.
    static const std::vector<ScheduleCase> cases = {
        {"no steps succeed at once", {}, {"[INIT] Starting", "update [] []", "success"}},
        {"the three start-up steps run one after another",
         {{"EULA", {"APP_READY"}, {}, Outcome::Complete, {}},
          {"PYTHON", {"APP_READY"}, {"EULA"}, Outcome::Complete, {}},
          {"APP_READY", {}, {}, Outcome::Complete, {}}},
         {"[INIT] Starting", "[RUN ] EULA", "update [|about EULA] []", "[DONE] EULA",
          "[RUN ] PYTHON", "update [|about PYTHON] []", "[DONE] PYTHON", "[RUN ] APP_READY",
          "update [|about APP_READY] []", "[DONE] APP_READY", "update [] []", "success"}},
        {"steps ready together start in ascending order of name",
         {{"b", {}, {}, Outcome::Wait, {}}, {"a", {}, {}, Outcome::Wait, {}}},
         {"[INIT] Starting", "[RUN ] a", "[RUN ] b", "update [|about a, |about b] []"}},
        {"a step waiting for itself stalls",
         {{"self", {}, {"self"}, Outcome::Complete, {}}},
         {"[INIT] Starting", "update [] []", "error: Critical error: startup is stalled."}},
        {"two steps waiting for each other stall",
         {{"x", {"y"}, {}, Outcome::Complete, {}}, {"y", {"x"}, {}, Outcome::Complete, {}}},
         {"[INIT] Starting", "update [] []", "error: Critical error: startup is stalled."}},
        {"an unknown before name starts nothing",
         {{"x", {"nowhere"}, {}, Outcome::Complete, {}}},
         {"[INIT] Starting", "error: Critical error: missing dependencies."}},
        {"an unknown after name starts nothing",
         {{"x", {}, {"nowhere"}, Outcome::Complete, {}}},
         {"[INIT] Starting", "error: Critical error: missing dependencies."}},
        {"a failed step stops its dependants for good",
         {{"first", {}, {}, Outcome::Fail, "it broke"},
          {"second", {}, {"first"}, Outcome::Complete, {}}},
         {"[INIT] Starting", "[RUN ] first", "update [|about first] []", "error: it broke",
          "[FAIL] first: it broke", "update [] [[FAIL] first: it broke]"}},
        {"an empty error text is a success",
         {{"quiet", {}, {}, Outcome::EmptyError, {}}},
         {"[INIT] Starting", "[RUN ] quiet", "update [|about quiet] []", "[DONE] quiet",
          "update [] []", "success"}},
        {"a throwing body fails its step",
         {{"thrower", {}, {}, Outcome::Throw, "boom"}},
         {"[INIT] Starting", "[RUN ] thrower", "update [|about thrower] []",
          "error: Unhandled exception in step body: boom",
          "[FAIL] thrower: Unhandled exception in step body: boom",
          "update [] [[FAIL] thrower: Unhandled exception in step body: boom]"}},
        {"a body throwing a non-standard exception fails its step",
         {{"thrower", {}, {}, Outcome::ThrowOther, {}}},
         {"[INIT] Starting", "[RUN ] thrower", "update [|about thrower] []",
          "error: Unhandled exception in step body",
          "[FAIL] thrower: Unhandled exception in step body",
          "update [] [[FAIL] thrower: Unhandled exception in step body]"}},
        {"percent signs in name and text are never expanded",
         {{"N%1", {}, {}, Outcome::Fail, "50% %1 %2"}},
         {"[INIT] Starting", "[RUN ] N%1", "update [|about N%1] []", "error: 50% %1 %2",
          "[FAIL] N%1: 50% %1 %2", "update [] [[FAIL] N%1: 50% %1 %2]"}},
    };
    return cases;
}

TEST_F(InitSchedule, CasesGiveTheirLogLinesAndSignalsInOrder) {
    // Each case gets a fresh ScheduleRun, so its events and message handler do not carry over into
    // the next case.
    for (const ScheduleCase& c : scheduleCases()) {
        SCOPED_TRACE(c.title);
        ScheduleRun run;
        for (const StepSpec& spec : c.steps)
            run.init.addStep(makeStep(spec));
        run.init.start();
        settle();
        EXPECT_EQ(run.recorder.events, c.expected);
    }
}

// "bad" fails and blocks "dependant" for good, yet "other" still runs to done. The run ends on the
// update that lists the failure, with neither success nor the stall error.
TEST_F(InitSchedule, IndependentStepsGoOnAfterAFailure) {
    ScheduleRun run;
    run.init.addStep(makeStep({"bad", {}, {}, Outcome::Fail, "no"}));
    run.init.addStep(makeStep({"dependant", {}, {"bad"}, Outcome::Complete, {}}));
    run.init.addStep(makeStep({"other", {}, {}, Outcome::Complete, {}}));
    run.init.start();
    settle();
    const QStringList events = run.recorder.events;
    EXPECT_TRUE(events.contains("[DONE] other"));
    EXPECT_FALSE(events.contains("[RUN ] dependant"));
    EXPECT_FALSE(events.contains("success"));
    EXPECT_FALSE(events.contains("error: Critical error: startup is stalled."));
    EXPECT_EQ(events.last(), "update [] [[FAIL] bad: no]");
    EXPECT_TRUE(run.init.isDone("other"));
    EXPECT_FALSE(run.init.isDone("bad"));
}

TEST_F(InitSchedule, AWaitingStepCompletesOnFinish) {
    ScheduleRun run;
    // gate has next in its before set, so gate runs first. Because gate waits, next cannot start
    // until finish() is called on gate.
    InitStep* gate = run.init.addStep(makeStep({"gate", {"next"}, {}, Outcome::Wait, {}}));
    run.init.addStep(makeStep({"next", {}, {}, Outcome::Complete, {}}));
    run.init.start();
    settle();
    EXPECT_EQ(run.recorder.events,
              QStringList({"[INIT] Starting", "[RUN ] gate", "update [|about gate] []"}));

    // Cleared so that the second expectation holds only what finish() set off.
    run.recorder.events.clear();
    gate->finish();
    settle();
    EXPECT_EQ(run.recorder.events,
              QStringList({"[DONE] gate", "[RUN ] next", "update [|about next] []", "[DONE] next",
                           "update [] []", "success"}));
}

// finish() on a step that was never started logs nothing, emits nothing and does not mark it done.
TEST_F(InitSchedule, FinishBeforeStartIsIgnored) {
    ScheduleRun run;
    InitStep* step = run.init.addStep(makeStep({"early", {}, {}, Outcome::Wait, {}}));
    step->finish();
    settle();
    EXPECT_TRUE(run.recorder.events.isEmpty());
    EXPECT_FALSE(run.init.isDone("early"));
}

TEST_F(InitSchedule, LogLinesAreUnquotedDebugMessagesWithTheLocalTime) {
    // Captures the raw lines with their stamps, unlike ScheduleRun. The Init sits in an inner
    // scope so it is destroyed before the lines are read.
    LogCapture log;
    {
        Init init;
        init.addStep(makeStep({"PYTHON", {}, {}, Outcome::Fail, "Failed \"x\""}));
        init.start();
        settle();
    }
    const QStringList lines = log.texts(QtDebugMsg);
    // Three lines, because a failed step logs "[FAIL]" and never "[DONE]". The quotes in the error
    // text come through unescaped, which QDebug's default quoting of a QString would not give.
    ASSERT_EQ(lines.size(), 3);
    const QRegularExpression line(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*)$)");
    const QStringList texts = {"[INIT] Starting", "[RUN ] PYTHON", "[FAIL] PYTHON: Failed \"x\""};
    for (int i = 0; i < 3; ++i) {
        const auto match = line.match(lines[i]);
        ASSERT_TRUE(match.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(match.captured(1), texts[i]);
        // The stamp is the local time of the run, not some fixed text.
        const QDateTime stamp = QDateTime::fromString(lines[i].left(23), "yyyy-MM-dd hh:mm:ss.zzz");
        // 23 is the length of "yyyy-MM-dd hh:mm:ss.zzz". The parsed stamp must lie within 60
        // seconds of now.
        EXPECT_LE(qAbs(stamp.secsTo(QDateTime::currentDateTime())), 60);
    }
}

TEST_F(InitSchedule, BodiesRunOnThePoolAndCompletionsOnTheGuiThread) {
    ScheduleRun run;
    QThread* bodyThread = nullptr;
    // The body only records the thread it runs on. It must differ from the application's main
    // thread, while every update must arrive on that main thread.
    run.init.addStep(new InitStep("s", "d", [&](InitStep*) {
        bodyThread = QThread::currentThread();
        return true;
    }));
    run.init.start();
    settle();
    ASSERT_TRUE(run.recorder.events.contains("success"));
    EXPECT_NE(bodyThread, nullptr);
    EXPECT_NE(bodyThread, QCoreApplication::instance()->thread());
    for (QThread* t : run.recorder.updateThreads)
        EXPECT_EQ(t, QCoreApplication::instance()->thread());
}

TEST_F(InitSchedule, RetryRunsOnlyARunningStepWithARetryBody) {
    ScheduleRun run;
    std::atomic<int> retries{0};
    InitStep* retryable = run.init.addStep(makeStep({"retryable", {}, {}, Outcome::Wait, {}}));
    // Set after addStep but before start(), so the first update already names this step as
    // retryable.
    retryable->retryBody = [&](InitStep*) {
        ++retries;
        return true;
    };
    run.init.addStep(makeStep({"plain", {}, {}, Outcome::Wait, {}}));
    run.init.addStep(makeStep({"later", {}, {"plain"}, Outcome::Complete, {}}));
    run.init.start();
    settle();
    // A retryable step is named in the update so that its entry can ask for it.
    EXPECT_EQ(run.recorder.events.last(), "update [retryable|about retryable, |about plain] []");

    // "plain" is running but has no retry body, "later" has not started, and "nobody" does not
    // exist. None of the three may run any retry body.
    for (const char* name : {"plain", "later", "nobody"})
        run.init.retryStep(name);
    settle();
    EXPECT_EQ(retries, 0);

    // The retry body returns true, which completes the step just as a body returning true would.
    run.init.retryStep("retryable");
    settle();
    EXPECT_EQ(retries, 1);
    EXPECT_TRUE(run.init.isDone("retryable"));
    // Done now: a second retry finds nothing running under that name.
    run.init.retryStep("retryable");
    settle();
    EXPECT_EQ(retries, 1);
}

TEST_F(InitSchedule, AStepOutlivesItsSchedulerOnlyWhileItsTaskRuns) {
    // started tells the test that busy's body is running. release keeps that body blocked until
    // the scheduler has been destroyed.
    QSemaphore started, release;
    QPointer<InitStep> waiting, busy;
    {
        Init init;
        busy = init.addStep(new InitStep("busy", "d", [&](InitStep*) {
            started.release();
            release.acquire();
            return true;
        }));
        // waiting needs busy done first, so it never gets a task before the scheduler goes.
        waiting = init.addStep(makeStep({"waiting", {}, {"busy"}, Outcome::Complete, {}}));
        init.start();
        started.acquire();
    }
    EXPECT_TRUE(waiting.isNull()); // no task of its own: gone with the scheduler
    // busy's task still runs, so the step is still alive. Once release lets the body return and
    // DeferredDelete events are sent, the QPointer reads null.
    EXPECT_FALSE(busy.isNull());

    release.release();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(busy.isNull());
}

} // namespace
