// The application object in this process: its start-up steps with the
// interpreter and the fixture scripts beside this program, the agreement
// gate, failures in the tray and as notifications, quitting, and the C
// interface while App lives and while it goes.
#include "app_test_support.h"
#include "om_app.h"

#include <QPushButton>
#include <QSettings>

#include <atomic>
#include <thread>

namespace {

std::atomic<uint64_t> lastMenuId{0};
void recordMenuId(uint64_t id) {
    lastMenuId = id;
}

using AppStartup = AppInProcess;

TEST_F(AppStartup, StoredAgreementRunsTheStepsInOrderAndQuitRunsExitFunctionsOnce) {
    storeAgreement(4);
    makeApp();
    ASSERT_TRUE(waitForLine("[DONE] APP_READY")) << capturedLog().join("\n").toStdString();

    EXPECT_EQ(schedulerLines(),
              QStringList({"[INIT] Starting", "[RUN ] EULA", "[DONE] EULA", "[RUN ] PYTHON",
                           "[DONE] PYTHON", "[RUN ] APP_READY", "[DONE] APP_READY"}));
    EXPECT_FALSE(app->eulaDialog.isVisible());
    EXPECT_EQ(QCoreApplication::organizationName(), "Ormix");
    EXPECT_EQ(QCoreApplication::applicationName(), "Ormix");
    EXPECT_EQ(readLines(argvFile()), QStringList({"ormix_under_test", "--flag"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return findAction(app->trayMenu, "About Ormix"); }));

    EXPECT_EQ(quitFromTray(), -1);
    EXPECT_TRUE(readLines(markerFile()).isEmpty()) << "exit functions ran before destruction";
    app.reset();
    EXPECT_EQ(readLines(markerFile()), QStringList({"exit"}));
}

TEST_F(AppStartup, FirstStartWaitsForTheAgreementAndAcceptingStoresIt) {
    makeApp();
    EXPECT_EQ(entries(app->trayMenu),
              (std::vector<Entry>{{"Waiting for user to accept EULA...", false},
                                  {"-", true},
                                  {"Quit Ormix", true}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->eulaDialog.isVisible(); }, 30000));
    EXPECT_FALSE(schedulerLines().contains("[RUN ] PYTHON"));
    EXPECT_FALSE(QSettings().contains("IAgreeToEULAVersion"));

    auto* accept = app->eulaDialog.findChild<QPushButton*>("acceptButton");
    ASSERT_NE(accept, nullptr);
    accept->click();
    ASSERT_TRUE(waitForLine("[DONE] APP_READY")) << capturedLog().join("\n").toStdString();

    const QStringList lines = schedulerLines();
    EXPECT_LT(lines.indexOf("[DONE] EULA"), lines.indexOf("[RUN ] PYTHON"));
    EXPECT_EQ(QSettings().value("IAgreeToEULAVersion").toInt(), 4);
    EXPECT_FALSE(app->eulaDialog.isVisible());
}

// No step of the application can be retried, so the status lines it shows
// are disabled; a retryable one (as the scheduler would report it) is not.
TEST_F(AppStartup, StatusLinesAreActionableOnlyForRetryableSteps) {
    makeApp();
    emit app->init.update({{"EULA", "Retry me"}, {"", "Just waiting"}}, {"[FAIL] X: broken"});
    EXPECT_EQ(entries(app->trayMenu), (std::vector<Entry>{{"Retry me", true},
                                                          {"Just waiting", false},
                                                          {"[FAIL] X: broken", false},
                                                          {"-", true},
                                                          {"Quit Ormix", true}}));
    findAction(app->trayMenu, "Retry me")->trigger(); // EULA has no retry body: nothing happens
    EXPECT_FALSE(app->init.isDone("EULA"));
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
    ASSERT_TRUE(waitForLine(fail)) << capturedLog().join("\n").toStdString();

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
    while (rounds < afterDestruction + 10)
        std::this_thread::yield();
    stop = true;
    script.join();
    EXPECT_FALSE(om_icon_set_color(0, 0, 0, 1));
}

} // namespace
