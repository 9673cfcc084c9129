// The canvas C interface. No function touches a canvas on the calling
// thread: each posts its work to the GUI thread in the kind om_canvas.h
// names, and the work runs only if the handle is still live there.
#include "om_canvas.h"

#include "canvas_body.h"
#include "canvas_registry_impl.h"
#include "gui_dispatch.h"

#include <array>
#include <memory>
#include <optional>

namespace {

// Posts work(window) for a handle. The result is whether the handle was live
// where the work ran inside the call (blocking, or automatic on the GUI
// thread), else whether it was queued.
template <class Work> bool post(GuiPost kind, OMCanvas* handle, Work work) {
    try {
        // Only blocking work is known to have run before the dispatch returns; for any other kind
        // this starts false.
        bool inside = kind == GuiPost::Blocking;
        {
            HostRef host;
            // With no running application, or one shutting down, nothing is posted and the result
            // is false.
            if (!host) return false;
            // Automatic work on the GUI thread runs at once, so it counts as inside the call like
            // blocking work.
            if (kind == GuiPost::Automatic && host.onGuiThread()) inside = true;
        }
        // The flag is shared with the work, so it stays valid when queued work runs after this
        // call has returned.
        auto live = std::make_shared<bool>(false);
        const bool posted = gui_dispatch(kind, [handle, live, work](const DesktopHost&) {
            *live = withLiveCanvas(handle, work);
        });
        // Queued work reports only that it was posted, so a freed handle still gives true. Work
        // that ran inside must also have found the canvas live, so a freed handle gives false
        // there.
        return posted && (!inside || *live);
    } catch (...) {
        // Any exception thrown while posting ends as false rather than crossing the C boundary.
        return false;
    }
}

template <class Work> bool automatic(OMCanvas* handle, Work work) {
    return post(GuiPost::Automatic, handle, work);
}

} // namespace

extern "C" {

OMCanvas* om_canvas_new(int x, int y, int width, int height, bool force_raster,
                        om_canvas_draw_cb draw, om_canvas_event_cb event) {
    try {
        // The optional is empty when the dispatch did not run (no application), which value_or
        // turns into NULL.
        return gui_dispatch_call<OMCanvas*>([=](const DesktopHost&) {
                   return createCanvas(x, y, width, height, force_raster, draw, event);
               })
            .value_or(nullptr);
    } catch (...) {
        return nullptr;
    }
}

bool om_canvas_free(OMCanvas* handle) {
    try {
        // Queued even on the GUI thread, so a free asked for from a draw callback is carried out
        // after that frame.
        return gui_dispatch(GuiPost::Queued, [handle](const DesktopHost&) { freeCanvas(handle); });
    } catch (...) {
        return false;
    }
}

// Each automatic setter returns whatever post gives for GuiPost::Automatic with the same handle.
bool om_canvas_pause(OMCanvas* handle) {
    return automatic(handle, [](auto& w) { CanvasBody::pause(w); });
}

bool om_canvas_resume(OMCanvas* handle) {
    return automatic(handle, [](auto& w) { CanvasBody::resume(w); });
}

bool om_canvas_hide(OMCanvas* handle) {
    return automatic(handle, [](auto& w) { CanvasBody::hide(w); });
}

bool om_canvas_show(OMCanvas* handle) {
    return automatic(handle, [](auto& w) { CanvasBody::show(w); });
}

bool om_canvas_freeze(OMCanvas* handle) {
    return automatic(handle, [](auto& w) { CanvasBody::freeze(w); });
}

bool om_canvas_set_fullscreen(OMCanvas* handle, bool value) {
    return automatic(handle, [value](auto& w) { CanvasBody::setFullscreen(w, value); });
}

bool om_canvas_set_draggable(OMCanvas* handle, bool value) {
    return automatic(handle, [value](auto& w) { CanvasBody::setDraggable(w, value); });
}

bool om_canvas_set_panel(OMCanvas* handle, bool value) {
    return automatic(handle, [value](auto& w) { CanvasBody::setPanel(w, value); });
}

bool om_canvas_set_cursor_visible(OMCanvas* handle, bool value) {
    return automatic(handle, [value](auto& w) { CanvasBody::setCursorVisible(w, value); });
}

bool om_canvas_set_blocks_mouse(OMCanvas* handle, bool value) {
    return automatic(handle, [value](auto& w) { CanvasBody::setBlocksMouse(w, value); });
}

bool om_canvas_set_allows_capture(OMCanvas* handle, bool value) {
    return automatic(handle, [value](auto& w) { CanvasBody::setAllowsCapture(w, value); });
}

bool om_canvas_set_focused(OMCanvas* handle, bool value) {
    return automatic(handle, [value](auto& w) { CanvasBody::setFocused(w, value); });
}

bool om_canvas_rect_get(OMCanvas* handle, double out[4]) {
    if (!out) return false;
    try {
        using Rect = std::optional<std::array<double, 4>>;
        // The outer optional is empty when the request did not run (no application). The inner one
        // is empty when the handle named no live canvas.
        const std::optional<Rect> got = gui_dispatch_call<Rect>([handle](const DesktopHost&) {
            Rect rect;
            withLiveCanvas(handle, [&](auto& w) { rect = CanvasBody::getRect(w); });
            return rect;
        });
        if (!got || !*got) return false;
        // out is written only after both checks pass, so every failure leaves it untouched.
        for (int i = 0; i < 4; ++i)
            out[i] = (**got)[i];
        return true;
    } catch (...) {
        return false;
    }
}

bool om_canvas_rect_set(OMCanvas* handle, const double rect[4]) {
    if (!rect) return false;
    // The doubles are turned into ints on the caller's thread; the queued work carries only the
    // four ints.
    const std::array<int, 4> r{canvas_to_int(rect[0]), canvas_to_int(rect[1]),
                               canvas_to_int(rect[2]), canvas_to_int(rect[3])};
    // Queued, so this runs after the moves and resizes asked for before it, and its result says
    // only whether it was posted.
    return post(GuiPost::Queued, handle, [r](auto& w) { CanvasBody::setRect(w, r); });
}

bool om_canvas_move(OMCanvas* handle, float x, float y) {
    return post(GuiPost::Queued, handle, [x, y](auto& w) { CanvasBody::moveTo(w, x, y); });
}

bool om_canvas_resize(OMCanvas* handle, float width, float height) {
    return post(GuiPost::Queued, handle,
                [width, height](auto& w) { CanvasBody::resizeTo(w, width, height); });
}

} // extern "C"
