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

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Heard {
    std::string path;
    bool onGuiThread;
};

QMutex heardLock;
std::vector<Heard> heardA, heardB;

void note(std::vector<Heard>& heard, const char* path) {
    const bool gui = QThread::currentThread() == qApp->thread();
    QMutexLocker lock(&heardLock);
    heard.push_back({path, gui});
}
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

std::vector<Heard> taken(std::vector<Heard>& heard) {
    QMutexLocker lock(&heardLock);
    std::vector<Heard> copy;
    copy.swap(heard);
    return copy;
}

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
        om_fsevent_set_callback(nullptr);
        om_fsevent_set_paths(nullptr, 0);
        letGuiRun(0);
    }
    QString file(const char* name) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        writeFile(path, "start\n");
        return path;
    }
};

} // namespace

TEST_F(FseventTest, TheLaterCallbackHearsEachChangeOnce) {
    const QString path = file("watched.txt");
    om_fsevent_add_path(path.toUtf8().constData());
    om_fsevent_set_callback(callbackA);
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
    ASSERT_EQ(watched(), sorted({sub, path}));

    writeFile(sub + "/new.txt", "x");
    ASSERT_TRUE(eventually([&] { return count(heardA) > 0; }));
    letGuiRun(100);
    for (const Heard& h : taken(heardA))
        EXPECT_EQ(h.path, sub.toStdString());

    writeFile(path, "more\n");
    ASSERT_TRUE(eventually([&] { return count(heardA) > 0; }));
    for (const Heard& h : taken(heardA))
        EXPECT_EQ(h.path, path.toStdString());

    om_fsevent_remove_path(path.toUtf8().constData());
    EXPECT_EQ(watched(), QStringList({sub}));
}

TEST_F(FseventTest, APathFreedRightAfterTheCallIsStillWatched) {
    const QString path = file("temporary.txt");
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
        om_fsevent_set_paths(list, 2);
        ASSERT_EQ(watched(), QStringList({c}));
        om_fsevent_set_paths(row.paths, row.count);
        EXPECT_TRUE(watched().isEmpty()) << row.name;
    }
}

TEST_F(FseventTest, ANullCallbackReportsToNobody) {
    const QString path = file("quiet.txt");
    om_fsevent_set_callback(callbackA);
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
        other = QObject::connect(testWatcher(), &QObject::objectNameChanged, [&] { ++renamed; });
    });
    om_fsevent_set_callback(callbackA);
    om_fsevent_set_callback(nullptr);
    onGui([] { testWatcher()->setObjectName("renamed"); });
    EXPECT_EQ(renamed, 1);
    QObject::disconnect(other);
}

TEST_F(FseventTest, CallsFromTheGuiThreadApplyAtOnce) {
    const QString path = file("gui.txt");
    const QByteArray utf8 = path.toUtf8();
    QStringList during;
    onGui([&] {
        om_fsevent_add_path(utf8.constData());
        during = testWatcher()->files();
        const char* none[] = {nullptr};
        om_fsevent_set_paths(none, 0);
    });
    EXPECT_EQ(during, QStringList({path}));
    EXPECT_TRUE(watched().isEmpty());
}
