// The application interface without an application object: the functions
// that need one do nothing and return their failure value; the rest work.
#include "om_app.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <thread>

namespace {

// Fails the test if it is ever invoked: with no application object, a registered menu callback
// must never be reached.
void neverCalled(uint64_t) {
    ADD_FAILURE() << "menu callback called";
}

TEST(AppInterfaceWithoutApp, CallsReturnWithoutEffect) {
    // Everything below relies on no QCoreApplication existing in this test process.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    // Null, empty, malformed and well-formed menu JSON all count as failure and return 0.
    for (const char* json :
         {static_cast<const char*>(nullptr), "", "[]", "not json", R"([{"id": "1", "name": "x"}])"})
        EXPECT_EQ(om_menu_set(json), 0);
    om_menu_set_cb(neverCalled);
    om_menu_set_cb(nullptr);
    // Null strings must be accepted without crashing.
    om_notify(nullptr, nullptr, nullptr, true);
    om_notify("title", "subtitle", "body", false);
    EXPECT_FALSE(om_icon_set_color(1, 1, 1, 1));
    om_app_exit(3);
    // Also from a thread of its own, as scripts call.
    std::thread([] {
        om_app_exit(4);
        om_notify("t", "s", "b", false);
    }).join();
    // Null argument arrays with zero counts make the launch report failure.
    EXPECT_FALSE(om_launch(nullptr, 0, nullptr, 0, nullptr, nullptr));
}

TEST(AppInterfaceWithoutApp, BuildConstants) {
    EXPECT_STREQ(om_app_platform(), "linux");
    EXPECT_STREQ(om_app_version(), "0.0.8.29-1332-r3068o36");
    EXPECT_STREQ(om_app_branch(), "beta");
    EXPECT_EQ(om_app_build(), 89);
}

TEST(AppInterfaceWithoutApp, OtherPlatformsFunctionsDoNothing) {
    EXPECT_EQ(system_logical_cpus(), 1);
    EXPECT_EQ(om_webview_new(), nullptr);
    om_inject_dragon();
    // Each stub is called through a void(void) pointer; the test passes when none of them crashes.
    for (void (*stub)(void) :
         {om_webview_set_cb, om_webview_set_fullscreen, om_webview_set_body, om_webview_call_api,
          om_webview_hide, om_webview_show, om_webview_focus, om_webview_freeze,
          om_webview_rect_get, om_webview_rect_set, om_webview_move, om_webview_resize,
          om_webview_free})
        stub();
}

TEST(AppInterfaceWithoutApp, EngineClockNeverGoesBackAndAdvances) {
    // Over 100000 back-to-back calls, each reading must be at least the one before.
    int64_t previous = om_engine_ts();
    const int64_t first = previous;
    for (int i = 0; i < 100000; ++i) {
        const int64_t now = om_engine_ts();
        ASSERT_GE(now, previous);
        previous = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A 10 ms sleep must advance the clock by at least 10000, which fits a count in microseconds.
    EXPECT_GE(om_engine_ts() - first, 10000);
}

} // namespace
