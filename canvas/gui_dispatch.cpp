// The GUI-thread dispatch: one queue of requests, woken through Qt.
#include "gui_dispatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

struct GuiRequest {
    explicit GuiRequest(GuiBody b) : body(std::move(b)) {}
    GuiBody body; // GUI thread once queued; released there after running
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false; // guarded by mutex
    bool ran = false;  // guarded by mutex; the body returned normally
};

// Receives the wake-ups: plain events made here and deleted by Qt, so no
// object of our code crosses threads through Qt's queue. It gets no other
// event (no children, timers, properties or deferred deletion), so it never
// reads the event itself, whose hand-over the thread sanitizer cannot see.
class Waker : public QObject {
  public:
    bool event(QEvent*) override;
    static QEvent::Type type() {
        static const int t = QEvent::registerEventType();
        return QEvent::Type(t);
    }
};

// Never destroyed: script threads may still call while the process exits.
struct RequestQueue {
    std::mutex mutex;
    std::deque<std::shared_ptr<GuiRequest>> pending; // guarded by mutex
    bool closing = false;                            // guarded by mutex
    // Made when the host opens, deleted when it closes; posted to only
    // while a HostRef is held, so it exists then.
    Waker* waker = nullptr;
};

RequestQueue& queue() {
    static RequestQueue* q = new RequestQueue;
    return *q;
}

bool runBody(const GuiBody& body, const DesktopHost& host) {
    try {
        body(host);
        return true;
    } catch (...) {
        return false;
    }
}

// GUI thread. The body's captures go with it, on this thread.
void runRequest(GuiRequest& request, const DesktopHost& host) {
    const bool ran = runBody(request.body, host);
    request.body = nullptr;
    std::lock_guard<std::mutex> lock(request.mutex);
    request.done = true;
    request.ran = ran;
    request.finished.notify_all();
}

std::shared_ptr<GuiRequest> takeNext() {
    RequestQueue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.pending.empty()) return nullptr;
    std::shared_ptr<GuiRequest> next = std::move(q.pending.front());
    q.pending.pop_front();
    return next;
}

// The wake-up posted with every request; it runs the oldest one. The queue
// may already be empty when the host's closing ran everything.
void runNext() {
    HostRef host;
    if (!host) return;
    if (std::shared_ptr<GuiRequest> next = takeNext()) runRequest(*next, *host);
}

bool Waker::event(QEvent*) {
    runNext();
    return true;
}

} // namespace

bool gui_dispatch(GuiPost kind, GuiBody body) {
    auto request = std::make_shared<GuiRequest>(std::move(body));
    {
        HostRef host;
        if (!host) return false;
        const bool inside = kind != GuiPost::Queued && host.onGuiThread();
        RequestQueue& q = queue();
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            if (q.closing) return false;
            if (!inside) q.pending.push_back(request);
        }
        if (inside) return runBody(request->body, *host) || kind != GuiPost::Blocking;
        QCoreApplication::postEvent(q.waker, new QEvent(Waker::type()));
    }
    if (kind != GuiPost::Blocking) return true;
    // The host is not held while waiting: its closing runs this request.
    std::unique_lock<std::mutex> lock(request->mutex);
    request->finished.wait(lock, [&] { return request->done; });
    return request->ran;
}

void gui_queue_open() {
    auto* waker = new Waker; // on this thread, the GUI thread
    RequestQueue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.closing = false;
    q.waker = waker;
}

void gui_queue_close() {
    RequestQueue& q = queue();
    Waker* waker = nullptr;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        std::swap(waker, q.waker);
    }
    delete waker; // its wake-ups still queued go with it
}

void gui_queue_closing(const DesktopHost& host) {
    {
        RequestQueue& q = queue();
        std::lock_guard<std::mutex> lock(q.mutex);
        q.closing = true;
    }
    while (std::shared_ptr<GuiRequest> next = takeNext())
        runRequest(*next, host);
}

size_t gui_queue_pending() {
    RequestQueue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.pending.size();
}
