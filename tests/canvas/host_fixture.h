// What the canvas tests share: a host registered on the test program's own
// application object (no tray, interpreter or agreement), and a way to run a
// test body on a worker thread while this thread, the GUI thread, runs the
// event loop, as the scripts' threads do in the application.
#pragma once

#include "desktop_host.h"

#include <QCoreApplication>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

struct FakeHost {
    FakeHost() { desktop_host_open(DesktopHost{&context, nullptr, &watcher}); }
    ~FakeHost() { close(); }
    void close() {
        desktop_host_closing();
        desktop_host_close();
    }

    QObject context;
    QFileSystemWatcher watcher;
};

// Runs `body` on a new thread while this thread runs the event loop; returns
// once the body has finished and the loop has ended.
// The loop watches a flag instead of being told through Qt's queue, so the
// thread sanitizer sees the hand-over.
// A thread that the body starts and that may be inside a blocking call must
// be joined inside the body (while the loop still turns), or on the GUI
// thread only after desktop_host_closing(): joined on the GUI thread before
// that, it waits for a loop that no longer turns, and the test hangs.
inline void runOnWorker(const std::function<void()>& body) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        body();
        done = true;
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done) QCoreApplication::exit(0);
    });
    poll.start(1);
    QCoreApplication::exec();
    worker.join();
}
