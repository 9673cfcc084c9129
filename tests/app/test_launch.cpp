// om_launch, checked from what the started program reports: a table of
// programs, arguments, environments and working directories.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "om_app.h"

namespace {

using ::testing::UnorderedElementsAreArray;

constexpr int kProbeFd = 99; // where launch_probe writes its report

struct Report {
    bool any = false; // the probe wrote something
    std::vector<std::string> args;
    std::set<std::string> env;
    std::string cwd;
};

std::set<std::string> ownEnvironment() {
    std::set<std::string> env;
    for (char** e = environ; *e; ++e)
        env.insert(*e);
    return env;
}

std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? buf : path;
}

// Holds the pipe the probe reports through: its write end sits on fd 99
// (inherited by the child) until the launch call has returned.
class ProbePipe {
  public:
    ProbePipe() {
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        readFd_ = fds[0];
        EXPECT_EQ(dup2(fds[1], kProbeFd), kProbeFd); // dup2 clears close-on-exec
        close(fds[1]);
    }
    ~ProbePipe() {
        close(kProbeFd);
        close(readFd_);
    }

    // Reads until every writer is gone; the child is detached, so a deadline
    // keeps a lost child from hanging the test.
    Report collect() {
        close(kProbeFd);
        std::string data;
        char buf[4096];
        for (;;) {
            pollfd p{readFd_, POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0) {
                ADD_FAILURE() << "no end of the probe's report within 20 s";
                break;
            }
            ssize_t n = read(readFd_, buf, sizeof buf);
            if (n <= 0) break;
            data.append(buf, size_t(n));
        }
        Report r;
        r.any = !data.empty();
        size_t start = 0;
        while (start < data.size()) {
            size_t end = data.find('\0', start);
            std::string rec = data.substr(start, end - start);
            start = end + 1;
            if (rec.rfind("A:", 0) == 0) r.args.push_back(rec.substr(2));
            if (rec.rfind("E:", 0) == 0) r.env.insert(rec.substr(2));
            if (rec.rfind("C:", 0) == 0) r.cwd = rec.substr(2);
        }
        return r;
    }

  private:
    int readFd_ = -1;
};

// Made once per test program, removed when it ends.
struct Dirs {
    Dirs() {
        char tmpl[] = "/tmp/ormix-launch-XXXXXX";
        base = mkdtemp(tmpl);
        existing = base + "/work";
        mkdir(existing.c_str(), 0700);
        plainFile = base + "/file";
        std::ofstream(plainFile) << "#!/bin/sh\necho not executable\n";
        probeDir = probe.substr(0, probe.rfind('/'));
        char cwd[PATH_MAX];
        startDir = getcwd(cwd, sizeof cwd);
    }
    ~Dirs() { std::filesystem::remove_all(base); }

    std::string base;      // a fresh temporary directory
    std::string existing;  // base/work, a directory
    std::string plainFile; // base/file, a regular file that is not executable
    std::string probe = LAUNCH_PROBE;
    std::string probeDir;
    std::string startDir; // the test's own working directory
};

const Dirs& dirs() {
    static const Dirs d;
    return d;
}

enum class Env { Exact, Inherited };

struct Case {
    const char* name;
    std::string (*program)(const Dirs&);
    std::vector<const char*> argv; // what the caller's array holds
    int argc;                      // how many of them om_launch may read
    std::vector<const char*> envp;
    int envc;
    std::string (*cwd)(const Dirs&); // null: pass a null cwd
    bool started;
    std::vector<std::string> wantArgs;
    Env envKind;
    std::vector<std::string> wantEnv; // the exact environment when envKind is Exact
    std::string (*wantCwd)(const Dirs&);
};

std::string probe(const Dirs& d) {
    return d.probe;
}
std::string existing(const Dirs& d) {
    return d.existing;
}
std::string startDir(const Dirs& d) {
    return d.startDir;
}

// One row per case, in the order of the fields above.
// clang-format off
const Case kCases[] = {
    {"ArgumentsReachTheProgramUnchanged", probe,
     {"a b", "$HOME", "'x'; touch /tmp/never", "", nullptr, "*"}, 6, {}, 0, nullptr, true,
     {"a b", "$HOME", "'x'; touch /tmp/never", "", "", "*"}, Env::Inherited, {}, startDir},
    {"ArgcZeroReadsNoArgument", probe, {"unread"}, 0, {}, 0, nullptr, true, {}, Env::Inherited,
     {}, startDir},
    {"OnlyTheFirstArgcArgumentsAreRead", probe, {"one", "two"}, 1, {}, 0, nullptr, true, {"one"},
     Env::Inherited, {}, startDir},
    {"NullArgvReadsNoArgument", probe, {}, 2, {}, 0, nullptr, true, {}, Env::Inherited, {},
     startDir},
    {"NullEnvpGivesAnEmptyEnvironment", probe, {}, 0, {}, 2, nullptr, true, {}, Env::Exact, {},
     startDir},
    {"EnvironmentIsExactlyTheEntriesGiven", probe, {}, 0, {"A=1", "=C:"}, 2, nullptr, true, {},
     Env::Exact, {"A=1"}, startDir},
    {"ValueKeepsEverythingAfterTheFirstEquals", probe, {}, 0, {"A=1=2", "EMPTY="}, 2, nullptr,
     true, {}, Env::Exact, {"A=1=2", "EMPTY="}, startDir},
    {"LaterEntryOfANameReplacesTheEarlier", probe, {}, 0, {"A=1", "B=2", "A=3"}, 3, nullptr, true,
     {}, Env::Exact, {"A=3", "B=2"}, startDir},
    {"AllInvalidEntriesGiveAnEmptyEnvironment", probe, {}, 0, {"=C:", "NOEQUALS", nullptr, "="},
     4, nullptr, true, {}, Env::Exact, {}, startDir},
    {"OnlyTheFirstEnvcEntriesAreRead", probe, {}, 0, {"A=1", "B=2"}, 1, nullptr, true, {},
     Env::Exact, {"A=1"}, startDir},
    {"NegativeEnvcInherits", probe, {}, 0, {}, -1, nullptr, true, {}, Env::Inherited, {},
     startDir},
    {"WorkingDirectoryIsEntered", probe, {}, 0, {}, 0, existing, true, {}, Env::Inherited, {},
     existing},
    {"EmptyWorkingDirectoryKeepsTheCallers", probe, {}, 0, {}, 0,
     [](const Dirs&) { return std::string(); }, true, {}, Env::Inherited, {}, startDir},
    {"MissingWorkingDirectoryFails", probe, {}, 0, {}, 0,
     [](const Dirs& d) { return d.base + "/missing"; }, false, {}, Env::Inherited, {}, nullptr},
    {"FileAsWorkingDirectoryFails", probe, {}, 0, {}, 0,
     [](const Dirs& d) { return d.plainFile; }, false, {}, Env::Inherited, {}, nullptr},
    {"RelativeProgramIsTakenFromTheWorkingDirectory",
     [](const Dirs& d) { return "./" + d.probe.substr(d.probeDir.size() + 1); }, {}, 0, {}, 0,
     [](const Dirs& d) { return d.probeDir; }, true, {}, Env::Inherited, {},
     [](const Dirs& d) { return d.probeDir; }},
    {"MissingProgramFails", [](const Dirs& d) { return d.base + "/no-such-program"; }, {}, 0, {},
     0, nullptr, false, {}, Env::Inherited, {}, nullptr},
    {"NonExecutableFileFails", [](const Dirs& d) { return d.plainFile; }, {}, 0, {}, 0, nullptr,
     false, {}, Env::Inherited, {}, nullptr},
    {"DirectoryAsProgramFails", existing, {}, 0, {}, 0, nullptr, false, {}, Env::Inherited, {},
     nullptr},
    {"EmptyProgramFails", [](const Dirs&) { return std::string(); }, {}, 0, {}, 0, nullptr, false,
     {}, Env::Inherited, {}, nullptr},
    {"UnknownBareNameFails", [](const Dirs&) { return std::string("ormix-no-such-program"); },
     {}, 0, {}, 0, nullptr, false, {}, Env::Inherited, {}, nullptr},
};
// clang-format on

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Launch : public ::testing::TestWithParam<Case> {};

TEST_P(Launch, ChildSeesWhatWasAskedFor) {
    const Case& c = GetParam();
    const Dirs& d = dirs();
    const std::string program = c.program(d);
    const std::string cwd = c.cwd ? c.cwd(d) : std::string();
    std::vector<const char*> argv = c.argv;
    std::vector<const char*> envp = c.envp;

    ProbePipe pipe;
    const bool started =
        om_launch(program.c_str(), c.argc, argv.empty() ? nullptr : argv.data(), c.envc,
                  envp.empty() ? nullptr : envp.data(), c.cwd ? cwd.c_str() : nullptr);
    Report r = pipe.collect();

    ASSERT_EQ(started, c.started);
    ASSERT_EQ(r.any, c.started) << "the probe ran although the launch failed, or the reverse";
    if (!c.started) return;
    EXPECT_EQ(r.args, c.wantArgs);
    if (c.envKind == Env::Exact)
        EXPECT_THAT(r.env, UnorderedElementsAreArray(c.wantEnv));
    else
        EXPECT_EQ(r.env, ownEnvironment());
    EXPECT_EQ(realPath(r.cwd), realPath(c.wantCwd(d)));
}

INSTANTIATE_TEST_SUITE_P(Table, Launch, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A bare name is looked up in the launcher's PATH, not the child's: the
// child's environment here has no PATH at all.
TEST(LaunchByName, BareNameIsFoundInTheCallersPath) {
    const Dirs& d = dirs();
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", ("/nonexistent:" + d.probeDir).c_str(), 1);
    const std::string name = d.probe.substr(d.probeDir.size() + 1);
    const char* envp[] = {"ONLY=1"};

    ProbePipe pipe;
    const bool started = om_launch(name.c_str(), 0, nullptr, 1, envp, nullptr);
    Report r = pipe.collect();
    setenv("PATH", oldPath.c_str(), 1);

    ASSERT_TRUE(started);
    EXPECT_THAT(r.env, UnorderedElementsAreArray({"ONLY=1"}));
}

// A bare name found through a relative PATH entry is the file of the
// launcher's working directory, and that file runs even when the child
// starts in a directory holding another program of the same name. A
// relative path with "/" is still the child's to resolve.
struct PathCase {
    const char* name;
    const char* path;    // the launcher's PATH
    const char* program; // as om_launch is given it
    bool launchersFile;  // true: the launcher's directory's file runs
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class LaunchRelative : public ::testing::TestWithParam<PathCase> {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        const Dirs& d = dirs();
        launcherDir = d.base + "/launcher";
        childDir = d.base + "/child";
        // The launcher's "tool" is the probe; the child directory's "tool"
        // is another program that reports the argument "other".
        const std::string other = d.base + "/other";
        if (!fs::exists(other)) {
            std::ofstream(other) << "#!/bin/sh\nexec '" << d.probe << "' other\n";
            fs::permissions(other, fs::perms::owner_all);
        }
        for (const std::string& dir : {launcherDir, childDir})
            fs::create_directories(dir + "/bin");
        for (const char* tool : {"/tool", "/bin/tool"}) {
            if (!fs::is_symlink(launcherDir + tool))
                fs::create_symlink(d.probe, launcherDir + tool);
            if (!fs::is_symlink(childDir + tool)) fs::create_symlink(other, childDir + tool);
        }
        ASSERT_EQ(chdir(launcherDir.c_str()), 0);
        oldPath = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", GetParam().path, 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        EXPECT_EQ(chdir(dirs().startDir.c_str()), 0);
    }

    std::string launcherDir, childDir, oldPath;
};

TEST_P(LaunchRelative, RunsTheFileThatWasFound) {
    ProbePipe pipe;
    const bool started = om_launch(GetParam().program, 0, nullptr, 0, nullptr, childDir.c_str());
    Report r = pipe.collect();

    ASSERT_TRUE(started);
    EXPECT_EQ(r.args, GetParam().launchersFile ? std::vector<std::string>{}
                                               : std::vector<std::string>{"other"});
    EXPECT_EQ(realPath(r.cwd), realPath(childDir));
}

INSTANTIATE_TEST_SUITE_P(
    Path, LaunchRelative,
    ::testing::Values(PathCase{"DotEntry", ".:/usr/bin:/bin", "tool", true},
                      PathCase{"RelativeEntry", "bin:/usr/bin:/bin", "tool", true},
                      PathCase{"DotSlashProgram", ".:/usr/bin:/bin", "./tool", false},
                      PathCase{"RelativeProgramWithSlash", "bin:/usr/bin:/bin", "bin/tool", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
