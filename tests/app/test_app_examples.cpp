// The example scripts of examples/, as the README's run command starts
// them, in this process: their tray entries answer through the menu
// callback, and they end the application with the code they choose.
#include "app_test_support.h"

namespace {

using Examples = AppInProcess;

bool loggedStart(const QString& prefix) {
    for (const QString& line : capturedLog())
        if (line.startsWith(prefix)) return true;
    return false;
}

TEST_F(Examples, MenuEntriesAnswerAndTheQuitEntryExitsWithZero) {
    storeAgreement(4);
    makeApp();
    ASSERT_TRUE(waitForLine("[DONE] APP_READY")) << capturedLog().join("\n").toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return logged("Notification: Ormix example: Scripts loaded: see the tray menu."); }));

    ASSERT_TRUE(QTest::qWaitFor([&] { return findAction(app->trayMenu, "Say hello"); }));
    findAction(app->trayMenu, "Say hello")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([] { return loggedStart("Notification: Ormix example: Hello!"); }));

    QAction* quit = findAction(app->trayMenu, "Quit example (exit code 0)");
    ASSERT_NE(quit, nullptr);
    QTimer::singleShot(0, quit, &QAction::trigger);
    app->exec();
    EXPECT_EQ(app->platform.exitCode(), 0);
}

TEST_F(Examples, QuitAfterEndsWithTheGivenCode) {
    storeAgreement(4);
    args.insert(args.end(), {"--quit-after", "0", "7"});
    makeApp();
    // A failed start never quits by itself: end the loop after a deadline,
    // leaving the exit code at -1.
    QTimer::singleShot(30000, app.get(), &QCoreApplication::quit);
    app->exec();
    EXPECT_EQ(app->platform.exitCode(), 7);
}

} // namespace
