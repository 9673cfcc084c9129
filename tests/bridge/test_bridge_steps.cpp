// The PYTHON and APP_READY step bodies and the "-t" rule, each scenario in
// a fresh process (bridge_step_runner): a start-up that failed cannot be
// retried in the same process, and must not take the process down.

#include "bridge_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// Runs the step runner as a child process in a controlled environment, collects its standard
// output as lines along with its exit status, and checks each scenario's lines against whole-line
// regular expressions. Each table case builds a ResourcesDir from its home kind and fixture names,
// passes that path to run_steps, and replaces "{res}" in the expected patterns with the escaped
// path before matching. A separate test puts a fake virtual environment first on PATH and checks
// that the reported prefix is still the bundled one.
extern char** environ;

namespace {

struct Outcome {
    int status = -1; // exit status, or -1 when it did not exit normally
    std::vector<std::string> lines;
};

// Runs the helper with args under LC_ALL=C and the given resources, in this
// program's environment with pathPrefix (when given) put in front of PATH.
Outcome run_steps(const std::string& resources, const std::vector<std::string>& args,
                  const std::string& pathPrefix = "") {
    // The two fixed variables come first, and inherited copies of them are skipped below, so the
    // child sees exactly one value of each.
    std::vector<std::string> env = {"LC_ALL=C", "ORMIX_TEST_RESOURCES=" + resources};
    for (char** e = environ; *e; ++e) {
        std::string var = *e;
        if (var.rfind("LC_ALL=", 0) == 0 || var.rfind("ORMIX_TEST_RESOURCES=", 0) == 0) continue;
        // For example, PATH=/usr/bin with the prefix /r/venv/bin becomes
        // PATH=/r/venv/bin:/usr/bin, and substr(5) drops "PATH=". When the environment has no
        // PATH, none is added.
        if (!pathPrefix.empty() && var.rfind("PATH=", 0) == 0)
            var = "PATH=" + pathPrefix + ":" + var.substr(5);
        env.push_back(var);
    }
    std::vector<std::string> argvStrings = {BRIDGE_STEP_RUNNER};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    // These hold pointers into the argvStrings and env buffers, so those vectors must not change
    // before execve.
    std::vector<char*> argv, envp;
    for (std::string& s : argvStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    int fds[2];
    // A failed pipe gives a default Outcome: status -1 and no lines.
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // Only standard output goes into the pipe, so the child's standard error never appears in
        // lines.
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execve(argv[0], argv.data(), envp.data());
        // When execve fails, the child exits with 127, and the test sees that as the status.
        _exit(127);
    }
    // The parent closes its write end so that read reaches end of file once the child's copy
    // closes.
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    close(fds[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);

    Outcome outcome;
    // A child ended by a signal reports -1.
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    std::istringstream stream(out);
    // getline drops each '\n', so a trailing newline adds no empty line.
    for (std::string line; std::getline(stream, line);)
        outcome.lines.push_back(line);
    return outcome;
}

// "$&" in the replacement is the whole match, so each special character gets a backslash in front
// of it. For example, "/tmp/a.b" becomes "/tmp/a\.b", and the dots in a path then match only dots.
std::string regex_escape(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

const char kSetupFailed[] = "Failed to set up Python environment:";
const char kLoaderFailed[] = "Failed to start Python script loader.";

struct StepCase {
    const char* label;
    Home home;
    const char *init, *loader; // fixture names; "" leaves the file out
    std::vector<std::string> args;
    int status; // 1: the "-t" rule ended the loop; 7: the loop ran on
    // Every output line, in order, as regular expressions; "{res}" stands
    // for the resources directory.
    std::vector<std::string> lines;
};

// The start of a debug line that quotes the failure message; some cases add a quoted detail
// pattern after it.
const std::string setupFailedDebug = std::string("debug: \"") + kSetupFailed + "\"";
const std::string loaderFailedDebug = std::string("debug: \"") + kLoaderFailed + "\"";

// Reading the table, each bare "-t" argument adds one more bare debug line after the failure: "-t
// x -t" expects two of them, while "-tx", "--t" and "t" add none and the status stays 7. A "\\\\n"
// in the source is the regex \\n, which matches a literal backslash followed by n inside the
// quoted traceback.
const StepCase stepCases[] = {
    {"scripts run",
     Home::Linked,
     "init_probe",
     "ok",
     {"-psn_0_42", "a"},
     7,
     {"init: utf8_mode=1 fs=utf-8 site={res}/python/lib/python3[0-9]+\\.zip/site-packages "
      "argv=\\['a'\\] "
      "executable={res}/python/bin/python3 resources={res} extra_bytes=16",
      "PYTHON ok", "APP_READY ok"}},
    {"missing home with -t: failed step, loop ends, process lives",
     Home::Missing,
     "init_probe",
     "ok",
     {"-t"},
     1,
     {setupFailedDebug + " \".+\"", std::string("PYTHON failed: ") + kSetupFailed,
      setupFailedDebug}},
    {"broken home without -t: failed step, loop runs on",
     Home::Broken,
     "init_probe",
     "ok",
     {},
     7,
     {setupFailedDebug + " \".+\"", std::string("PYTHON failed: ") + kSetupFailed}},
    {"missing init.pyc, two -t: two lines, two requests",
     Home::Linked,
     "",
     "ok",
     {"-t", "x", "-t"},
     1,
     {setupFailedDebug + " \"Traceback .*FileNotFoundError.*init\\.pyc.*\"",
      std::string("PYTHON failed: ") + kSetupFailed, setupFailedDebug, setupFailedDebug}},
    {"init raises, -tx does not count",
     Home::Linked,
     "raises",
     "ok",
     {"-tx", "--t", "t"},
     7,
     {setupFailedDebug + " \"Traceback .*ValueError: boom\\\\n\"",
      std::string("PYTHON failed: ") + kSetupFailed}},
    {"argument not UTF-8: the scripts get it surrogate escaped",
     Home::Linked,
     "init_probe",
     "ok",
     {"caf\xe9"},
     7,
     {"init: utf8_mode=1 .* argv=\\['caf\\\\udce9'\\] .*", "PYTHON ok", "APP_READY ok"}},
    {"loader raises with -t",
     Home::Linked,
     "ok",
     "raises",
     {"-t"},
     1,
     {"PYTHON ok", loaderFailedDebug + " \"Traceback .*ValueError: boom\\\\n\"",
      std::string("APP_READY failed: ") + kLoaderFailed, loaderFailedDebug}},
};

// Lets GoogleTest print the case's label instead of a byte dump of the struct.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.label;
}

class StepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepTest, Outcome) {
    const StepCase& c = GetParam();
    ResourcesDir resources(c.home, c.init, c.loader);
    const Outcome outcome = run_steps(resources.path(), c.args);

    std::ostringstream all;
    for (const std::string& line : outcome.lines)
        all << "  " << line << "\n";
    // Attaches the child's full output to every failure reported below.
    SCOPED_TRACE("output:\n" + all.str());
    EXPECT_EQ(outcome.status, c.status);
    // ASSERT stops the test before the loop indexes outcome.lines by the expected count.
    ASSERT_EQ(outcome.lines.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
        std::string pattern = c.lines[i];
        // Escaping turns "{" into "\{", so the inserted path cannot bring back "{res}", and the
        // loop ends.
        for (size_t at; (at = pattern.find("{res}")) != std::string::npos;)
            pattern.replace(at, 5, regex_escape(resources.path()));
        // regex_match requires the pattern to cover the whole line, not only part of it.
        EXPECT_TRUE(std::regex_match(outcome.lines[i], std::regex(pattern)))
            << "line " << i << ": " << outcome.lines[i] << "\nexpected: " << pattern;
    }
}

// Each non-alphanumeric character becomes '_', so "scripts run" becomes "scripts_run". Labels must
// stay distinct once mapped this way.
INSTANTIATE_TEST_SUITE_P(Bridge, StepTest, ::testing::ValuesIn(stepCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.label; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// A developer's shell often has a virtual environment's python3 first on
// PATH; the embedded interpreter must neither adopt its prefix nor import
// its packages.
TEST(StepPython, IgnoresAVirtualEnvironmentOnPath) {
    namespace fs = std::filesystem;
    ResourcesDir resources(Home::Linked, "init_paths", "ok");
    const fs::path venv = fs::path(resources.path()) / "venv";
    fs::create_directories(venv / "bin");
    fs::create_directories(venv / "lib" / "python3.11" / "site-packages");
    // A stub interpreter plus the pyvenv.cfg below give venv the layout Python uses to detect a
    // virtual environment beside its executable.
    std::ofstream(venv / "bin" / "python3") << "#!/bin/sh\n";
    // owner_all includes the execute bit, so the stub can be found as a runnable python3 on PATH.
    fs::permissions(venv / "bin" / "python3", fs::perms::owner_all);
    std::ofstream(venv / "pyvenv.cfg") << "home = /usr/bin\ninclude-system-site-packages = true\n";

    const Outcome outcome = run_steps(resources.path(), {}, (venv / "bin").string());
    EXPECT_EQ(outcome.status, 7);
    EXPECT_NE(std::find(outcome.lines.begin(), outcome.lines.end(), "PYTHON ok"),
              outcome.lines.end());
    // The init_paths fixture prints a "prefix: " line, which must name the bundled python
    // directory.
    EXPECT_NE(std::find(outcome.lines.begin(), outcome.lines.end(),
                        "prefix: " + resources.path() + "/python"),
              outcome.lines.end());
    // No line may mention the venv at all, whether as its prefix or as its site-packages.
    for (const std::string& line : outcome.lines)
        EXPECT_EQ(line.find(venv.string()), std::string::npos) << line;
}

} // namespace
