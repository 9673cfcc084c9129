// Carries work of the desktop services to the GUI thread of the registered
// host (desktop_host.h), in one of three kinds:
//
//   Blocking   the caller waits until the body has run; called on the GUI
//              thread itself the body runs at once, inside the call.
//   Queued     always later, on the GUI thread, also when called there.
//   Automatic  at once when called on the GUI thread, queued elsewhere.
//
// Everything queued runs in posting order, so one thread's requests keep
// their order whatever their kind. A request owns its body (and whatever the
// body copied in) and, for gui_dispatch_call, its result: nothing refers to
// the caller's stack, so a request that outlives its caller stays sound. The
// request is handed to the GUI thread under a mutex of ours; Qt's queue only
// carries a wake-up event that refers to nothing.
//
// Shutdown: once the host is closing (its event loop has ended; the scripts'
// exit functions run after that) every call fails at once, on every thread,
// the GUI thread included: a window made or shown then would never draw, a
// notice never come. The requests queued before are run there and then, so
// no caller is left waiting. Without an open host every call fails.
#pragma once

#include "desktop_host.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

enum class GuiPost { Blocking, Queued, Automatic };

// Runs on the GUI thread with the host's record; must not throw (an
// exception is caught and counts as not run).
using GuiBody = std::function<void(const DesktopHost&)>;

// Blocking: true when the body ran to its end. Queued and Automatic: true
// when it ran or was queued. False without an open host or once it is
// closing.
bool gui_dispatch(GuiPost kind, GuiBody body);

// Blocking call with a result, which the request holds until the caller
// reads it. Empty when the body did not run (see gui_dispatch).
template <class R> std::optional<R> gui_dispatch_call(std::function<R(const DesktopHost&)> body) {
    auto result = std::make_shared<std::optional<R>>();
    const bool ran =
        gui_dispatch(GuiPost::Blocking, [result, body = std::move(body)](const DesktopHost& host) {
            *result = body(host);
        });
    if (!ran) return std::nullopt;
    return std::move(*result);
}

// For the host registration only (desktop_host.cpp), on the GUI thread.
void gui_queue_open();
// After the closing, once no call holds the host.
void gui_queue_close();
// Refuses every request from now on and runs those queued so far.
void gui_queue_closing(const DesktopHost& host);
// Requests queued and not yet run; for tests, which use it to know that a
// caller is waiting.
size_t gui_queue_pending();
