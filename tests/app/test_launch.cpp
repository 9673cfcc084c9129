// om_launch, checked from what the started program reports: a table of
// programs, arguments, environments and working directories, and the
// descriptors the program gets of those the launcher holds.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "om_app.h"

namespace {

using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// What every probe reads from its standard input.
const std::string kInput = "input\nfor the probe";

struct Report {
    bool any = false; // the probe wrote something
    std::vector<std::string> args;
    std::set<std::string> env;
    std::string cwd;
    std::string input;
    std::vector<std::string> openAboveTwo; // "<descriptor> <what it leads to>"
    std::string err;                       // what it wrote to its standard error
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

// Puts pipes on this process's descriptors 0, 1 and 2 until collect(), so
// that a program launched meanwhile reads kInput and reports through its
// standard output and error. Nothing may print in between.
class ProbeStreams {
  public:
    ProbeStreams() {
        int in[2], out[2], err[2];
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
        EXPECT_EQ(write(in[1], kInput.data(), kInput.size()), ssize_t(kInput.size()));
        close(in[1]);
        outFd_ = out[0];
        errFd_ = err[0];
        fflush(nullptr);
        const int ends[3] = {in[0], out[1], err[1]};
        for (int fd = 0; fd < 3; ++fd) {
            saved_[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
            dup2(ends[fd], fd); // dup2 clears close-on-exec
            close(ends[fd]);
        }
    }
    ~ProbeStreams() {
        restore();
        close(outFd_);
        close(errFd_);
    }

    // Gives this process its own streams back, then reads until every
    // writer is gone; the child is detached, so a deadline keeps a lost
    // child from hanging the test.
    Report collect() {
        restore();
        const std::string data = readToEnd(outFd_);
        Report r;
        r.any = !data.empty();
        r.err = readToEnd(errFd_);
        size_t start = 0;
        while (start < data.size()) {
            size_t end = data.find('\0', start);
            std::string rec = data.substr(start, end - start);
            start = end + 1;
            const std::string value = rec.substr(2);
            if (rec.rfind("A:", 0) == 0) r.args.push_back(value);
            if (rec.rfind("E:", 0) == 0) r.env.insert(value);
            if (rec.rfind("C:", 0) == 0) r.cwd = value;
            if (rec.rfind("I:", 0) == 0) r.input = value;
            if (rec.rfind("F:", 0) == 0) r.openAboveTwo.push_back(value);
        }
        return r;
    }

  private:
    void restore() {
        for (int fd = 0; fd < 3; ++fd) {
            if (saved_[fd] < 0) continue;
            dup2(saved_[fd], fd);
            close(saved_[fd]);
            saved_[fd] = -1;
        }
    }

    static std::string readToEnd(int fd) {
        std::string data;
        char buf[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0) {
                ADD_FAILURE() << "no end of the probe's output within 20 s";
                break;
            }
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            data.append(buf, size_t(n));
        }
        return data;
    }

    int outFd_ = -1;
    int errFd_ = -1;
    int saved_[3] = {-1, -1, -1};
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
        heldDirectory = open(base.c_str(), O_RDONLY | O_DIRECTORY);
    }
    ~Dirs() {
        close(heldDirectory);
        std::filesystem::remove_all(base);
    }

    std::string base;      // a fresh temporary directory
    std::string existing;  // base/work, a directory
    std::string plainFile; // base/file, a regular file that is not executable
    std::string probe = LAUNCH_PROBE;
    std::string probeDir;
    std::string startDir; // the test's own working directory
    // Open without close-on-exec for the whole run, as the run script's lock
    // on its program folder is in the program: no launched program may get it.
    int heldDirectory = -1;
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

    ProbeStreams streams;
    const bool started =
        om_launch(program.c_str(), c.argc, argv.empty() ? nullptr : argv.data(), c.envc,
                  envp.empty() ? nullptr : envp.data(), c.cwd ? cwd.c_str() : nullptr);
    Report r = streams.collect();

    ASSERT_EQ(started, c.started);
    ASSERT_EQ(r.any, c.started) << "the probe ran although the launch failed, or the reverse";
    if (!c.started) return;
    ASSERT_GE(d.heldDirectory, 3);
    EXPECT_THAT(r.openAboveTwo, IsEmpty());
    EXPECT_EQ(r.input, kInput);
    EXPECT_EQ(r.err, "probe");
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

    ProbeStreams streams;
    const bool started = om_launch(name.c_str(), 0, nullptr, 1, envp, nullptr);
    Report r = streams.collect();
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
    ProbeStreams streams;
    const bool started = om_launch(GetParam().program, 0, nullptr, 0, nullptr, childDir.c_str());
    Report r = streams.collect();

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

// Where the kernel refuses close_range (before Linux 5.11, or in a sandbox
// that filters it), the launch finds the descriptors another way. A child of
// the test refuses the calls through a seccomp filter and launches from
// there; the filter passes on to the probe, which opens no directory.
struct Refusal {
    const char* name;
    bool directories; // opening a directory is refused too: no /proc/self/fd listing
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

// In the forked child: installs the filter and checks that it works.
bool refuse(bool directories) {
    constexpr unsigned kNumber = offsetof(seccomp_data, nr);
    // The low half of openat's flags.
    constexpr unsigned kFlags = offsetof(seccomp_data, args) + 2 * sizeof(__u64) +
                                (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
    std::vector<sock_filter> code = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kNumber),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
    };
    if (directories) {
        code.insert(code.end(), {
                                    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
                                    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlags),
                                    BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_DIRECTORY, 0, 1),
                                    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
                                });
    }
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
        return false;
    if (close_range(~0U, ~0U, 0) == 0 || errno != ENOSYS) return false;
    if (!directories) return true;
    const int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY);
    if (dir >= 0) close(dir);
    return dir < 0;
}

class LaunchWithoutCloseRange : public ::testing::TestWithParam<Refusal> {};

TEST_P(LaunchWithoutCloseRange, TheProgramStillGetsOnlyItsStandardStreams) {
    const Dirs& d = dirs();
    ASSERT_GE(d.heldDirectory, 3);

    ProbeStreams streams;
    const pid_t child = fork();
    if (child == 0) {
        if (!refuse(GetParam().directories)) _exit(2);
        _exit(om_launch(d.probe.c_str(), 0, nullptr, 0, nullptr, nullptr) ? 0 : 1);
    }
    int status = -1;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    Report r = streams.collect();

    ASSERT_GT(child, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "the calls could not be refused here";
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the launch failed";
    EXPECT_THAT(r.openAboveTwo, IsEmpty());
    EXPECT_EQ(r.input, kInput);
    EXPECT_EQ(r.err, "probe");
}

INSTANTIATE_TEST_SUITE_P(Refused, LaunchWithoutCloseRange,
                         ::testing::Values(Refusal{"ListOfOpenDescriptors", false},
                                           Refusal{"EveryNumberBelowTheLimit", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
