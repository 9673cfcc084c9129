// File-system notices on the host's watcher.
//
// The callback is no copy of ours: it lives in the watcher's connections,
// which om_fsevent_set_callback replaces on the GUI thread, where the
// notices are delivered, and waits for that: once it returns, no notice can
// still be on its way to the previous callback, which the script may then
// release. Only the watcher's two change signals are disconnected: other
// connections on the watcher belong to others. Paths are decoded on the
// caller's thread, so its strings may go as soon as a call returns; the
// watcher itself is changed on the GUI thread, in call order.
//
// The watcher forgets a path whose file or directory goes: removed, or
// replaced by a rename over it, which is how editors save. The notice of
// that is where a path that is there again gets watched again, so the
// connections that deliver notices are made with the first path, callback
// or none, and stay.
#include "om_fsevent.h"

#include "gui_dispatch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QStringList>

namespace {

QString decodePath(const char* path) {
    return QString::fromUtf8(path ? path : "");
}

// A path the watcher dropped with this notice, whose file or directory is
// there again (a new one of the same name): watched again. GUI thread.
void watchAgain(QFileSystemWatcher* watcher, const QString& path) {
    if (watcher->files().contains(path) || watcher->directories().contains(path)) return;
    if (QFileInfo::exists(path)) watcher->addPath(path);
}

// The watcher whose change signals reach our handler; GUI thread only.
// Never destroyed: it may be asked while the process exits.
QPointer<QFileSystemWatcher>& connectedWatcher() {
    static auto* watcher = new QPointer<QFileSystemWatcher>;
    return *watcher;
}

// Replaces the handler of the watcher's two change signals: it watches a
// dropped path again and tells the callback, if any. GUI thread.
void connectNotices(QFileSystemWatcher* watcher, om_fsevent_cb callback) {
    QObject::disconnect(watcher, &QFileSystemWatcher::directoryChanged, nullptr, nullptr);
    QObject::disconnect(watcher, &QFileSystemWatcher::fileChanged, nullptr, nullptr);
    const auto notice = [watcher, callback](const QString& path) {
        watchAgain(watcher, path);
        if (!callback) return;
        const QByteArray utf8 = path.toUtf8();
        callback(utf8.constData());
    };
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, notice,
                     Qt::DirectConnection);
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, watcher, notice,
                     Qt::DirectConnection);
    connectedWatcher() = watcher;
}

// Watches `paths`. An empty path names nothing to watch: it is skipped here
// rather than refused by the watcher with a warning. GUI thread.
void addPaths(QFileSystemWatcher* watcher, QStringList paths) {
    paths.removeAll(QString());
    if (paths.isEmpty()) return;
    if (connectedWatcher() != watcher) connectNotices(watcher, nullptr);
    watcher->addPaths(paths);
}

} // namespace

extern "C" {

void om_fsevent_set_callback(om_fsevent_cb callback) {
    try {
        gui_dispatch(GuiPost::Blocking, [callback](const DesktopHost& host) {
            if (host.watcher) connectNotices(host.watcher, callback);
        });
    } catch (...) {
    }
}

void om_fsevent_add_path(const char* path) {
    try {
        const QString value = decodePath(path);
        gui_dispatch(GuiPost::Automatic, [value](const DesktopHost& host) {
            if (host.watcher) addPaths(host.watcher, {value});
        });
    } catch (...) {
    }
}

void om_fsevent_remove_path(const char* path) {
    try {
        const QString value = decodePath(path);
        gui_dispatch(GuiPost::Automatic, [value](const DesktopHost& host) {
            if (host.watcher && !value.isEmpty()) host.watcher->removePath(value);
        });
    } catch (...) {
    }
}

void om_fsevent_set_paths(const char** paths, int64_t count) {
    try {
        QStringList list;
        if (paths)
            for (int64_t i = 0; i < count; ++i)
                list.append(decodePath(paths[i]));
        gui_dispatch(GuiPost::Automatic, [list](const DesktopHost& host) {
            QFileSystemWatcher* watcher = host.watcher;
            if (!watcher) return;
            if (!watcher->directories().isEmpty()) watcher->removePaths(watcher->directories());
            if (!watcher->files().isEmpty()) watcher->removePaths(watcher->files());
            addPaths(watcher, list);
        });
    } catch (...) {
    }
}
}
