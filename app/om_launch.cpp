// om_launch: starts another program detached, without a shell.
//
// Everything the child needs (the resolved program path, the argument and
// environment arrays) is built before forking, because the child of a
// multi-threaded process may only make async-signal-safe calls. The start
// is a double fork: the first child opens a new session, forks the program's
// process and exits at once, so the program is adopted by init and never
// becomes our zombie. A pipe whose ends close on exec carries an errno back
// from the program's process when entering the working directory or the
// exec fails; end of file without data means the program is running.
//
// The program gets only descriptors 0, 1 and 2. Anything else this process
// holds open without close-on-exec would otherwise live on in it, for as
// long as it runs: the lock the run script keeps on its program folder,
// which then could never be removed, is one.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "om_app.h"

namespace {

std::string text(const char* s) {
    return s ? s : "";
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The working directory of this process; empty when it cannot be named
// (it was removed, or its path is too long).
std::string currentDirectory() {
    std::string dir;
    if (char* here = getcwd(nullptr, 0)) {
        dir = here;
        free(here);
    }
    return dir;
}

// A name without "/" is looked up in this process's PATH (the child's own
// environment may have none), a relative entry being taken from this
// process's working directory. The path found is made absolute here: the
// child enters `cwd` before it executes, and must run the very file that
// was checked. A path with "/" is used as given, so a relative one is taken
// from the child's working directory, as exec does.
std::string resolveProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    std::string search;
    if (const char* path = getenv("PATH")) {
        search = path;
    } else {
        search.resize(confstr(_CS_PATH, nullptr, 0));
        confstr(_CS_PATH, search.data(), search.size());
        search.resize(search.size() ? search.size() - 1 : 0);
    }
    const std::string here = currentDirectory();
    size_t start = 0;
    while (start <= search.size()) {
        size_t end = search.find(':', start);
        if (end == std::string::npos) end = search.size();
        std::string dir = search.substr(start, end - start);
        start = end + 1;
        if (dir.empty()) continue;
        if (dir[0] != '/') {
            if (here.empty()) continue;
            dir = here + "/" + dir;
        }
        std::string candidate = dir + "/" + program;
        if (isExecutableFile(candidate)) return candidate;
    }
    return {};
}

// "NAME=value" entries split at the first "="; entries without a name are
// skipped and a later entry of a name replaces an earlier one.
std::vector<std::string> childEnvironment(int envc, const char** envp) {
    std::vector<std::string> entries;
    std::map<std::string, size_t> slotOfName;
    for (int i = 0; i < envc; ++i) {
        std::string entry = text(envp[i]);
        size_t eq = entry.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        auto [slot, fresh] = slotOfName.emplace(entry.substr(0, eq), entries.size());
        if (fresh)
            entries.push_back(std::move(entry));
        else
            entries[slot->second] = std::move(entry);
    }
    return entries;
}

std::vector<char*> nullTerminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Runs in a forked child: only async-signal-safe calls.
[[noreturn]] void reportAndExit(int fd, int error) {
    ssize_t unused = write(fd, &error, sizeof error);
    (void)unused;
    _exit(127);
}

// The descriptor numbers below the limit on open files, taken before the
// fork: the last way of finding the descriptors to close on exec.
int descriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return int(sysconf(_SC_OPEN_MAX));
    return limit.rlim_cur < rlim_t(INT_MAX) ? int(limit.rlim_cur) : INT_MAX;
}

// Runs in a forked child: only async-signal-safe calls.
void markCloseOnExec(int fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// Marks each descriptor above 2 that /proc/self/fd lists; false when the
// list cannot be read to its end. Read with getdents64, because opendir
// allocates.
bool markListedAboveTwo() {
    const int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    alignas(dirent64) char buffer[4096];
    ssize_t got;
    while ((got = getdents64(dir, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            int fd = 0;
            const char* c = entry->d_name;
            for (; *c >= '0' && *c <= '9' && fd < INT_MAX / 10; ++c)
                fd = fd * 10 + (*c - '0');
            if (*c == '\0' && c != entry->d_name && fd > 2) markCloseOnExec(fd);
        }
    }
    close(dir);
    return got == 0;
}

// Runs in a forked child: only async-signal-safe calls. Leaves open on exec
// only 0, 1 and 2; marking rather than closing keeps the report pipe
// working until the exec. close_range does it in one call, but kernels
// before 5.11 and some sandboxes refuse it; then the list of open
// descriptors is read, and when even that fails, every number below the
// limit is tried.
void closeAboveTwoOnExec(int limit) {
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    if (markListedAboveTwo()) return;
    for (int fd = 3; fd < limit; ++fd)
        markCloseOnExec(fd);
}

// A null `envp` passes this process's environment on.
[[noreturn]] void execInChild(int reportFd, int limit, const char* path, char* const* argv,
                              char* const* envp, const char* cwd) {
    // The program starts with no blocked signals and the default SIGPIPE,
    // whatever the thread that launched it had set up.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    closeAboveTwoOnExec(limit);
    if (cwd && chdir(cwd) != 0) reportAndExit(reportFd, errno);
    execve(path, argv, envp ? envp : environ);
    reportAndExit(reportFd, errno);
}

bool spawnDetached(const std::string& path, std::vector<char*>& argv, char* const* envp,
                   const char* cwd) {
    const int limit = descriptorLimit();
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t first = fork();
    if (first < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (first == 0) {
        close(report[0]);
        setsid();
        pid_t second = fork();
        if (second < 0) reportAndExit(report[1], errno);
        if (second > 0) _exit(0);
        execInChild(report[1], limit, path.c_str(), argv.data(), envp, cwd);
    }
    close(report[1]);
    // The first child exits at once; ECHILD means someone ignores SIGCHLD
    // and the kernel reaped it already.
    while (waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
    }
    int childError = 0;
    ssize_t got;
    do {
        got = read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    return got == 0;
}

bool launch(const char* programText, int argc, const char** argv, int envc, const char** envp,
            const char* cwdText) {
    const std::string program = text(programText);
    if (program.empty()) return false;
    const std::string path = resolveProgram(program);
    if (path.empty()) return false;

    // A null array holds nothing, whatever its count says.
    if (!argv) argc = 0;
    std::vector<std::string> args{program};
    for (int i = 0; i < argc; ++i)
        args.push_back(text(argv[i]));
    std::vector<char*> argPointers = nullTerminated(args);

    std::vector<std::string> env;
    std::vector<char*> envPointers;
    char* const* childEnv = nullptr;
    if (envc > 0) {
        env = childEnvironment(envp ? envc : 0, envp);
        envPointers = nullTerminated(env);
        childEnv = envPointers.data();
    }

    const std::string cwd = text(cwdText);
    return spawnDetached(path, argPointers, childEnv, cwd.empty() ? nullptr : cwd.c_str());
}

} // namespace

extern "C" bool om_launch(const char* program, int argc, const char** argv, int envc,
                          const char** envp, const char* cwd) {
    try {
        return launch(program, argc, argv, envc, envp, cwd);
    } catch (...) {
        return false;
    }
}
