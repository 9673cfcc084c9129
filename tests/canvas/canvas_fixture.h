// What the canvas window tests share: a fixture with a host, recorders for
// the draw and event callbacks (plain function pointers, so the records are
// global and keyed by handle), access to the windows' members, and a way to
// run code on the GUI thread from a test body running on a worker.
#pragma once

#include "OMCanvasGL.h"
#include "OMCanvasRaster.h"
#include "SkiaSurface.h"
#include "canvas_registry.h"
#include "gui_dispatch.h"
#include "host_fixture.h"
#include "om_canvas.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct CanvasTestAccess {
    static QWindow* window(OMCanvas* h) { return dynamic_cast<QWindow*>(h); }
    template <class F> static auto members(OMCanvas* h, F f) {
        if (auto* gl = dynamic_cast<OMCanvasGL*>(h)) return f(*gl);
        return f(*dynamic_cast<OMCanvasRaster*>(h));
    }
    static bool paused(OMCanvas* h) {
        return members(h, [](auto& w) { return w.paused; });
    }
    static bool panel(OMCanvas* h) {
        return members(h, [](auto& w) { return w.panel; });
    }
    static bool focused(OMCanvas* h) {
        return members(h, [](auto& w) { return w.focused; });
    }
    static bool draggable(OMCanvas* h) {
        return members(h, [](auto& w) { return w.draggable; });
    }
    static bool blocksMouse(OMCanvas* h) {
        return members(h, [](auto& w) { return w.blocksMouse; });
    }
    static bool fullscreen(OMCanvas* h) {
        return members(h, [](auto& w) { return w.fullscreen; });
    }
    static bool visible(OMCanvas* h) {
        return members(h, [](auto& w) { return w.visible; });
    }
    static SkiaRasterSurface* rasterSurface(OMCanvas* h) {
        return dynamic_cast<OMCanvasRaster*>(h)->surface;
    }
    // Deletes the GL window's surface, as when none could be made.
    static void dropGLSurface(OMCanvas* h) {
        auto* gl = dynamic_cast<OMCanvasGL*>(h);
        gl->makeCurrent();
        delete gl->surface;
        gl->surface = nullptr;
    }
    static SkiaGLSurface* glSurface(OMCanvas* h) {
        return dynamic_cast<SkiaGLSurface*>(dynamic_cast<OMCanvasGL*>(h)->surface);
    }
};

inline bool onGuiThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs f on the GUI thread (at once when called there) and returns its result.
template <class F> auto onGui(F f) {
    using R = decltype(f());
    std::optional<R> r = gui_dispatch_call<R>([f](const DesktopHost&) { return f(); });
    EXPECT_TRUE(r.has_value());
    return r.value_or(R{});
}

// A canvas's x, y, width and height as om_canvas_rect_get reports them.
using Rect = std::vector<double>;
inline Rect rectOf(OMCanvas* h) {
    Rect out(4, -1);
    EXPECT_TRUE(om_canvas_rect_get(h, out.data()));
    return out;
}

// What the callbacks saw, per canvas.
struct Seen {
    int frames = 0;
    std::vector<int> drawArgs; // x, y, width, height of the last frame
    std::vector<std::pair<std::string, std::string>> events; // name, JSON
};

class Recorder {
  public:
    static Recorder& get() {
        static Recorder r;
        return r;
    }
    Seen of(OMCanvas* h) {
        std::lock_guard<std::mutex> lock(mutex);
        return seen[h];
    }
    int frames(OMCanvas* h) { return of(h).frames; }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        seen.clear();
    }
    void frame(OMCanvas* h, int x, int y, int w, int hgt) {
        std::lock_guard<std::mutex> lock(mutex);
        Seen& s = seen[h];
        ++s.frames;
        s.drawArgs = {x, y, w, hgt};
    }
    void event(OMCanvas* h, const char* name, const char* json) {
        std::lock_guard<std::mutex> lock(mutex);
        seen[h].events.emplace_back(name, json);
    }

  private:
    std::mutex mutex;
    std::map<OMCanvas*, Seen> seen; // guarded by mutex
};

// Extra work a test wants done inside the callbacks, on the GUI thread.
inline std::function<void(OMCanvas*, sk_canvas_t*)> onDraw;
inline std::function<void(OMCanvas*, const char*)> onEvent;

inline void recordDraw(OMCanvas* h, sk_canvas_t* canvas, int x, int y, int w, int hgt) {
    Recorder::get().frame(h, x, y, w, hgt);
    if (onDraw) onDraw(h, canvas);
}

inline void recordEvent(OMCanvas* h, const char* name, const char* json) {
    Recorder::get().event(h, name, json);
    if (onEvent) onEvent(h, name);
}

// Waits (spinning the loop when on the GUI thread) until pred holds; false
// after `limit`. A wait for an outcome, not a measure of speed.
template <class P> bool waitFor(P pred, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (onGuiThread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Lets the GUI thread turn its loop for `ms` milliseconds (from a worker:
// simply waits that long).
inline void settle(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    waitFor([&] { return std::chrono::steady_clock::now() >= end; });
}

class CanvasTest : public ::testing::Test {
  protected:
    void TearDown() override {
        onDraw = nullptr;
        onEvent = nullptr;
        for (OMCanvas* h : liveCanvases.values())
            freeCanvas(h);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Recorder::get().clear();
    }
    FakeHost host;
};
