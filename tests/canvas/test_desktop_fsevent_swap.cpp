// Swapping the file-notice callback while notices flow: once
// om_fsevent_set_callback returns, the previous callback is never called
// again, so a script may release it at once. A writer thread changes a
// watched file continuously while the callback is swapped, at least 1,000
// times and until notices have come meanwhile (a loaded machine can swap a
// thousand times between two notices); each previous callback is poisoned
// as soon as its swap returns.
#include "om_fsevent.h"

#include "desktop_test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <utility>

namespace {

// Callbacks are plain function pointers: a ring of them, each with its own
// poison flag. A callback is unpoisoned just before it is set, long after
// its previous turn (the ring is 16 long).
constexpr int kRing = 16;
constexpr int kSwaps = 1000;
constexpr int kNoticesWhileSwapping = 20;
std::atomic<bool> poisoned[kRing];
std::atomic<int> lateCalls{0};
std::atomic<int> calls{0};

template <int I> void ringCallback(const char*) {
    if (poisoned[I]) ++lateCalls;
    ++calls;
}

template <int... I> constexpr auto ringOf(std::integer_sequence<int, I...>) {
    return std::array<om_fsevent_cb, sizeof...(I)>{ringCallback<I>...};
}
constexpr auto ring = ringOf(std::make_integer_sequence<int, kRing>());

TEST(FseventSwap, APreviousCallbackIsNeverCalledOnceTheSwapReturns) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("busy.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    for (auto& p : poisoned)
        p = true;
    poisoned[0] = false;
    om_fsevent_add_path(path.toUtf8().constData());
    om_fsevent_set_callback(ring[0]);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) {
            file.write("x");
            file.flush();
            std::this_thread::yield();
        }
    });
    ASSERT_TRUE(eventually([] { return calls > 0; }));
    const int before = calls;
    QElapsedTimer timer;
    timer.start();
    // The time is a guard against a hang, not a measurement.
    for (int i = 1; i <= kSwaps || calls - before < kNoticesWhileSwapping; ++i) {
        if (timer.elapsed() > 60000) break;
        const int next = i % kRing, previous = (i - 1) % kRing;
        poisoned[next] = false;
        om_fsevent_set_callback(ring[size_t(next)]);
        poisoned[previous] = true;
    }
    const int during = calls - before;
    stop = true;
    writer.join();
    om_fsevent_set_callback(nullptr);
    om_fsevent_set_paths(nullptr, 0);

    EXPECT_EQ(lateCalls, 0);
    EXPECT_GE(during, kNoticesWhileSwapping) << "notices flowed while the callback was swapped";
}

} // namespace
