/* The log bridge against Debian's cubeb: the forwarder's formatting, the
 * codes cubeb gives, level 0 with a callback, exit with a callback
 * registered, and callbacks swapped while other threads log. */
#include "cubeb_log.h"
#include "cubeb_log_api.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex lines_mutex;
std::vector<std::string> lines_a, lines_b;

void to_a(const char* line) {
    std::lock_guard<std::mutex> lock(lines_mutex);
    lines_a.emplace_back(line);
}
void to_b(const char* line) {
    std::lock_guard<std::mutex> lock(lines_mutex);
    lines_b.emplace_back(line);
}

class CubebLog : public ::testing::Test {
  protected:
    void SetUp() override {
        lines_a.clear();
        lines_b.clear();
    }
    // Every test leaves cubeb's logging off and the slot empty.
    void TearDown() override { EXPECT_EQ(om_cubeb_set_log_callback(0, nullptr), 0); }
};

TEST_F(CubebLog, ForwarderFormatsWholeLines) {
    // Level 0 stores the callback and switches cubeb's logging off: the
    // forwarder is driven directly, as cubeb would.
    ASSERT_EQ(om_cubeb_set_log_callback(0, to_a), 0);
    const std::string big(5000, 'x');
    om_cubeb_log_forward("%s:%d %s", "stream", 42, "started");
    om_cubeb_log_forward("%s|%d|%s|%d", big.c_str(), -7, big.c_str(), 123456789);
    om_cubeb_log_forward("%s", "");
    om_cubeb_log_forward("plain 100%% line");
    ASSERT_EQ(lines_a.size(), 4u);
    EXPECT_EQ(lines_a[0], "stream:42 started");
    EXPECT_EQ(lines_a[1], big + "|-7|" + big + "|123456789");
    EXPECT_EQ(lines_a[2], "");
    EXPECT_EQ(lines_a[3], "plain 100% line");

    // An empty slot: nothing is called.
    ASSERT_EQ(om_cubeb_set_log_callback(0, nullptr), 0);
    om_cubeb_log_forward("%s", "dropped");
    EXPECT_EQ(lines_a.size(), 4u);
}

TEST_F(CubebLog, CubebCodesAndTheSecondRegistration) {
    EXPECT_EQ(om_cubeb_set_log_callback(1, to_a), 0);
    // cubeb refuses a second registration, yet the slot holds the new
    // callback: the lines cubeb forwards reach it.
    EXPECT_EQ(om_cubeb_set_log_callback(2, to_b), -4);
    om_cubeb_log_forward("after %s", "refusal");
    EXPECT_TRUE(lines_a.empty());
    EXPECT_EQ(lines_b, std::vector<std::string>{"after refusal"});

    // Levels cubeb does not know.
    EXPECT_EQ(om_cubeb_set_log_callback(3, to_a), -2);
    EXPECT_EQ(om_cubeb_set_log_callback(-1, to_a), -2);

    // Off (with a callback: cubeb would abort if handed one at level 0),
    // then on again.
    EXPECT_EQ(om_cubeb_set_log_callback(0, to_a), 0);
    EXPECT_EQ(om_cubeb_set_log_callback(2, to_a), 0);
    om_cubeb_log_forward("%d", 2);
    EXPECT_EQ(lines_a, std::vector<std::string>{"2"});
}

TEST_F(CubebLog, ProcessExitsCleanlyWithACallbackRegistered) {
    for (const char* level : {"1", "2"}) {
        SCOPED_TRACE(level);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl(CUBEB_LOG_PROBE, CUBEB_LOG_PROBE, level, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

/* Threads log while the callback is swapped: each line reaches one of the
 * callbacks whole, none is torn or lost while a callback is set. */
TEST_F(CubebLog, CallbackSwappedWhileThreadsLog) {
    ASSERT_EQ(om_cubeb_set_log_callback(0, to_a), 0);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([t, &go] {
            while (!go.load()) {
            }
            for (int i = 0; i < 300; ++i)
                om_cubeb_log_forward("thread %d line %d", t, i);
        });
    go.store(true);
    for (int i = 0; i < 200; ++i)
        om_cubeb_set_log_callback(0, i % 2 ? to_a : to_b);
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(lines_a.size() + lines_b.size(), 900u);
    for (const auto* lines : {&lines_a, &lines_b})
        for (const std::string& l : *lines)
            EXPECT_EQ(l.rfind("thread ", 0), 0u) << l;
}

} // namespace
