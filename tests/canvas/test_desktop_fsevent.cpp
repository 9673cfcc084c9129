// File-system notices through the host's watcher, with real files in a
// temporary directory (inotify).
#include "om_fsevent.h"

#include "desktop_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// One callback call as recorded: the path it was given, copied into a std::string, and whether it
// ran on the application's GUI thread.
struct Heard {
    std::string path;
    bool onGuiThread;
};

// One lock guards both lists, because callbacks append on the GUI thread while the test thread
// counts and takes.
QMutex heardLock;
std::vector<Heard> heardA, heardB;

// The thread check is made before the lock is taken. The path is copied, so the callback's pointer
// need not outlive the call.
void note(std::vector<Heard>& heard, const char* path) {
    const bool gui = QThread::currentThread() == qApp->thread();
    QMutexLocker lock(&heardLock);
    heard.push_back({path, gui});
}
// Two separate callbacks, each with its own list, so a test can tell which registered function was
// called.
void callbackA(const char* path) {
    note(heardA, path);
}
void callbackB(const char* path) {
    note(heardB, path);
}

size_t count(const std::vector<Heard>& heard) {
    QMutexLocker lock(&heardLock);
    return heard.size();
}

// Swaps the list out under the lock and leaves it empty, so each take returns only what was heard
// since the last one. SetUp uses this to drop anything left over from earlier tests.
std::vector<Heard> taken(std::vector<Heard>& heard) {
    QMutexLocker lock(&heardLock);
    std::vector<Heard> copy;
    copy.swap(heard);
    return copy;
}

// Opens in append mode, so repeated writes to the same path keep changing its content and size.
void writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_EQ(file.write(data), data.size());
}

QStringList sorted(QStringList paths) {
    paths.sort();
    return paths;
}

// Every path the watcher watches, sorted.
QStringList watched() {
    QStringList paths;
    // The watcher is read on the GUI thread. Directories come before files, so the result is
    // sorted to make comparisons independent of that order.
    onGui([&] { paths = testWatcher()->directories() + testWatcher()->files(); });
    return sorted(paths);
}

struct FseventTest : testing::Test {
    QTemporaryDir dir;
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        taken(heardA);
        taken(heardB);
    }
    void TearDown() override {
        // Clears the callback and every watched path, so the shared watcher carries nothing into
        // the next test.
        om_fsevent_set_callback(nullptr);
        om_fsevent_set_paths(nullptr, 0);
        letGuiRun(0);
    }
    // Creates the file with "start\n" and returns its path. Calling it again with the same name
    // appends another line.
    QString file(const char* name) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        writeFile(path, "start\n");
        return path;
    }

    // Callback A hears the changes from now on; `marker` is watched all
    // along, for heardSince.
    void listen() {
        marker = file("marker");
        om_fsevent_set_callback(callbackA);
        om_fsevent_add_path(marker.toUtf8().constData());
        // listen requires that nothing else is watched yet. Only the marker may appear here.
        ASSERT_EQ(watched(), QStringList({marker}));
    }
    // How many notices A heard for `path` since the last look, once every
    // change made before this call has been handled: the one watcher reads a
    // change of the marker made now after them, and reports what it read at
    // once before the GUI thread turns to anything else. -1 when no notice
    // of the marker comes.
    int heardSince(const QString& path) {
        // This marker write comes after every change the caller has made, so its notice is handled
        // after theirs.
        writeFile(marker, "x");
        const std::string mark = marker.toStdString();
        const auto heardMark = [&] {
            QMutexLocker lock(&heardLock);
            for (const Heard& h : heardA)
                if (h.path == mark) return true;
            return false;
        };
        if (!eventually(heardMark)) return -1;
        // This empty round trip on the GUI thread returns only once the handling under way there
        // has finished. By then, every callback from the batch that held the marker's notice is in
        // heardA.
        onGui([] {});
        int n = 0;
        // Taking also removes the marker's own notices, so the next call starts counting from
        // zero.
        for (const Heard& h : taken(heardA))
            n += h.path == path.toStdString();
        return n;
    }
    QString marker;
};

} // namespace

TEST_F(FseventTest, TheLaterCallbackHearsEachChangeOnce) {
    const QString path = file("watched.txt");
    om_fsevent_add_path(path.toUtf8().constData());
    om_fsevent_set_callback(callbackA);
    // Setting B replaces A. B should then hear exactly one call per fileChanged emission counted
    // by the probe.
    om_fsevent_set_callback(callbackB);
    // A probe connected after the callbacks counts the watcher's notices.
    std::atomic<int> notices{0};
    QMetaObject::Connection probe;
    onGui([&] {
        probe =
            QObject::connect(testWatcher(), &QFileSystemWatcher::fileChanged, [&] { ++notices; });
    });
    writeFile(path, "changed\n");
    ASSERT_TRUE(eventually([&] { return notices > 0; }));
    // Waiting here lets any further notices arrive, so B's count is compared against a complete
    // probe count.
    letGuiRun(100);
    const std::vector<Heard> heard = taken(heardB);
    EXPECT_EQ(int(heard.size()), notices.load());
    for (const Heard& h : heard) {
        EXPECT_EQ(h.path, path.toStdString());
        EXPECT_TRUE(h.onGuiThread);
    }
    EXPECT_EQ(count(heardA), 0u);
    QObject::disconnect(probe);
}

TEST_F(FseventTest, DirectoriesAndFilesReportThePathThatWasWatched) {
    const QString sub = dir.filePath("sub");
    ASSERT_TRUE(QDir().mkpath(sub));
    QTemporaryDir other;
    const QString path = other.filePath("lone.txt");
    writeFile(path, "start\n");
    om_fsevent_set_callback(callbackA);
    om_fsevent_add_path(sub.toUtf8().constData());
    om_fsevent_add_path(path.toUtf8().constData());
    // A directory and a file in a different temporary directory are watched side by side.
    ASSERT_EQ(watched(), sorted({sub, path}));

    // A new file inside sub is reported with sub's own path, not with the path of new.txt.
    writeFile(sub + "/new.txt", "x");
    ASSERT_TRUE(eventually([&] { return count(heardA) > 0; }));
    letGuiRun(100);
    for (const Heard& h : taken(heardA))
        EXPECT_EQ(h.path, sub.toStdString());

    writeFile(path, "more\n");
    ASSERT_TRUE(eventually([&] { return count(heardA) > 0; }));
    for (const Heard& h : taken(heardA))
        EXPECT_EQ(h.path, path.toStdString());

    // Removing one path leaves the other watched.
    om_fsevent_remove_path(path.toUtf8().constData());
    EXPECT_EQ(watched(), QStringList({sub}));
}

TEST_F(FseventTest, APathFreedRightAfterTheCallIsStillWatched) {
    const QString path = file("temporary.txt");
    // The copy is overwritten with 'x' and then freed. If the call had kept the pointer instead of
    // the text, watched() would show garbage rather than the path.
    char* copy = strdup(path.toUtf8().constData());
    om_fsevent_add_path(copy);
    std::memset(copy, 'x', std::strlen(copy));
    std::free(copy);
    EXPECT_EQ(watched(), QStringList({path}));
}

TEST_F(FseventTest, NonAsciiPathsAreWatchedAndReportedWithTheSameBytes) {
    const char* const name = "\xc3\xbcn\xc3\xaf \xe2\x82\xac.txt"; // "ünï €.txt"
    const QString path = file(name);
    const QByteArray utf8 = path.toUtf8();
    om_fsevent_set_callback(callbackA);
    om_fsevent_add_path(utf8.constData());
    ASSERT_EQ(watched(), QStringList({path}));
    writeFile(path, "changed\n");
    ASSERT_TRUE(eventually([&] { return count(heardA) > 0; }));
    const std::vector<Heard> heard = taken(heardA);
    EXPECT_EQ(heard[0].path, utf8.toStdString());
}

TEST_F(FseventTest, SetPathsReplacesEverythingWatched) {
    const QString a = file("a.txt"), b = file("b.txt"), c = file("c.txt");
    const QString sub = dir.filePath("sub");
    ASSERT_TRUE(QDir().mkpath(sub));
    for (const QString& path : {a, b, sub})
        om_fsevent_add_path(path.toUtf8().constData());
    ASSERT_EQ(watched(), sorted({a, b, sub}));

    const QByteArray cUtf8 = c.toUtf8(), aUtf8 = a.toUtf8();
    // The null entry is skipped, and the count of 3 includes it. The result is a and c, and b and
    // sub are no longer watched.
    const char* list[] = {cUtf8.constData(), nullptr, aUtf8.constData()};
    om_fsevent_set_paths(list, 3);
    EXPECT_EQ(watched(), sorted({a, c}));

    struct Row {
        const char* name;
        const char** paths;
        int64_t count;
    };
    const Row empties[] = {
        {"count 0", list, 0},
        {"negative count", list, -3},
        {"null array", nullptr, 3},
    };
    for (const Row& row : empties) {
        // Passing a count of 2 covers c and the null entry. This resets to just c before each
        // case, so each case shows that it clears something.
        om_fsevent_set_paths(list, 2);
        ASSERT_EQ(watched(), QStringList({c}));
        om_fsevent_set_paths(row.paths, row.count);
        EXPECT_TRUE(watched().isEmpty()) << row.name;
    }
}

TEST_F(FseventTest, ANullCallbackReportsToNobody) {
    const QString path = file("quiet.txt");
    om_fsevent_set_callback(callbackA);
    // With the callback cleared, the watcher still emits notices (the probe sees them), yet A
    // hears none.
    om_fsevent_set_callback(nullptr);
    om_fsevent_add_path(path.toUtf8().constData());
    std::atomic<int> notices{0};
    QMetaObject::Connection probe;
    onGui([&] {
        probe =
            QObject::connect(testWatcher(), &QFileSystemWatcher::fileChanged, [&] { ++notices; });
    });
    writeFile(path, "changed\n");
    ASSERT_TRUE(eventually([&] { return notices > 0; }));
    EXPECT_EQ(count(heardA), 0u);
    QObject::disconnect(probe);
}

TEST_F(FseventTest, OtherConnectionsOnTheWatcherSurvive) {
    std::atomic<int> renamed{0};
    QMetaObject::Connection other;
    onGui([&] {
        // This connection is made before the callbacks are set. Clearing the callback must leave
        // it connected. The rename runs inside onGui, so the count is 1 by the time onGui returns.
        other = QObject::connect(testWatcher(), &QObject::objectNameChanged, [&] { ++renamed; });
    });
    om_fsevent_set_callback(callbackA);
    om_fsevent_set_callback(nullptr);
    onGui([] { testWatcher()->setObjectName("renamed"); });
    EXPECT_EQ(renamed, 1);
    QObject::disconnect(other);
}

// Editors save by writing a new file and renaming it over the watched one.
// The watcher loses the file it watched; the notice finds the new one at the
// path and watches it, so every save is heard.
TEST_F(FseventTest, AFileReplacedByRenameStaysWatched) {
    ASSERT_NO_FATAL_FAILURE(listen());
    const QString path = file("saved.txt");
    om_fsevent_add_path(path.toUtf8().constData());
    ASSERT_TRUE(watched().contains(path));
    // Each save renames a fresh temporary file over the watched path.
    for (int save = 1; save <= 3; ++save) {
        SCOPED_TRACE(save);
        const QString temp = dir.filePath("saved.txt~");
        writeFile(temp, QByteArray::number(save));
        ASSERT_EQ(std::rename(temp.toUtf8().constData(), path.toUtf8().constData()), 0);
        EXPECT_GT(heardSince(path), 0);
        EXPECT_TRUE(watched().contains(path));
    }
}

// A watched file or directory removed and made again before the notice is
// handled (both done while the GUI thread is busy) stays watched; one still
// gone then is no longer watched, also once it is back, until added again.
TEST_F(FseventTest, APathThatIsBackAtItsNoticeStaysWatchedOneGoneIsDropped) {
    const QString file = dir.filePath("file.txt"), sub = dir.filePath("sub");
    int made = 0;
    // Each kind has a make, remove and change step. For a directory, a change adds a new numbered
    // file; `made` keeps those names distinct.
    const struct {
        const char* kind;
        QString path;
        std::function<void()> make, remove, change;
    } kinds[] = {
        {"file", file, [&] { writeFile(file, "made\n"); }, [&] { QFile::remove(file); },
         [&] { writeFile(file, "changed\n"); }},
        {"directory", sub, [&] { QDir().mkdir(sub); }, [&] { QDir(sub).removeRecursively(); },
         [&] { writeFile(sub + "/" + QString::number(++made), "x"); }},
    };
    ASSERT_NO_FATAL_FAILURE(listen());
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        const QByteArray utf8 = k.path.toUtf8();
        k.make();
        om_fsevent_add_path(utf8.constData());
        ASSERT_TRUE(watched().contains(k.path));

        // Removing and remaking inside one GUI-thread call means the removal's notice is handled
        // only after the path is back.
        onGui([&] {
            k.remove();
            k.make();
        });
        EXPECT_GT(heardSince(k.path), 0);
        k.change();
        EXPECT_GT(heardSince(k.path), 0) << "watched again";

        // Removed from the test thread, so the notice is handled while the path is gone.
        k.remove();
        EXPECT_GT(heardSince(k.path), 0);
        EXPECT_FALSE(watched().contains(k.path));
        k.make();
        k.change();
        // Zero notices, because the path was dropped even though it exists again.
        EXPECT_EQ(heardSince(k.path), 0) << "dropped";

        om_fsevent_add_path(utf8.constData());
        ASSERT_TRUE(watched().contains(k.path));
        k.change();
        EXPECT_GT(heardSince(k.path), 0) << "added again";
    }
}

TEST_F(FseventTest, CallsFromTheGuiThreadApplyAtOnce) {
    const QString path = file("gui.txt");
    const QByteArray utf8 = path.toUtf8();
    QStringList during;
    // On the GUI thread, add_path already shows in files() before onGui returns. set_paths with a
    // count of 0 then leaves nothing watched.
    onGui([&] {
        om_fsevent_add_path(utf8.constData());
        during = testWatcher()->files();
        const char* none[] = {nullptr};
        om_fsevent_set_paths(none, 0);
    });
    EXPECT_EQ(during, QStringList({path}));
    EXPECT_TRUE(watched().isEmpty());
}
