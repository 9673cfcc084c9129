// The self-pipe behind quit_signals_watch.
#include "quit_signals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Both ends stay open until the process ends: the handler may run at any
// time, and a write into a pipe without a reader would raise SIGPIPE.
int pipeFds[2] = {-1, -1};

// Async-signal-safe: one write, errno kept for the interrupted code. A full
// pipe (signals nobody has read yet) drops the byte; one is enough.
void onSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = write(pipeFds[1], &byte, 1);
    errno = saved;
}

bool install() {
    if (pipeFds[0] >= 0) return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning().noquote() << "No quitting on signals: cannot make a pipe:" << strerror(errno);
        return false;
    }
    pipeFds[0] = fds[0];
    pipeFds[1] = fds[1];
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls on other threads go on as if nothing happened.
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) {
        // A signal the program was started with ignored stays ignored: that
        // is how `nohup` and background jobs ask to be left running.
        struct sigaction inherited = {};
        if (sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        sigaction(number, &action, nullptr);
    }
    return true;
}

const char* signalName(int number) {
    switch (number) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

// Empties the pipe; the last signal read, or 0 when there was none.
int drain() {
    int last = 0;
    unsigned char bytes[64];
    ssize_t n;
    while ((n = read(pipeFds[0], bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) last = bytes[n - 1];
    return last;
}

} // namespace

bool quit_signals_watch(QObject* context) {
    if (!install()) return false;
    auto* notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        const int number = drain();
        if (number == 0) return;
        qInfo().noquote() << "Quitting on" << signalName(number);
        QCoreApplication::quit();
    });
    return true;
}
