// The examples that run with `scripts/run.sh --scripts examples/NAME`, each
// started as the user starts it, on the private X server: it ends by itself
// with 0, prints what it found, and the overlays show on the screen.
#include "console_program.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

namespace {

const QString kBuildDir = ORMIX_PROGRAM_DIR;
const QString kExamplesDir = EXAMPLES_BUILD_DIR;
const QString kSourceDir = ORMIX_SOURCE_DIR;
const QString kOwnModules = kSourceDir + "/tests/app/fixtures/own_modules";
const QRgb kGridGreen = qRgb(0, 200, 80);

class ExampleRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "test_app_example_runs";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }

    void SetUp() override {
        ASSERT_TRUE(programDir.isValid() && config.isValid() && runtime.isValid());
        ASSERT_TRUE(storeAgreement(config.path()));
    }

    void start(const QString& example, const QStringList& args) {
        ASSERT_TRUE(makeProgramFolder(programDir.path(), kBuildDir + "/init.pyc",
                                      kExamplesDir + "/" + example + "/loader.pyc"));
        run(args);
    }

    // Makes the program folder from a scripts folder as
    // `scripts/run.sh --scripts DIR` does.
    void makeOwnProgramFolder(const QString& scriptsDir) {
        QProcess make;
        make.setProcessChannelMode(QProcess::MergedChannels);
        make.start(PYTHON_EXECUTABLE,
                   {kSourceDir + "/scripts/program_folder.py", kBuildDir, scriptsDir,
                    kSourceDir + "/examples/init.py", programDir.path()});
        ASSERT_TRUE(make.waitForFinished(60000));
        ASSERT_EQ(make.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(make.exitCode(), 0) << make.readAll().toStdString();
    }

    void run(const QStringList& args) {
        QProcessEnvironment env = programEnvironment(config.path(), runtime.path(), "xcb");
        // The examples' callbacks come from the GUI thread, for which the
        // interpreter (never finalised) keeps state until the process ends.
        // The system's interpreter has no frame pointers, so the sanitizer
        // builds' leak stacks of it end in unknown frames that no
        // suppression can name. The console tests check the program's own
        // leaks; these runs check the examples.
        const QString asan = env.value("ASAN_OPTIONS");
        env.insert("ASAN_OPTIONS", asan.isEmpty() ? "detect_leaks=0" : asan + ":detect_leaks=0");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QDir(programDir.path()).filePath("ormix_console"), args);
    }

    // The lines the example printed with its own prefix, without it.
    static QStringList printed(const QString& output, const QString& example) {
        QStringList lines;
        for (const QString& line : output.split('\n'))
            if (line.startsWith(example + ": ")) lines << line.mid(example.size() + 2);
        return lines;
    }

    QTemporaryDir programDir, config, runtime;
    QProcess process;
};

TEST_F(ExampleRun, OverlayGridShowsItsNumberedCells) {
    // The grid stays for 10 s, long enough for a loaded machine to see it.
    start("overlay_grid", {"--seconds", "10"});
    QString seen;
    ASSERT_TRUE(waitForOutput(process, seen, "cells numbered")) << seen.toStdString();
    // The example prints once the frame is drawn; the X server shows it a
    // moment later.
    QImage screen;
    const QRect geometry = QGuiApplication::primaryScreen()->geometry();
    const int cellW = geometry.width() / 4, cellH = geometry.height() / 3;
    const bool shown = QTest::qWaitFor(
        [&] {
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return screen.pixel(cellW / 2, cellH / 2) == kGridGreen;
        },
        10000);
    EXPECT_TRUE(shown) << "no grid on the screen";
    // The vertical lines, the middle strokes of "1" and "2", and a clear spot
    // between them (black: Xvfb composes nothing behind a clear window).
    const int lineX = (geometry.width() - 2) / 4;
    EXPECT_EQ(screen.pixel(lineX, cellH / 4), kGridGreen);
    EXPECT_EQ(screen.pixel(cellW / 2, cellH / 2), kGridGreen);
    EXPECT_EQ(screen.pixel(cellW + cellW / 2, cellH / 2), kGridGreen);
    EXPECT_NE(screen.pixel(cellW / 2, cellH / 4), kGridGreen);

    const Outcome r = finishProgram(process);
    const QString output = seen + r.output;
    EXPECT_EQ(r.status, 0) << output.toStdString();
    EXPECT_EQ(printed(output, "overlay_grid"),
              QStringList({QString("4 x 3 cells numbered 1 to 12 on a canvas at 0,0 %1x%2; "
                                   "clicks go through")
                               .arg(geometry.width())
                               .arg(geometry.height()),
                           "done"}))
        << output.toStdString();
}

TEST_F(ExampleRun, TextBoxesFramesEveryWordOfAWindow) {
    // A window of one line of text, drawn where the test knows each word.
    const QStringList words = {"Open", "the", "file", "menu"};
    QFont font("DejaVu Sans");
    font.setPixelSize(24);
    const QFontMetrics metrics(font);
    QPixmap text(420, 60);
    text.fill(Qt::white);
    QPainter painter(&text);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(20, 40, words.join(' '));
    painter.end();
    QLabel window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setPixmap(text);
    window.setContentsMargins(0, 0, 0, 0);
    window.setFixedSize(text.size());
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The example grabs the screen at once: wait until the text is on it.
    const QImage drawn = text.toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QRect at = window.geometry();
            const QPixmap shown = QGuiApplication::primaryScreen()->grabWindow(
                0, at.x(), at.y(), drawn.width(), drawn.height());
            return shown.toImage().convertToFormat(QImage::Format_RGB32) == drawn;
        },
        30000))
        << "the window's text is not on the screen";

    start("text_boxes", {"--seconds", "0"});
    const Outcome r = finishProgram(process);
    EXPECT_EQ(r.status, 0) << r.output.toStdString();
    const QStringList lines = printed(r.output, "text_boxes");
    const QRegularExpression boxLine("^word at (\\d+),(\\d+) (\\d+)x(\\d+)$");
    QList<QRect> boxes;
    for (const QString& line : lines) {
        const auto m = boxLine.match(line);
        if (m.hasMatch())
            boxes << QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                           m.captured(4).toInt());
    }
    ASSERT_FALSE(lines.isEmpty()) << r.output.toStdString();
    EXPECT_EQ(lines.first(), QString("%1 words on the 1280x720 screen").arg(boxes.size()));
    const QRect area = window.frameGeometry();
    for (const QRect& box : boxes)
        EXPECT_TRUE(area.contains(box))
            << "a box outside the window: " << lines.join("\n").toStdString();
    // Each word's middle lies in a box of its own size: one box per word.
    int x = area.x() + 20;
    for (const QString& word : words) {
        const int width = metrics.horizontalAdvance(word);
        const QPoint middle(x + width / 2, area.y() + 40 - metrics.ascent() / 2);
        bool framed = false;
        for (const QRect& box : boxes)
            framed = framed || (box.contains(middle) && box.width() < width + metrics.height());
        EXPECT_TRUE(framed) << word.toStdString() << ":\n" << lines.join("\n").toStdString();
        x += width + metrics.horizontalAdvance(' ');
    }
    EXPECT_EQ(lines.last(), "done");
}

TEST_F(ExampleRun, VoiceCommandsHearsEachSpokenCommand) {
    start("voice_commands", {});
    const Outcome r = finishProgram(process);
    EXPECT_EQ(r.status, 0) << r.output.toStdString();
    const QStringList lines = printed(r.output, "voice_commands");
    for (const char* expected : {"'open the file' is a command", "'scroll down' is a command",
                                 "'open the tab' is not a command", "3 utterances"})
        EXPECT_TRUE(lines.contains(expected)) << expected << ":\n" << r.output.toStdString();
    EXPECT_TRUE(lines.filter(QRegularExpression("^grammar of 3 commands: 7 states, ")).size() == 1)
        << r.output.toStdString();
    // The recording: a second of silence before each command. An utterance
    // starts up to its 0.3 s lead-in before the command and lasts as long
    // as the command with the lead-in and the 0.5 s of silence that ended it.
    const QRegularExpression utterance("^utterance \\d starts at ([\\d.]+) s, lasts ([\\d.]+) s$");
    double previousEnd = 0;
    int heard = 0;
    for (const QString& line : lines) {
        const auto m = utterance.match(line);
        if (!m.hasMatch()) continue;
        const double start = m.captured(1).toDouble(), length = m.captured(2).toDouble();
        EXPECT_GT(start, previousEnd + 0.5) << line.toStdString();
        EXPECT_GT(length, 1.0) << line.toStdString();
        EXPECT_LT(length, 3.0) << line.toStdString();
        previousEnd = start + length;
        ++heard;
    }
    EXPECT_EQ(heard, 3) << r.output.toStdString();
}

// A scripts folder larger than its loader: the modules and packages beside
// the loader import.
TEST_F(ExampleRun, OwnScriptsImportTheModulesBesideTheLoader) {
    ASSERT_NO_FATAL_FAILURE(makeOwnProgramFolder(kOwnModules));
    run({"-t"}); // a loader that fails ends the program
    const Outcome r = finishProgram(process);
    EXPECT_EQ(r.status, 7) << r.output.toStdString();
    EXPECT_EQ(printed(r.output, "own_modules"),
              QStringList({"greetings from helper and tools.words.greeting"}))
        << r.output.toStdString();
}

// A module removed from the scripts folder no longer imports: the program
// folder made before keeps nothing of it. The program is started in the
// scripts folder, which it does not import from either.
TEST_F(ExampleRun, OwnScriptsForgetARemovedModule) {
    QTemporaryDir scripts;
    ASSERT_TRUE(scripts.isValid());
    namespace fs = std::filesystem;
    fs::copy(kOwnModules.toStdString(), scripts.path().toStdString(), fs::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(makeOwnProgramFolder(scripts.path()));
    ASSERT_TRUE(QFile::rename(scripts.filePath("helper.py"), scripts.filePath("helper.txt")));
    ASSERT_NO_FATAL_FAILURE(makeOwnProgramFolder(scripts.path()));
    // The module's source in the working directory, where a program that
    // searched it would find it.
    ASSERT_TRUE(QFile::copy(scripts.filePath("helper.txt"), scripts.filePath("helper.py")));
    process.setWorkingDirectory(scripts.path());
    run({"-t"});
    const Outcome r = finishProgram(process);
    EXPECT_EQ(r.status, 255) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("ModuleNotFoundError: No module named 'helper'"))
        << r.output.toStdString();
    EXPECT_TRUE(printed(r.output, "own_modules").isEmpty()) << r.output.toStdString();
}

} // namespace
