// The GUI-thread dispatch: the three kinds from the GUI thread and from
// other threads, their common order, the failure values without a host, and
// callers waiting while the host closes.
#include "gui_dispatch.h"
#include "host_fixture.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace {

bool onGui() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The order in which bodies ran, and whether any ran off the GUI thread.
struct Trace {
    GuiBody record(int v) {
        return [this, v](const DesktopHost&) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!onGui()) offGui = true;
            seen.push_back(v);
        };
    }
    std::vector<int> get() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    std::mutex mutex;
    std::vector<int> seen; // guarded by mutex
    bool offGui = false;   // guarded by mutex
};

// Spins this (GUI) thread, without running its loop, until `n` requests
// wait; false after 10 s, so that a fault fails the test instead of hanging
// it (the test goes on to close the host, which releases the waiter).
[[nodiscard]] bool waitForPending(size_t n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gui_queue_pending() < n) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(GuiDispatch, WithoutAHostNothingRunsAndEveryKindFails) {
    Trace trace;
    for (GuiPost kind : {GuiPost::Blocking, GuiPost::Queued, GuiPost::Automatic})
        EXPECT_FALSE(gui_dispatch(kind, trace.record(1)));
    EXPECT_FALSE(gui_dispatch_call<int>([](const DesktopHost&) { return 1; }).has_value());
    std::thread worker([&] { EXPECT_FALSE(gui_dispatch(GuiPost::Blocking, trace.record(2))); });
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(trace.get().empty());
}

TEST(GuiDispatch, FromAWorkerEveryKindRunsOnTheGuiThreadInPostingOrder) {
    FakeHost host;
    Trace trace;
    runOnWorker([&] {
        EXPECT_TRUE(gui_dispatch(GuiPost::Queued, trace.record(1)));
        EXPECT_TRUE(gui_dispatch(GuiPost::Automatic, trace.record(2)));
        EXPECT_TRUE(gui_dispatch(GuiPost::Queued, trace.record(3)));
        const std::optional<std::string> answer =
            gui_dispatch_call<std::string>([&](const DesktopHost& h) {
                trace.record(4)(h);
                return std::string(h.watcher == &host.watcher ? "host" : "other");
            });
        EXPECT_EQ(answer, std::optional<std::string>("host"));
        EXPECT_EQ(trace.get(), (std::vector<int>{1, 2, 3, 4}));
    });
    EXPECT_FALSE(trace.offGui);
}

// On the GUI thread a blocking call runs inside the call instead of waiting
// for a loop that cannot turn; automatic runs inside it; queued runs later.
TEST(GuiDispatch, OnTheGuiThreadBlockingAndAutomaticRunAtOnceQueuedLater) {
    FakeHost host;
    Trace trace;
    EXPECT_TRUE(gui_dispatch(GuiPost::Queued, trace.record(1)));
    EXPECT_TRUE(gui_dispatch(GuiPost::Automatic, trace.record(2)));
    EXPECT_EQ(gui_dispatch_call<int>([](const DesktopHost&) { return 7; }), 7);
    EXPECT_EQ(trace.get(), (std::vector<int>{2}));
    QCoreApplication::processEvents();
    EXPECT_EQ(trace.get(), (std::vector<int>{2, 1}));
}

TEST(GuiDispatch, ABodyThatThrowsCountsAsNotRunForABlockingCaller) {
    FakeHost host;
    runOnWorker([] {
        EXPECT_FALSE(gui_dispatch_call<int>([](const DesktopHost&) -> int {
                         throw std::runtime_error("no");
                     }).has_value());
        EXPECT_TRUE(gui_dispatch(GuiPost::Automatic,
                                 [](const DesktopHost&) { throw std::runtime_error("no"); }));
    });
}

// The loop has ended (the host is closing) while a worker waits: its request
// runs there and then. Every later call fails at once and runs nothing, on
// every thread: on the GUI thread too (where the scripts' exit functions run),
// since nothing would draw or deliver a notice any more.
TEST(GuiDispatch, ClosingRunsTheWaitingCallsAndRefusesNewOnes) {
    FakeHost host;
    Trace trace;
    std::optional<int> waited;
    std::thread waiter([&] {
        waited = gui_dispatch_call<int>([&](const DesktopHost& h) {
            trace.record(1)(h);
            return 5;
        });
    });
    EXPECT_TRUE(waitForPending(1));
    desktop_host_closing();
    waiter.join();
    EXPECT_EQ(waited, 5);

    const auto refused = [&](int from) {
        for (GuiPost kind : {GuiPost::Blocking, GuiPost::Queued, GuiPost::Automatic})
            EXPECT_FALSE(gui_dispatch(kind, trace.record(from + int(kind))));
    };
    std::thread late([&] { refused(10); });
    late.join();
    refused(20);
    host.close();
    EXPECT_EQ(trace.get(), (std::vector<int>{1}));
    EXPECT_FALSE(trace.offGui);
}

// Closing without the loop's end first: the waiting caller is not left
// behind, and the close does not wait for it (it holds nothing while it waits).
TEST(GuiDispatch, CloseReleasesAWaiterAndThenEverythingFails) {
    FakeHost host;
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        EXPECT_TRUE(gui_dispatch(GuiPost::Blocking, [](const DesktopHost&) {}));
        returned = true;
    });
    EXPECT_TRUE(waitForPending(1));
    host.close();
    waiter.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(gui_dispatch(GuiPost::Automatic, [](const DesktopHost&) {}));
}

// Many threads posting every kind while the host closes under them: each
// blocking call either ran or failed, none hangs, nothing runs after the close.
TEST(GuiDispatch, CallersRacingTheCloseNeitherHangNorRunLate) {
    auto host = std::make_unique<FakeHost>();
    std::atomic<bool> closed{false};
    std::atomic<int> lateRuns{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            const GuiBody body = [&](const DesktopHost&) {
                if (closed) ++lateRuns;
            };
            while (!stop) {
                gui_dispatch(GuiPost::Blocking, body);
                gui_dispatch(GuiPost::Queued, body);
                gui_dispatch(GuiPost::Automatic, body);
            }
        });
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    host->close();
    closed = true;
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    stop = true;
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(lateRuns, 0);
    EXPECT_EQ(gui_queue_pending(), 0u);
}

} // namespace
