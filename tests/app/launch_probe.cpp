// The program the om_launch tests start. It writes what it was given to its
// standard output as NUL-separated records: "A:<argument>", "E:<environment
// entry>", "C:<working directory>", "I:<all of its standard input>" and
// "F:<descriptor> <what it leads to>" for each descriptor above 2 open in it;
// then "probe" to its standard error.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <string>

extern char** environ;

namespace {

bool writeAll(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n <= 0) return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

std::string readAll(int fd) {
    std::string data;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        data.append(buf, size_t(n));
    return data;
}

// Not through a listing of /proc/self/fd: that would open a descriptor of
// its own, and a test may keep this program from opening directories.
std::string openAboveTwo(int fd) {
    if (fcntl(fd, F_GETFD) < 0) return {};
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target);
    return std::to_string(fd) + " " + (n > 0 ? std::string(target, size_t(n)) : "?");
}

} // namespace

int main(int argc, char** argv) {
    std::string out;
    auto record = [&out](char kind, const std::string& value) {
        out += kind;
        out += ':';
        out += value;
        out += '\0';
    };
    for (int i = 1; i < argc; ++i)
        record('A', argv[i]);
    for (char** e = environ; *e; ++e)
        record('E', *e);
    char cwd[PATH_MAX];
    record('C', getcwd(cwd, sizeof cwd) ? cwd : "?");
    record('I', readAll(0));
    const long limit = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < limit; ++fd)
        if (std::string open = openAboveTwo(fd); !open.empty()) record('F', open);
    return writeAll(1, out) && writeAll(2, "probe") ? 0 : 1;
}
