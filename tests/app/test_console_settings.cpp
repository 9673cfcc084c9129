// Where ormix_console keeps its settings, and what it says when it cannot
// keep the agreement: the program as the user runs it, on the private X
// server, its agreement dialog accepted with the real pointer.
#include "console_program.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Runs an X tool and returns what it printed; empty when it failed.
QString xtool(const QString& program, const QStringList& args) {
    QProcess tool;
    tool.start(program, args);
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

class ConsoleSettings : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "test_app_console_settings";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    void SetUp() override {
        ASSERT_TRUE(programDir.isValid() && home.isValid() && config.isValid() &&
                    runtime.isValid() && elsewhere.isValid());
        ASSERT_TRUE(makeProgramFolder(programDir.path(), APP_FIXTURE_DIR "/init.pyc",
                                      APP_FIXTURE_DIR "/loader.pyc"));
    }

    QString program() const { return QDir(programDir.path()).filePath("ormix_console"); }

    // Starts `command` (the program, or a wrapper around it) from
    // `workingDir` with HOME and XDG_CONFIG_HOME as given; the loader ends
    // the program with status 0.
    void start(QProcess& process, const QString& xdgConfigHome, const QString& workingDir,
               const QStringList& command) {
        QProcessEnvironment env = programEnvironment(xdgConfigHome, runtime.path(), "xcb");
        env.insert("HOME", home.path());
        env.insert("ORMIX_FIXTURE_LOADER", "exit:0");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(workingDir);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(command.first(), command.mid(1));
    }

    // Waits for the agreement dialog and presses "I Accept", the right one
    // of the two buttons at its bottom edge, until the dialog is gone.
    // False when no dialog showed within 30 s or the program ended first.
    static bool acceptAgreement(QProcess& process) {
        const QStringList search = {"search", "--onlyvisible", "--name",
                                    "^Ormix License Agreement$"};
        QDeadlineTimer deadline(30000);
        QString window;
        while (window.isEmpty()) {
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning) return false;
            QThread::msleep(100);
            window = xtool("xdotool", search).section('\n', 0, 0);
        }
        while (!xtool("xdotool", search).isEmpty()) {
            if (deadline.hasExpired()) return false;
            int x = 0, y = 0, width = 0, height = 0;
            for (const QString& line :
                 xtool("xdotool", {"getwindowgeometry", "--shell", window}).split('\n')) {
                const QString value = line.section('=', 1);
                if (line.startsWith("X=")) x = value.toInt();
                if (line.startsWith("Y=")) y = value.toInt();
                if (line.startsWith("WIDTH=")) width = value.toInt();
                if (line.startsWith("HEIGHT=")) height = value.toInt();
            }
            // The button is at least 120 x 25 and sits in the corner, inside
            // the layout's margins.
            xtool("xdotool", {"mousemove", QString::number(x + width - 60),
                              QString::number(y + height - 20), "click", "1"});
            QThread::msleep(300);
        }
        return true;
    }

    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir programDir, home, config, runtime, elsewhere;
};

// A relative XDG_CONFIG_HOME is ignored, as the XDG rule says: the agreement
// accepted in one working directory holds in every other.
TEST_F(ConsoleSettings, ARelativeConfigFolderIsIgnored) {
    QProcess first;
    start(first, "relative-config", elsewhere.path(), {program()});
    ASSERT_TRUE(acceptAgreement(first)) << first.readAll().toStdString();
    Outcome r = finishProgram(first);
    ASSERT_EQ(r.status, 0) << r.output.toStdString();
    ASSERT_FALSE(QDir(elsewhere.path()).exists("relative-config"))
        << "settings stored under the working directory";
    EXPECT_TRUE(
        contents(home.filePath(".config/Ormix/Ormix.conf")).contains("IAgreeToEULAVersion=4"));

    // From another directory: no dialog, the scripts run at once.
    QProcess second;
    start(second, "relative-config", programDir.path(), {program()});
    r = finishProgram(second);
    EXPECT_EQ(r.status, 0) << r.output.toStdString();
    EXPECT_FALSE(QDir(programDir.path()).exists("relative-config"));
}

struct StoreCase {
    const char* name;
    // Runs the program ($2) with the config folder ($1) made unwritable;
    // status 97 when this machine cannot do that.
    const char* wrapper;
};

void PrintTo(const StoreCase& c, std::ostream* os) {
    *os << c.name;
}

class ConsoleAgreementStore : public ConsoleSettings,
                              public ::testing::WithParamInterface<StoreCase> {};

// Accepting when the agreement cannot be stored: the log and the "Error"
// notification (logged too, with no tray on this X server) say so, and the
// settings file keeps what it held.
TEST_P(ConsoleAgreementStore, AFailedStoreIsReportedAndTheFileStaysIntact) {
    const QString conf = QDir(config.path()).filePath("Ormix/Ormix.conf");
    const QByteArray stored = "[General]\nIAgreeToEULAVersion=3\nstartOnLogin=false\n";
    ASSERT_TRUE(QDir(config.path()).mkpath("Ormix"));
    {
        QFile file(conf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(stored);
    }

    QProcess process;
    start(process, config.path(), elsewhere.path(),
          {"/bin/sh", "-c", GetParam().wrapper, "sh", config.path(), program()});
    const bool accepted = acceptAgreement(process);
    const Outcome r = finishProgram(process);
    if (r.status == 97) GTEST_SKIP() << r.output.toStdString();
    ASSERT_TRUE(accepted) << r.output.toStdString();
    EXPECT_EQ(r.status, 0) << r.output.toStdString();
    const QString said = "Could not store the agreement in " + conf;
    EXPECT_TRUE(r.output.contains("\n" + said)) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("Notification: Error: " + said)) << r.output.toStdString();
    EXPECT_EQ(contents(conf), stored);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ConsoleAgreementStore,
    ::testing::Values(
        // No file may grow: the disk is as good as full. Root, whom file
        // modes do not stop, is stopped all the same.
        StoreCase{"Full", R"(trap '' XFSZ; ulimit -f 0; exec "$2")"},
        // The folder mounted read-only, in a mount namespace of the
        // program's own (for root too).
        StoreCase{"ReadOnly",
                  R"(unshare -rm true 2>/dev/null || exit 97; exec unshare -rm sh -c ')"
                  R"(mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" || exit 97; )"
                  R"(exec "$2"' sh "$1" "$2")"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
