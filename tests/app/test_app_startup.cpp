// The application object in this process: its start-up steps with the
// interpreter and the fixture scripts beside this program, the agreement
// gate, failures in the tray and as notifications, quitting, and the C
// interface while App lives and while it goes.
//
// One App (and one interpreter) per process: CTest runs each case in a
// process of its own; run directly, the program runs the first case only.
#include "App.h"
#include "om_app.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMutex>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

namespace {

QMutex logMutex;
QStringList logLines; // guarded by logMutex

void captureLog(QtMsgType, const QMessageLogContext&, const QString& text) {
    QMutexLocker lock(&logMutex);
    logLines << text;
    fprintf(stderr, "%s\n", qPrintable(text));
}

QStringList log() {
    QMutexLocker lock(&logMutex);
    return logLines;
}

// The scheduler's lines without their time stamps.
QStringList schedulerLines() {
    QStringList lines;
    for (const QString& line : log()) {
        for (const char* tag : {"[INIT]", "[RUN ]", "[DONE]", "[FAIL]"}) {
            const int at = line.indexOf(tag);
            if (at >= 0) lines << line.mid(at);
        }
    }
    return lines;
}

bool logged(const QString& text) { return log().contains(text); }

struct Entry {
    QString text; // "-" for a separator
    bool enabled;
    bool operator==(const Entry& o) const { return text == o.text && enabled == o.enabled; }
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << "{" << e.text.toStdString() << (e.enabled ? "" : ", disabled") << "}";
}

std::vector<Entry> entries(const QMenu& menu) {
    std::vector<Entry> out;
    for (QAction* a : menu.actions()) out.push_back({a->isSeparator() ? "-" : a->text(), a->isEnabled()});
    return out;
}

QAction* findAction(const QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

std::atomic<uint64_t> lastMenuId{0};
void recordMenuId(uint64_t id) { lastMenuId = id; }

class AppStartup : public ::testing::Test {
protected:
    void SetUp() override {
        static bool appMade = false;
        if (appMade) GTEST_SKIP() << "one App per process: run the cases one by one (ctest does)";
        appMade = true;
        ASSERT_TRUE(config.isValid() && runtime.isValid() && scratch.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        qputenv("ORMIX_FIXTURE_ARGV", argvFile().toUtf8());
        qputenv("ORMIX_FIXTURE_MARKER", markerFile().toUtf8());
        qunsetenv("ORMIX_FIXTURE_LOADER");
        qInstallMessageHandler(captureLog);
    }

    void TearDown() override { qInstallMessageHandler(nullptr); }

    void storeAgreement(int version) {
        QDir(config.path()).mkpath("Ormix");
        QFile conf(config.filePath("Ormix/Ormix.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(QString("[General]\nIAgreeToEULAVersion=%1\n").arg(version).toUtf8());
    }

    void makeApp() { app = std::make_unique<App>(argc, argv); }

    bool waitForLine(const QString& line) {
        return QTest::qWaitFor([&] { return schedulerLines().contains(line); }, 30000);
    }

    // Ends the event loop through the tray menu's own quit entry and
    // returns the exit code the console program would use.
    int quitFromTray() {
        QAction* quit = findAction(app->trayMenu, "Quit Ormix");
        EXPECT_NE(quit, nullptr);
        if (quit) QTimer::singleShot(0, quit, &QAction::trigger);
        app->exec();
        return app->platform.exitCode();
    }

    QStringList readLines(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QString argvFile() const { return scratch.filePath("argv"); }
    QString markerFile() const { return scratch.filePath("marker"); }

    QTemporaryDir config, runtime, scratch;
    // Qt takes "-platform offscreen" out; the scripts see the rest.
    char arg0[32] = "test_app_startup", arg1[16] = "-platform", arg2[16] = "offscreen",
         arg3[16] = "--flag";
    char* argvStore[5] = {arg0, arg1, arg2, arg3, nullptr};
    int argc = 4;
    char** argv = argvStore;
    std::unique_ptr<App> app;
};

TEST_F(AppStartup, StoredAgreementRunsTheStepsInOrderAndQuitRunsExitFunctionsOnce) {
    storeAgreement(4);
    makeApp();
    ASSERT_TRUE(waitForLine("[DONE] APP_READY")) << log().join("\n").toStdString();

    EXPECT_EQ(schedulerLines(), QStringList({"[INIT] Starting", "[RUN ] EULA", "[DONE] EULA",
                                             "[RUN ] PYTHON", "[DONE] PYTHON", "[RUN ] APP_READY",
                                             "[DONE] APP_READY"}));
    EXPECT_FALSE(app->eulaDialog.isVisible());
    EXPECT_EQ(QCoreApplication::organizationName(), "Ormix");
    EXPECT_EQ(QCoreApplication::applicationName(), "Ormix");
    EXPECT_EQ(readLines(argvFile()), QStringList({"test_app_startup", "--flag"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return findAction(app->trayMenu, "About Ormix"); }));

    EXPECT_EQ(quitFromTray(), -1);
    EXPECT_TRUE(readLines(markerFile()).isEmpty()) << "exit functions ran before destruction";
    app.reset();
    EXPECT_EQ(readLines(markerFile()), QStringList({"exit"}));
}

TEST_F(AppStartup, FirstStartWaitsForTheAgreementAndAcceptingStoresIt) {
    makeApp();
    EXPECT_EQ(entries(app->trayMenu),
              (std::vector<Entry>{{"Waiting for user to accept EULA...", false}, {"-", true},
                                  {"Quit Ormix", true}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->eulaDialog.isVisible(); }, 30000));
    EXPECT_FALSE(schedulerLines().contains("[RUN ] PYTHON"));
    EXPECT_FALSE(QSettings().contains("IAgreeToEULAVersion"));

    auto* accept = app->eulaDialog.findChild<QPushButton*>("acceptButton");
    ASSERT_NE(accept, nullptr);
    accept->click();
    ASSERT_TRUE(waitForLine("[DONE] APP_READY")) << log().join("\n").toStdString();

    const QStringList lines = schedulerLines();
    EXPECT_LT(lines.indexOf("[DONE] EULA"), lines.indexOf("[RUN ] PYTHON"));
    EXPECT_EQ(QSettings().value("IAgreeToEULAVersion").toInt(), 4);
    EXPECT_FALSE(app->eulaDialog.isVisible());
}

// A version below the current one counts as not agreed.
TEST_F(AppStartup, OlderAgreementShowsTheDialogAgain) {
    storeAgreement(3);
    makeApp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->eulaDialog.isVisible(); }, 30000));
    EXPECT_FALSE(schedulerLines().contains("[DONE] EULA"));
}

TEST_F(AppStartup, FailingLoaderIsShownAndItsExitFunctionsNeverRun) {
    storeAgreement(4);
    qputenv("ORMIX_FIXTURE_LOADER", "raise");
    makeApp();
    const QString fail = "[FAIL] APP_READY: Failed to start Python script loader.";
    ASSERT_TRUE(waitForLine(fail)) << log().join("\n").toStdString();

    // Without a tray the notification goes to the log.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return logged("Notification: Error: Failed to start Python script loader."); }));
    EXPECT_EQ(entries(app->trayMenu),
              (std::vector<Entry>{{fail, false}, {"-", true}, {"Quit Ormix", true}}));

    EXPECT_EQ(quitFromTray(), -1);
    app.reset();
    EXPECT_TRUE(readLines(markerFile()).isEmpty());
}

TEST_F(AppStartup, ScriptCallsFromAnotherThreadArriveInOrder) {
    storeAgreement(4);
    makeApp();
    ASSERT_TRUE(waitForLine("[DONE] APP_READY"));

    bool posted = false;
    std::thread script([&] {
        om_menu_set_cb(recordMenuId);
        om_menu_set(R"([{"id": "18446744073709551615", "name": "Last", "clickable": true}])");
        om_notify("Title", nullptr, "Body", false);
        posted = om_icon_set_color(1, 0, 0, 1);
    });
    script.join();
    EXPECT_TRUE(posted);

    ASSERT_TRUE(QTest::qWaitFor([&] { return findAction(app->trayMenu, "Last"); }));
    findAction(app->trayMenu, "Last")->trigger();
    EXPECT_EQ(lastMenuId.load(), UINT64_MAX);
    EXPECT_TRUE(QTest::qWaitFor([] { return logged("Notification: Title: Body"); }));

    for (const char* json : {"", "{}", "not json", "[]"}) {
        EXPECT_EQ(om_menu_set(json), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(findAction(app->trayMenu, "Last"), nullptr) << "after " << json;
        om_menu_set(R"([{"id": "1", "name": "Last"}])");
        QCoreApplication::processEvents();
    }
}

// Scripts keep calling while App is destroyed: every call either reaches a
// complete App or does nothing (the sanitizer build catches the rest).
TEST_F(AppStartup, CallsDuringDestructionAreSafe) {
    storeAgreement(4);
    makeApp();
    ASSERT_TRUE(waitForLine("[DONE] APP_READY"));

    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread script([&] {
        while (!stop) {
            om_menu_set(R"([{"id": "1", "name": "One"}])");
            om_menu_set_cb(recordMenuId);
            om_notify("t", "s", "b", false);
            om_icon_set_color(0, 0, 0, 1);
            ++rounds;
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return rounds > 10; }));
    EXPECT_EQ(quitFromTray(), -1);
    app.reset();
    const int afterDestruction = rounds;
    while (rounds < afterDestruction + 10) std::this_thread::yield();
    stop = true;
    script.join();
    EXPECT_FALSE(om_icon_set_color(0, 0, 0, 1));
}

} // namespace
