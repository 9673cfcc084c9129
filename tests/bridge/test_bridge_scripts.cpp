// The bridge's entry points against a real interpreter, started once for
// this program the way the PYTHON step starts it, under the C locale.

#include "bridge_resources.h"
#include "python_eval.h"

#include "ormix_api.h"
#include "python_start.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Stands for the application's SIGINT handler while the interpreter starts.
void applicationSigint(int) {}

// Starts the interpreter on a thread of its own, kept until the program
// ends, as the start-up pool keeps the thread that ran the PYTHON step.
class Interpreter : public ::testing::Environment {
  public:
    static std::string resources() { return resources_->path(); }

    void SetUp() override {
        // UTF-8 mode must not depend on the environment: the C locale, and a
        // PYTHONUTF8=0 that keeps the interpreter from choosing UTF-8 mode by
        // itself in that locale.
        setenv("LC_ALL", "C", 1);
        setenv("PYTHONUTF8", "0", 1);
        resources_ = std::make_unique<ResourcesDir>(Home::Linked, "ok", "");
        struct sigaction handler = {};
        handler.sa_handler = applicationSigint;
        sigaction(SIGINT, &handler, nullptr);
        thread_ = std::thread([this] {
            char prog[] = "test_bridge_scripts";
            char* argv[] = {prog, nullptr};
            QString error;
            const bool ok =
                python_step_python(QString::fromStdString(resources()), 1, argv, &error);
            std::unique_lock<std::mutex> lock(mutex_);
            started_ = ok ? 1 : -1;
            changed_.notify_all();
            changed_.wait(lock, [this] { return stopping_; });
        });
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return started_ != 0; });
        ASSERT_EQ(started_, 1) << "the interpreter did not start";
        ASSERT_EQ(py_exec("import signal, sys"), "None");
    }

    void TearDown() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        thread_.join();
        resources_.reset();
    }

  private:
    static inline std::unique_ptr<ResourcesDir> resources_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;       // 1 started, -1 failed; guarded by mutex_
    bool stopping_ = false; // guarded by mutex_
};

const auto* const interpreter = ::testing::AddGlobalTestEnvironment(new Interpreter);

// ompy_setup with its arguments given as strings; 1 or 0 as it returned.
int setup(std::vector<std::string> args, std::string executable, std::string resources,
          std::string extra) {
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return ompy_setup(int(args.size()), argv.data(), executable.data(), resources.data(),
                      extra.data());
}

struct RunResult {
    int result;
    std::optional<std::string> error; // a copy of the bridge's text, if it gave one
};

RunResult run_script(std::string name, std::string path) {
    char* error = nullptr;
    const int result = ompy_run_script(name.data(), path.data(), &error);
    if (error == nullptr) return {result, std::nullopt};
    return {result, std::string(error)};
}

TEST(BridgeInterpreter, StartsAsTheStepAsks) {
    const std::string site = Interpreter::resources() + "/python/lib/python" +
                             std::to_string(PY_MAJOR_VERSION) + std::to_string(PY_MINOR_VERSION) +
                             ".zip/site-packages";
    const struct {
        const char* expr;
        std::string value;
    } cases[] = {
        {"sys.flags.utf8_mode", "1"},
        {"sys.getfilesystemencoding()", "utf-8"},
        {"sys.path[-1]", site},
        {"sys.dont_write_bytecode", "True"},
        {"'ormix_init' in sys.modules", "True"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(py_eval(c.expr), c.value) << c.expr;
}

// Ctrl+C is the application's: it ends the event loop in order, so the exit
// functions run. Starting the interpreter and the bridge leaves its handler.
TEST(BridgeInterpreter, LeavesTheApplicationsSigintHandler) {
    struct sigaction now = {};
    ASSERT_EQ(sigaction(SIGINT, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, &applicationSigint);
}

TEST(BridgeSetup, SetsArgvAndPaths) {
    const struct {
        const char* label;
        std::vector<std::string> args;
        const char* argv; // str(sys.argv) afterwards
        const char *resources, *resourcesSeen;
    } cases[] = {
        {"psn arguments dropped, -t kept",
         {"prog", "-psn_0_1234", "-t"},
         "['prog', '-t']",
         "/opt/ormix",
         "/opt/ormix"},
        {"only the exact prefix counts",
         {"prog", "-psn", "x-psn_1", "-psn_"},
         "['prog', '-psn', 'x-psn_1']",
         "./a//b/../c",
         "a/c"},
        {"no arguments", {}, "[]", "/opt/./ormix/bin/..//", "/opt/ormix"},
        {"UTF-8 decoded",
         {"prog", "\xc3\xa9t\xc3\xa9"},
         "['prog', '\xc3\xa9t\xc3\xa9']",
         "r\xc3\xa9s",
         "r\xc3\xa9s"},
        // As Python's own command line has them: os.fsencode gives the
        // bytes back.
        {"bytes that are not UTF-8 surrogate escaped",
         {"prog", "caf\xe9", "\xff\xc3"},
         "['prog', 'caf\\udce9', '\\udcff\\udcc3']",
         "/x",
         "/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The extra value is base64, so it may hold "/": it is not a path.
        ASSERT_EQ(setup(c.args, "/opt//ormix/python/bin/../bin/python3", c.resources,
                        "ab//cd/../ef+AAAAAAAAAAA="),
                  1);
        EXPECT_EQ(py_eval("sys.argv"), c.argv);
        EXPECT_EQ(py_eval("sys._resources"), c.resourcesSeen);
        EXPECT_EQ(py_eval("sys.executable"), "/opt/ormix/python/bin/python3");
        EXPECT_EQ(py_eval("sys._extra"), "ab//cd/../ef+AAAAAAAAAAA=");
    }
}

TEST(BridgeSetup, RejectsTextThatIsNotUtf8) {
    const struct {
        const char* label;
        std::vector<std::string> args;
        const char *executable, *resources, *extra;
    } cases[] = {
        {"executable", {"prog"}, "/x/\xfe", "/x", "e"},
        {"resources", {"prog"}, "/x/python3", "/\xc3", "e"},
        {"extra", {"prog"}, "/x/python3", "/x", "\x80"},
    };
    ASSERT_EQ(setup({"before"}, "/before/python3", "/before", "before"), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(setup(c.args, c.executable, c.resources, c.extra), 0);
        // Nothing changes unless everything decodes.
        EXPECT_EQ(py_eval("(sys.argv, sys.executable, sys._resources, sys._extra)"),
                  "(['before'], '/before/python3', '/before', 'before')");
    }
}

TEST(BridgeSetup, NullArgumentIsAnErrorNotACrash) {
    char prog[] = "prog", exe[] = "/x/python3", res[] = "/x", extra[] = "e";
    char* argv[] = {prog, nullptr};
    EXPECT_EQ(ompy_setup(2, argv, exe, res, extra), 0);
    EXPECT_EQ(ompy_setup(1, nullptr, exe, res, extra), 0);
    EXPECT_EQ(ompy_setup(1, argv, nullptr, res, extra), 0);
}

TEST(BridgeRunScript, Outcomes) {
    const std::string dir = BRIDGE_FIXTURE_DIR;
    const struct {
        const char* label;
        std::string name, path;
        int result;
        std::vector<const char*> errorHas; // empty: the error pointer stays null
    } cases[] = {
        {"runs", "fixture_ok", dir + "/ok.pyc", 1, {}},
        {"raises",
         "fixture_raises",
         dir + "/raises.pyc",
         0,
         {"Traceback (most recent call last):", "raises.py", "ValueError: boom\n"}},
        {"sys.exit", "fixture_exits", dir + "/exits.pyc", 0, {"exits.py", "SystemExit: 3\n"}},
        {"missing file",
         "fixture_missing",
         dir + "/nowhere.pyc",
         0,
         {"FileNotFoundError", "nowhere.pyc"}},
        // No loader for the suffix, so no module: 0 without a text.
        {"unknown suffix", "fixture_text", dir + "/ok.txt", 0, {}},
        {"name not UTF-8", "fixture_\xff", dir + "/ok.pyc", 0, {}},
        {"path not UTF-8", "fixture_badpath", dir + "/\xff.pyc", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const RunResult run = run_script(c.name, c.path);
        EXPECT_EQ(run.result, c.result);
        if (c.errorHas.empty()) {
            EXPECT_FALSE(run.error) << *run.error;
        } else {
            ASSERT_TRUE(run.error);
            for (const char* part : c.errorHas)
                EXPECT_NE(run.error->find(part), std::string::npos) << part << " not in:\n"
                                                                    << *run.error;
        }
        // Only a module that ran to its end is registered.
        if (std::strchr(c.name.c_str(), '\xff') == nullptr) {
            EXPECT_EQ(py_eval("'" + c.name + "' in sys.modules"), c.result ? "True" : "False");
        }
    }
}

TEST(BridgeRunScript, ModuleIsImportableAfterwardsWithoutRunningAgain) {
    ASSERT_EQ(run_script("fixture_once", std::string(BRIDGE_FIXTURE_DIR) + "/ok.pyc").result, 1);
    EXPECT_EQ(py_eval("sys.modules['fixture_once'].registered_while_running"), "False");
    ASSERT_EQ(py_exec("import fixture_once"), "None");
    EXPECT_EQ(py_eval("sys._fixture_runs['fixture_once']"), "1");
}

TEST(BridgeRunScript, ErrorTextOutlivesLaterCalls) {
    const std::string dir = BRIDGE_FIXTURE_DIR;
    std::string name = "fixture_first", path = dir + "/raises.pyc";
    char* first = nullptr;
    ASSERT_EQ(ompy_run_script(name.data(), path.data(), &first), 0);
    ASSERT_NE(first, nullptr);
    const std::string copy = first;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(run_script("fixture_later", dir + "/exits.pyc").error);
        EXPECT_EQ(py_exec("import gc; gc.collect()"), "None");
    }
    EXPECT_EQ(first, copy);
}

TEST(BridgeCrashReport, TextIsKeptByTheBridge) {
    ASSERT_EQ(py_exec("sys.path.insert(0, '" BRIDGE_SOURCE_FIXTURE_DIR "')"), "None");
    char *first = nullptr, *second = nullptr;
    ompy_crashreport(&first);
    ompy_crashreport(&second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first, "thread dump 1");
    EXPECT_STREQ(second, "thread dump 2");
}

TEST(BridgeAtexit, ExitFunctionsRunOnceFromRacingThreads) {
    ASSERT_EQ(py_exec("import atexit\n"
                      "sys._exit_calls = []\n"
                      "atexit.register(sys._exit_calls.append, 'first')\n"),
              "None");
    std::atomic<int> ready{0};
    auto racer = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        ormix_atexit();
    };
    std::thread a(racer), b(racer);
    a.join();
    b.join();
    EXPECT_EQ(py_eval("sys._exit_calls"), "['first']");

    // Later registrations never run through ormix_atexit again.
    ASSERT_EQ(py_exec("atexit.register(sys._exit_calls.append, 'second')"), "None");
    ormix_atexit();
    EXPECT_EQ(py_eval("sys._exit_calls"), "['first']");
}

} // namespace
