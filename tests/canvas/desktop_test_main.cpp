// GoogleTest main for the desktop-service tests: a QGuiApplication on the
// main thread with a host of its own (no application shell), the tests on a
// worker thread, and the event loop on the main thread until they are done.
// Listing the tests needs no display.
#include "desktop_host.h"
#include "desktop_test_support.h"

#include <QFileSystemWatcher>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <thread>

namespace {
QFileSystemWatcher* watcher = nullptr;
}

QFileSystemWatcher* testWatcher() {
    return watcher;
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    QGuiApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QFileSystemWatcher hostWatcher;
    watcher = &hostWatcher;
    desktop_host_open(DesktopHost{&app, nullptr, &hostWatcher});

    int result = 1;
    std::thread tests([&] {
        result = RUN_ALL_TESTS();
        // A call by name, made and deleted inside Qt: a queued call of a
        // lambda would be an object of ours handed over through Qt's queue,
        // whose locking the thread sanitizer cannot see. (A posted Quit
        // event does not end the loop on the xcb platform.)
        QMetaObject::invokeMethod(&app, "quit", Qt::QueuedConnection);
    });
    app.exec();
    tests.join();
    desktop_host_closing();
    desktop_host_close();
    return result;
}
