// The program the om_launch tests start: it writes what it was given to
// file descriptor 99, which the test left open for it, as NUL-separated
// records "A:<argument>", "E:<environment entry>" and "C:<working directory>".
#include <unistd.h>

#include <climits>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
    std::string out;
    auto record = [&out](char kind, const char* value) {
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
    const char* p = out.data();
    size_t left = out.size();
    while (left > 0) {
        ssize_t n = write(99, p, left);
        if (n <= 0) return 1;
        p += n;
        left -= size_t(n);
    }
    return 0;
}
