// The seam between the desktop services (canvases, screens, clipboard,
// file-system notices) and the application that runs them.
//
// The services never reach the application object itself. The application
// registers one host record, {GUI-thread context, Platform, file-system
// watcher}, once its members exist, marks it closing when its event loop has
// ended and closes it while its members still exist; tests register a record
// of their own on their own QGuiApplication. Calls from the scripts hold a
// HostRef for their length and get an empty one before the host is open and
// after it is closed.
//
// A HostRef must never be held while waiting for the GUI thread: closing runs
// there and waits until no HostRef is held. The GUI-thread dispatch
// (gui_dispatch.h) takes one only while it posts.
#pragma once

class Platform;
class QFileSystemWatcher;
class QObject;

struct DesktopHost {
    QObject* context = nullptr; // lives on the GUI thread; requests are posted to it
    Platform* platform = nullptr;
    QFileSystemWatcher* watcher = nullptr;
};

class HostRef {
  public:
    HostRef();
    ~HostRef();
    HostRef(const HostRef&) = delete;
    HostRef& operator=(const HostRef&) = delete;

    explicit operator bool() const { return host != nullptr; }
    const DesktopHost* operator->() const { return host; }
    const DesktopHost& operator*() const { return *host; }
    // True on the thread the host's context lives on.
    bool onGuiThread() const;

  private:
    const DesktopHost* host; // null: no host to reach
};

// Registration, each called on the GUI thread.
// Open: the record is copied; calls reach it from now on.
void desktop_host_open(const DesktopHost& host);
// The event loop has ended: every call fails at once from now on, and the
// requests already queued are run here. Idempotent.
void desktop_host_closing();
// Last: runs what is still queued, then refuses every call; returns once no
// call holds the host. Does nothing when no host is open.
void desktop_host_close();
