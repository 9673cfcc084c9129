// The registered host record and the guard around its life.
#include "desktop_host.h"

#include "gui_dispatch.h"

#include <QObject>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace {
// Never destroyed: script threads may still call while the process exits.
struct HostState {
    std::mutex mutex;
    std::condition_variable lastHolderGone;
    DesktopHost record; // guarded by mutex; valid while open
    bool open = false;  // guarded by mutex
    int holders = 0;    // guarded by mutex; HostRefs holding the record
};

HostState& state() {
    static HostState* s = new HostState;
    return *s;
}
} // namespace

HostRef::HostRef() : host(nullptr) {
    HostState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.open) return;
    host = &s.record;
    ++s.holders;
}

HostRef::~HostRef() {
    if (!host) return;
    HostState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (--s.holders == 0) s.lastHolderGone.notify_all();
}

bool HostRef::onGuiThread() const {
    return host && host->context && host->context->thread() == QThread::currentThread();
}

void desktop_host_open(const DesktopHost& host) {
    // The queue is ready before any call can find the host.
    gui_queue_open();
    HostState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.record = host;
    s.open = true;
}

void desktop_host_closing() {
    DesktopHost record;
    {
        HostRef host;
        if (!host) return;
        record = *host;
    }
    gui_queue_closing(record);
}

void desktop_host_close() {
    HostState& s = state();
    DesktopHost record;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.open) return;
        record = s.record;
    }
    gui_queue_closing(record);
    std::unique_lock<std::mutex> lock(s.mutex);
    s.open = false;
    s.lastHolderGone.wait(lock, [&] { return s.holders == 0; });
    s.record = DesktopHost{};
    lock.unlock();
    // Nothing was queued after the closing ran the queue: it refused it.
    gui_queue_close();
}
