// ormix_console as the user runs it, for the tests that start it as a process
// of its own: a fresh program folder holding copies of the program and the
// library, the interpreter home's links, the agreement text and the scripts
// under test, with a settings store where the agreement is already given.
#pragma once

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <filesystem>

struct Outcome {
    int status = -1000; // exit status, or -1000 when it did not exit normally
    QString output;     // standard output and error together
};

// Fills the folder `dir` from the build's program folder and the compiled
// scripts init.pyc and loader.pyc; false (with a test failure) when a copy
// fails.
inline bool makeProgramFolder(const QString& dir, const QString& initPyc,
                              const QString& loaderPyc) {
    const QString build = ORMIX_PROGRAM_DIR;
    const QDir program(dir);
    const QList<QPair<QString, QString>> copies = {{build + "/ormix_console", "ormix_console"},
                                                   {build + "/libormix.so", "libormix.so"},
                                                   {build + "/EULA.txt", "EULA.txt"},
                                                   {initPyc, "init.pyc"},
                                                   {loaderPyc, "loader.pyc"}};
    for (const auto& [from, to] : copies) {
        if (!QFile::copy(from, program.filePath(to))) {
            ADD_FAILURE() << "cannot copy " << from.toStdString();
            return false;
        }
    }
    // The interpreter home is a tree of links to the system's library
    // folders: copy the links themselves.
    namespace fs = std::filesystem;
    fs::copy((build + "/python").toStdString(), program.filePath("python").toStdString(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return true;
}

// Stores the agreement in the settings store under `configDir`
// (XDG_CONFIG_HOME), so that no dialog waits for a click.
inline bool storeAgreement(const QString& configDir) {
    QDir(configDir).mkpath("Ormix");
    QFile conf(QDir(configDir).filePath("Ormix/Ormix.conf"));
    if (!conf.open(QIODevice::WriteOnly)) return false;
    conf.write("[General]\nIAgreeToEULAVersion=4\n");
    return true;
}

// A path as a value in a sanitizer option string, which splits at blanks,
// commas and colons: quoted, with the quote character the path lacks.
inline QString sanitizerOptionValue(const QString& path) {
    const QChar quote = path.contains('"') ? '\'' : '"';
    return quote + path + quote;
}

// The environment the program runs in: the system's, with its own settings
// store and runtime folder, the given Qt platform, and the sanitizer
// builds' leak suppressions.
inline QProcessEnvironment programEnvironment(const QString& configDir, const QString& runtimeDir,
                                              const QString& platform) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", configDir);
    env.insert("XDG_RUNTIME_DIR", runtimeDir);
    env.insert("QT_QPA_PLATFORM", platform);
    env.remove("LD_LIBRARY_PATH"); // the program must find its library by itself
    env.insert("LSAN_OPTIONS", "suppressions=" + sanitizerOptionValue(APP_LSAN_SUPPRESSIONS));
    return env;
}

// Waits (at most 60 s) for the program to end and collects what it wrote.
inline Outcome finishProgram(QProcess& process) {
    Outcome r;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "ormix_console did not end within 60 s";
    }
    r.output = QString::fromUtf8(process.readAll());
    if (process.exitStatus() == QProcess::NormalExit) r.status = process.exitCode();
    return r;
}

// Reads the program's output into `seen` until it holds `text`; false once
// the program has ended without it, or after 30 s.
inline bool waitForOutput(QProcess& process, QString& seen, const QString& text) {
    QDeadlineTimer deadline(30000);
    while (!seen.contains(text)) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning) return false;
        process.waitForReadyRead(100);
        seen += QString::fromUtf8(process.readAll());
    }
    return true;
}
