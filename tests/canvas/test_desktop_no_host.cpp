// The desktop services without an application to reach: before a host is
// registered, and once it is closing, every call returns its failure value
// at once (a call that waited here would wait for an event loop that never
// runs).
#include "om_clipboard.h"
#include "om_fsevent.h"
#include "om_screen.h"

#include "desktop_host.h"

#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

int screenNotices = 0;
void screenCallback(const char*, om_screen_info**) {
    ++screenNotices;
}
int fsNotices = 0;
void fsCallback(const char*) {
    ++fsNotices;
}

// The calls that wait for the GUI thread: they give up at once. `serial` is
// what the counter stands at.
void expectBlockingCallsFail(int64_t serial) {
    char* text = om_clipboard_get_text();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    std::free(text);
    EXPECT_EQ(om_clipboard_get_image(), nullptr);
    EXPECT_EQ(om_clipboard_serial(), serial);
    om_clipboard_set_text(0, "lost");
    om_clipboard_clear(0);
    om_clipboard_set_image(0, nullptr);
    om_screen_set_cb(screenCallback);
    EXPECT_EQ(screenNotices, 0);
}

// The file-notice calls: they change nothing.
void callFsevents() {
    om_fsevent_set_callback(fsCallback);
    om_fsevent_add_path("/tmp");
    om_fsevent_remove_path("/tmp");
    const char* paths[] = {"/tmp"};
    om_fsevent_set_paths(paths, 1);
}

// Every call, with no host to reach.
void expectFailureValues(int64_t serial) {
    expectBlockingCallsFail(serial);
    const float corners[4] = {0, 0, 10, 10};
    EXPECT_EQ(screen_capture(0, corners, false), nullptr);
    callFsevents();
}

} // namespace

TEST(NoHost, EveryCallReturnsItsFailureValue) {
    expectFailureValues(0);
    // Also while an application with a screen exists, unregistered.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    expectFailureValues(0);
}

// Once the loop has ended, every call gives up at once: from other threads,
// and on the GUI thread itself, where the scripts' exit functions run.
TEST(ClosingHost, EveryCallFailsAtOnceOnEveryThread) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    QFileSystemWatcher watcher;
    desktop_host_open(DesktopHost{&app, nullptr, &watcher});
    // The counter starts while the application runs.
    EXPECT_EQ(om_clipboard_serial(), 1);
    desktop_host_closing();
    std::thread caller([] {
        expectBlockingCallsFail(1);
        callFsevents();
    });
    caller.join();
    expectBlockingCallsFail(1);
    callFsevents();
    desktop_host_close();
    expectFailureValues(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(fsNotices, 0);
    EXPECT_TRUE(watcher.files().isEmpty() && watcher.directories().isEmpty());
}
