// ormix_console as the user runs it: copied with the library, the fixture
// scripts and the interpreter home into a fresh program directory, started
// as a process of its own, judged by its exit status and its output.
#include "console_program.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <filesystem>

namespace {

const QString kFixtureDir = APP_FIXTURE_DIR;

class Console : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "test_app_console";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    void SetUp() override {
        ASSERT_TRUE(programDir.isValid() && elsewhere.isValid() && config.isValid() &&
                    runtime.isValid() && scratch.isValid());
        ASSERT_TRUE(makeProgramFolder(programDir.path(), kFixtureDir + "/init.pyc",
                                      kFixtureDir + "/loader.pyc"));
        ASSERT_TRUE(storeAgreement(config.path()));
    }

    void start(QProcess& process, const QString& loaderMode, const QStringList& args,
               const QString& workingDir, bool underXvfb = false) {
        prepare(process, loaderMode, workingDir, underXvfb ? "xcb" : "offscreen");
        const QString program = QDir(programDir.path()).filePath("ormix_console");
        if (underXvfb)
            process.start(ORMIX_SOURCE_DIR "/scripts/with-xvfb.sh",
                          QStringList{"--", program} + args);
        else
            process.start(program, args);
    }

    // Starts the program through `script`, run by /bin/sh with $1 the
    // program folder: the shell's printf gives it bytes that no QString
    // holds.
    void startThroughShell(QProcess& process, const QString& loaderMode, const QString& script) {
        prepare(process, loaderMode, elsewhere.path(), "offscreen");
        process.start("/bin/sh", {"-c", script, "sh", programDir.path()});
    }

    void prepare(QProcess& process, const QString& loaderMode, const QString& workingDir,
                 const QString& platform) {
        QProcessEnvironment env = programEnvironment(config.path(), runtime.path(), platform);
        env.insert("ORMIX_FIXTURE_LOADER", loaderMode);
        env.insert("ORMIX_FIXTURE_MARKER", markerFile());
        env.insert("ORMIX_FIXTURE_ARGV", argvFile());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(workingDir);
        process.setProcessChannelMode(QProcess::MergedChannels);
    }

    Outcome run(const QString& loaderMode, const QStringList& args, const QString& workingDir,
                bool underXvfb = false) {
        QProcess process;
        start(process, loaderMode, args, workingDir, underXvfb);
        return finishProgram(process);
    }

    QString markerFile() const { return QDir(scratch.path()).filePath("marker"); }
    QString argvFile() const { return QDir(scratch.path()).filePath("argv"); }

    QStringList markerLines() const {
        QFile f(markerFile());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Lets a fixture that waits for the marker's ".go" file go on.
    bool releaseFixture() const {
        QFile go(markerFile() + ".go");
        return go.open(QIODevice::WriteOnly);
    }

    // Waits until the marker file holds `line`; false after 30 s.
    bool waitForMarker(const QString& line) const {
        QDeadlineTimer deadline(30000);
        while (!markerLines().contains(line)) {
            if (deadline.hasExpired()) return false;
            QThread::msleep(20);
        }
        return true;
    }

    QTemporaryDir programDir, elsewhere, config, runtime, scratch;
};

struct ExitCase {
    const char* name;
    const char* loaderMode;
    int status;
};

class ConsoleExit : public Console, public ::testing::WithParamInterface<ExitCase> {};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

// The loop ends while a script thread waits for the GUI thread in
// om_canvas_rect_get, and an exit function joins that thread: the waiting
// call is answered once the loop is over, so the program still ends.
TEST_F(Console, ExitFunctionJoiningAThreadThatWaitsForACanvasDoesNotHang) {
    const Outcome r = run("canvas-wait", {}, elsewhere.path());
    EXPECT_EQ(r.status, 0) << r.output.toStdString();
}

// Started from another directory, the program still finds its scripts:
// the status comes from the loader. The loader ends the loop before it has
// returned, and the exit function it registered still runs, once.
TEST_P(ConsoleExit, StatusIsTheCodeTheScriptsGave) {
    const Outcome r = run(GetParam().loaderMode, {}, elsewhere.path());
    EXPECT_EQ(r.status, GetParam().status) << r.output.toStdString();
    EXPECT_EQ(markerLines(), QStringList({"exit"})) << r.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Codes, ConsoleExit,
                         ::testing::Values(ExitCase{"Zero", "exit:0", 0},
                                           ExitCase{"Three", "exit:3", 3},
                                           // Only the low 8 bits survive: -1 is 255.
                                           ExitCase{"MinusOne", "exit:-1", 255},
                                           // The code is read when the loop has ended,
                                           // before the exit functions run.
                                           ExitCase{"AskedAgainAtExit", "exit-at-exit", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SignalCase {
    const char* name;
    int first;          // ends the event loop
    int second;         // comes while the exit functions run
    const char* logged; // the program's line about the first
};

class ConsoleSignal : public Console, public ::testing::WithParamInterface<SignalCase> {};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

// A logout or a service manager ends the program with a signal: the loop
// ends as with "Quit Ormix", the scripts' exit functions run, and a second
// signal while they run changes nothing.
TEST_P(ConsoleSignal, QuitsInOrderAndRunsTheExitFunctions) {
    // The program leaves alone a signal it was started with ignored (as a
    // background job is): start it with the usual dispositions.
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        signal(number, SIG_DFL);
    QProcess process;
    start(process, "wait-at-exit", {}, elsewhere.path());
    QString output;
    ASSERT_TRUE(waitForOutput(process, output, "[DONE] APP_READY")) << output.toStdString();

    ASSERT_EQ(kill(pid_t(process.processId()), GetParam().first), 0);
    EXPECT_TRUE(waitForMarker("quitting")) << output.toStdString();
    ASSERT_EQ(kill(pid_t(process.processId()), GetParam().second), 0);
    // Lets the exit function return once the second signal has had time to
    // do whatever it would do.
    QThread::msleep(200);
    ASSERT_TRUE(releaseFixture());

    Outcome r = finishProgram(process);
    r.output.prepend(output);
    EXPECT_EQ(r.status, 255) << r.output.toStdString();
    EXPECT_EQ(markerLines(), QStringList({"quitting", "exit"})) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(GetParam().logged)) << r.output.toStdString();
}

// A signal while the loader is still busy: the loop ends at once, the
// loader runs to its end, and then the exit functions it registered run,
// once. A second signal meanwhile changes nothing.
TEST_P(ConsoleSignal, WhileTheLoaderRunsQuitsOnceItReturnedAndRunsItsExitFunctions) {
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        signal(number, SIG_DFL);
    QProcess process;
    start(process, "slow", {}, elsewhere.path());
    QString output;
    ASSERT_TRUE(waitForOutput(process, output, "fixture: loading")) << output.toStdString();

    ASSERT_EQ(kill(pid_t(process.processId()), GetParam().first), 0);
    ASSERT_TRUE(waitForOutput(process, output, GetParam().logged)) << output.toStdString();
    ASSERT_EQ(kill(pid_t(process.processId()), GetParam().second), 0);
    QThread::msleep(200);
    EXPECT_TRUE(markerLines().isEmpty()) << "exit functions ran while the loader was running";
    ASSERT_TRUE(releaseFixture());

    Outcome r = finishProgram(process);
    r.output.prepend(output);
    EXPECT_EQ(r.status, 255) << r.output.toStdString();
    EXPECT_EQ(markerLines(), QStringList({"exit"})) << r.output.toStdString();
    EXPECT_EQ(r.output.count("Quitting on"), 1) << r.output.toStdString();
}

// The example scripts with "--quit-after 0": the loader's timer ends the
// loop while the loader is still finishing, and its exit function runs all
// the same, once.
TEST_F(Console, ExampleQuittingAtOnceStillRunsItsExitFunction) {
    QTemporaryDir exampleDir;
    ASSERT_TRUE(exampleDir.isValid());
    ASSERT_TRUE(makeProgramFolder(exampleDir.path(), ORMIX_PROGRAM_DIR "/init.pyc",
                                  ORMIX_PROGRAM_DIR "/loader.pyc"));
    QProcess process;
    process.setProcessEnvironment(programEnvironment(config.path(), runtime.path(), "offscreen"));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QDir(exampleDir.path()).filePath("ormix_console"), {"--quit-after", "0", "7"});
    const Outcome r = finishProgram(process);
    EXPECT_EQ(r.status, 7) << r.output.toStdString();
    EXPECT_EQ(r.output.count("loader: exit functions ran"), 1) << r.output.toStdString();
}

// Started with SIGHUP ignored, as `nohup` starts it, the program keeps
// running through a hangup.
TEST_F(Console, AHangupItWasToldToIgnoreLeavesItRunning) {
    signal(SIGHUP, SIG_IGN);
    QProcess process;
    start(process, "", {}, elsewhere.path());
    signal(SIGHUP, SIG_DFL);
    QString output;
    ASSERT_TRUE(waitForOutput(process, output, "[DONE] APP_READY")) << output.toStdString();
    ASSERT_EQ(kill(pid_t(process.processId()), SIGHUP), 0);
    EXPECT_FALSE(process.waitForFinished(500)) << output.toStdString();
    ASSERT_EQ(kill(pid_t(process.processId()), SIGTERM), 0);
    const Outcome r = finishProgram(process);
    EXPECT_EQ(r.status, 255) << (output + r.output).toStdString();
    EXPECT_EQ(markerLines(), QStringList({"exit"})) << (output + r.output).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleSignal,
                         ::testing::Values(SignalCase{"Term", SIGTERM, SIGTERM,
                                                      "Quitting on SIGTERM"},
                                           SignalCase{"Int", SIGINT, SIGTERM, "Quitting on SIGINT"},
                                           SignalCase{"Hup", SIGHUP, SIGINT, "Quitting on SIGHUP"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The scripts' prints and the program's log lines share the terminal; a
// print's line end must not come apart from its text, whatever
// PYTHONUNBUFFERED says.
TEST_F(Console, ScriptLinesAndLogLinesStayWhole) {
    qputenv("PYTHONUNBUFFERED", "1");
    const Outcome r = run("print-race", {}, elsewhere.path());
    qunsetenv("PYTHONUNBUFFERED");
    EXPECT_EQ(r.status, 0) << r.output.toStdString();
    const QRegularExpression printed("^fixture: line \\d+$"),
        notice("^Notification: race: notice \\d+$");
    int prints = 0, notices = 0;
    QStringList broken;
    for (const QString& line : r.output.split('\n')) {
        if (printed.match(line).hasMatch())
            ++prints;
        else if (notice.match(line).hasMatch())
            ++notices;
        else if (line.contains("fixture: line") || line.contains("Notification: race"))
            broken << line;
    }
    EXPECT_TRUE(broken.isEmpty()) << broken.size() << " broken lines, the first: "
                                  << broken.mid(0, 3).join(" | ").toStdString();
    EXPECT_EQ(prints, 2000);
    EXPECT_EQ(notices, 2000);
}

TEST_F(Console, DashTEndsAFailedStartWithStatus255) {
    ASSERT_TRUE(QFile::remove(QDir(programDir.path()).filePath("init.pyc")));
    const Outcome r = run("exit:3", {"-t"}, elsewhere.path());
    EXPECT_EQ(r.status, 255) << r.output.toStdString();
    // The step's failure line and the "-t" rule's own line; the loop may end
    // before the scheduler logs the step as failed.
    EXPECT_EQ(r.output.count("\"Failed to set up Python environment:\""), 2)
        << r.output.toStdString();
    EXPECT_FALSE(r.output.contains("[RUN ] APP_READY"));
}

// An argument that is not UTF-8 (a Latin-1 "café") reaches the scripts as
// Python's own command line has it, surrogate escaped, and they run.
TEST_F(Console, AnArgumentThatIsNotUtf8ReachesTheScripts) {
    QProcess process;
    startThroughShell(process, "exit:0", R"sh(exec "$1/ormix_console" "$(printf 'caf\351')" -t)sh");
    const Outcome r = finishProgram(process);
    EXPECT_EQ(r.status, 0) << r.output.toStdString();
    QFile seen(argvFile());
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly)) << r.output.toStdString();
    EXPECT_EQ(seen.readAll().split('\n').mid(1), QList<QByteArray>({"caf\xe9", "-t", ""}));
}

// A program folder whose path is not UTF-8 is refused at once with what to
// do, before the interpreter or anything else starts.
TEST_F(Console, AProgramFolderWhosePathIsNotUtf8IsRefused) {
    namespace fs = std::filesystem;
    const fs::path odd = fs::path(programDir.path().toStdString()) / "caf\xe9";
    fs::create_directory(odd);
    for (const char* file : {"ormix_console", "libormix.so", "EULA.txt", "init.pyc", "loader.pyc"})
        fs::copy_file(fs::path(programDir.path().toStdString()) / file, odd / file);
    fs::copy(fs::path(programDir.path().toStdString()) / "python", odd / "python",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);

    QProcess process;
    startThroughShell(process, "exit:0", R"sh(exec "$1/caf$(printf '\351')/ormix_console" -t)sh");
    const Outcome r = finishProgram(process);
    EXPECT_EQ(r.status, 1) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("Ormix cannot start from " + programDir.path() + "/caf\ufffd"))
        << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("so that the whole path is valid UTF-8"))
        << r.output.toStdString();
    EXPECT_FALSE(r.output.contains("[INIT]")) << r.output.toStdString();
    EXPECT_FALSE(QFile::exists(argvFile()));
}

// Plug-ins are looked for beside the program, never in the directory the
// program is started from.
TEST_F(Console, PluginsComeFromTheProgramDirectoryOnly) {
    QDir(programDir.path()).mkpath("plugins/platforms");
    QDir(elsewhere.path()).mkpath("plugins/platforms");
    qputenv("QT_DEBUG_PLUGINS", "1");
    const Outcome r = run("exit:0", {}, elsewhere.path());
    qunsetenv("QT_DEBUG_PLUGINS");
    EXPECT_EQ(r.status, 0) << r.output.toStdString();
    const QString ours = QDir(programDir.path()).filePath("plugins/platforms");
    const QString theirs = QDir(elsewhere.path()).filePath("plugins/platforms");
    EXPECT_TRUE(r.output.contains(ours)) << r.output.toStdString();
    EXPECT_FALSE(r.output.contains(theirs)) << r.output.toStdString();
}

TEST_F(Console, RunsOnARealXDisplay) {
    const Outcome r = run("exit:0", {}, elsewhere.path(), true);
    EXPECT_EQ(r.status, 0) << r.output.toStdString();
}

} // namespace
