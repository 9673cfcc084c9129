// What the in-process application tests share: a fixture that gives one
// App a fresh settings store and the fixture scripts' switches, a log
// capture, and readers for the tray menu.
//
// One App (and one interpreter) per process: CTest runs each case in a
// process of its own; run directly, a program runs its first case only.
#pragma once

#include "App.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

inline QMutex logMutex;
inline QStringList logLines; // guarded by logMutex

inline void captureLog(QtMsgType, const QMessageLogContext&, const QString& text) {
    QMutexLocker lock(&logMutex);
    logLines << text;
    fprintf(stderr, "%s\n", qPrintable(text));
}

inline QStringList capturedLog() {
    QMutexLocker lock(&logMutex);
    return logLines;
}

// The scheduler's lines without their time stamps.
inline QStringList schedulerLines() {
    QStringList lines;
    for (const QString& line : capturedLog()) {
        for (const char* tag : {"[INIT]", "[RUN ]", "[DONE]", "[FAIL]"}) {
            const int at = line.indexOf(tag);
            if (at >= 0) lines << line.mid(at);
        }
    }
    return lines;
}

inline bool logged(const QString& text) {
    return capturedLog().contains(text);
}

struct Entry {
    QString text; // "-" for a separator
    bool enabled;
    bool operator==(const Entry& o) const { return text == o.text && enabled == o.enabled; }
};

inline std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << "{" << e.text.toStdString() << (e.enabled ? "" : ", disabled") << "}";
}

inline std::vector<Entry> entries(const QMenu& menu) {
    std::vector<Entry> out;
    for (QAction* a : menu.actions())
        out.push_back({a->isSeparator() ? "-" : a->text(), a->isEnabled()});
    return out;
}

inline QAction* findAction(const QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

class AppInProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        static bool appMade = false;
        if (appMade) GTEST_SKIP() << "one App per process: run the cases one by one (ctest does)";
        appMade = true;
        ASSERT_TRUE(config.isValid() && runtime.isValid() && scratch.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        qputenv("ORMIX_FIXTURE_ARGV", argvFile().toUtf8());
        qputenv("ORMIX_FIXTURE_MARKER", markerFile().toUtf8());
        qunsetenv("ORMIX_FIXTURE_LOADER");
        qInstallMessageHandler(captureLog);
    }

    void TearDown() override { qInstallMessageHandler(nullptr); }

    void storeAgreement(int version) {
        QDir(config.path()).mkpath("Ormix");
        QFile conf(config.filePath("Ormix/Ormix.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(QString("[General]\nIAgreeToEULAVersion=%1\n").arg(version).toUtf8());
    }

    void makeApp() {
        for (std::string& arg : args)
            argvStore.push_back(arg.data());
        argvStore.push_back(nullptr);
        argc = int(args.size());
        app = std::make_unique<App>(argc, argvStore.data());
    }

    bool waitForLine(const QString& line) {
        return QTest::qWaitFor([&] { return schedulerLines().contains(line); }, 30000);
    }

    // Ends the event loop through the tray menu's own quit entry and
    // returns the exit code the console program would use.
    int quitFromTray() {
        QAction* quit = findAction(app->trayMenu, "Quit Ormix");
        EXPECT_NE(quit, nullptr);
        if (quit) QTimer::singleShot(0, quit, &QAction::trigger);
        app->exec();
        return app->platform.exitCode();
    }

    QStringList readLines(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QString argvFile() const { return scratch.filePath("argv"); }
    QString markerFile() const { return scratch.filePath("marker"); }

    QTemporaryDir config, runtime, scratch;
    // The command line; Qt takes "-platform offscreen" out, the scripts see
    // the rest. It must outlive the App.
    std::vector<std::string> args{"ormix_under_test", "-platform", "offscreen", "--flag"};
    std::vector<char*> argvStore;
    int argc = 0;
    std::unique_ptr<App> app;
};
