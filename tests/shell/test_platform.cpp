// The platform layer: exit code and quitting, notifications, start on login
// through the XDG autostart entry, and the window helpers.
#include "Platform.h"
#include "autostart.h"
#include "config_folder.h"

#include "shell_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Points XDG_CONFIG_HOME somewhere else for one test, and back afterwards.
class ScopedEnv {
  public:
    // Records whether the variable was set at all, so the destructor can tell "unset" apart from
    // "set to empty" when it puts things back.
    ScopedEnv(const char* name, const QByteArray& value)
        : name(name), old(qgetenv(name)), had(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }

  private:
    // Only the pointer is kept, so name must outlive the object. Every use here passes a string
    // literal.
    const char* name;
    QByteArray old;
    bool had;
};

TEST(PlatformExit, TheLastCodeStoredFromAnotherThreadWinsAndTheLoopEnds) {
    Platform platform;
    // -1 is the code before any exit() call.
    EXPECT_EQ(platform.exitCode(), -1);

    // The timer fires once the loop runs, and the thread calls exit() twice from outside the main
    // thread. The stored code is the last one, 7, and runEventLoop() returning true is taken as
    // the loop having ended.
    QTimer::singleShot(0, [&] {
        std::thread([&] {
            platform.exit(3);
            platform.exit(7);
        }).join();
    });
    EXPECT_TRUE(runEventLoop());
    EXPECT_EQ(platform.exitCode(), 7);
}

TEST(PlatformExit, AnExitBeforeTheLoopRunsEndsItOnceItStarts) {
    Platform platform;
    // exit() is called before any loop runs, and the later loop still ends with code 0.
    platform.exit(0);
    EXPECT_TRUE(runEventLoop());
    EXPECT_EQ(platform.exitCode(), 0);
}

TEST(PlatformNotify, TextJoinsSubtitleAndBody) {
    struct Row {
        QString subtitle, body, text;
    };
    // A null and an empty subtitle give the same result. A newline joins the two parts only when
    // both are non-empty, e.g. "sub" and "body" give "sub\nbody" while "sub" and "" give just
    // "sub".
    const Row rows[] = {
        {QString(), "body", "body"}, {"", "body", "body"},      {"sub", "body", "sub\nbody"},
        {"sub", "", "sub"},          {"sub", QString(), "sub"}, {QString(), QString(), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.subtitle.toStdString() + "/" + row.body.toStdString());
        EXPECT_EQ(Platform::notificationText(row.subtitle, row.body), row.text);
    }
}

TEST(PlatformNotify, WithoutATrayTheNotificationIsLoggedOnTheGuiThread) {
    LogCapture log;
    Platform platform;
    auto* icon = new QSystemTrayIcon;
    platform.setTrayIcon(icon);
    // The icon is deleted while the platform still holds it. Both calls must then fall back to an
    // info log line, "Notification: title: text".
    delete icon; // the tray icon goes first at shutdown; notifying must stay safe

    // The call made from the other thread comes first but is queued. The call made on the GUI
    // thread is logged at once, so it is the first line.
    std::thread([&] { platform.notify("Error", "", "Failed to set up", false); }).join();
    platform.notify("Title", "Sub", "Body", true);
    ASSERT_TRUE(waitUntil([&] { return log.texts(QtInfoMsg).size() == 2; }));

    // Every captured line, including the queued one, must have been logged on the application's
    // main thread.
    const auto messages = log.messages();
    QStringList texts;
    for (const LoggedMessage& m : messages) {
        texts << m.text;
        EXPECT_EQ(m.thread, QCoreApplication::instance()->thread());
    }
    // The call made on the GUI thread runs at once; the other one was queued.
    EXPECT_EQ(texts, QStringList({"Notification: Title: Sub\nBody",
                                  "Notification: Error: Failed to set up"}));
}

TEST(PlatformNotify, ANotificationStillQueuedWhenThePlatformGoesIsDropped) {
    LogCapture log;
    {
        Platform platform;
        // The notification is queued from another thread, and the Platform is destroyed before any
        // loop delivers it. settle() must then log nothing.
        std::thread([&] { platform.notify("late", "", "never shown", false); }).join();
    }
    settle();
    EXPECT_TRUE(log.texts(QtInfoMsg).isEmpty());
}

TEST(PlatformWindow, HelpersSetAndClearTheirWindowFlags) {
    struct Row {
        const char* name;
        void (*helper)(QWindow*, bool);
        Qt::WindowFlags whenTrue;
        Qt::WindowFlags whenFalse;
    };
    // Staying on top sets these two flags together and clears them together.
    const Qt::WindowFlags onTop =
        Qt::WindowStaysOnTopHint | Qt::MaximizeUsingFullscreenGeometryHint;
    const Row rows[] = {
        {"stay on top", &Platform::setStayOnTop, onTop, {}},
        {"accepts input", &Platform::setAcceptsInput, {}, Qt::WindowTransparentForInput},
        {"accepts focus", &Platform::setAcceptsFocus, {}, Qt::WindowDoesNotAcceptFocus},
    };
    // Only these bits may change. base checks that every other flag, including any the platform
    // added in create(), is left alone.
    const Qt::WindowFlags touched =
        onTop | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWindow window;
        window.setFlags(Qt::Tool | Qt::FramelessWindowHint);
        window.create();
        const Qt::WindowFlags base = window.flags();
        // Alternating twice checks that each helper both sets and clears its flags, and that
        // repeating a value changes nothing.
        for (bool value : {true, false, true, false}) {
            row.helper(&window, value);
            EXPECT_EQ(window.flags() & touched, value ? row.whenTrue : row.whenFalse);
            EXPECT_EQ(window.flags() & ~touched, base);
        }
    }
}

TEST(PlatformAutostart, ExecValueQuotesThePathByTheDesktopEntryRules) {
    struct Row {
        QString program;
        QString written; // as it appears after "Exec=" in the file
    };
    // Two layers of escaping apply. Inside the quotes, Exec quoting puts a backslash before ", `,
    // $ and \, and then the key-file escaping doubles every backslash. So a"b becomes "/a\\"b" and
    // a\b becomes "/a\\\\b". A newline and a tab become \n and \t, % is doubled to %%, and spaces
    // and non-ASCII letters stay as they are.
    const Row rows[] = {
        {"/opt/ormix/ormix_console", R"("/opt/ormix/ormix_console")"},
        {"/home/me/My Apps/ormix", R"("/home/me/My Apps/ormix")"},
        {"/a\"b", R"("/a\\"b")"},
        {"/a`b", R"("/a\\`b")"},
        {"/a$HOME", R"("/a\\$HOME")"},
        {"/a\\b", R"("/a\\\\b")"},
        {"/100%/x %f", R"("/100%%/x %%f")"},
        {"/a\nb\tc", R"("/a\nb\tc")"},
        {"/ünï/código", R"("/ünï/código")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program.toStdString());
        EXPECT_EQ(Autostart::execValue(row.program), row.written);
    }
}

// Reading the entry back gives the very path that was written, whatever
// characters it holds.
TEST(PlatformAutostart, TheProgramReadBackIsThePathWritten) {
    QTemporaryDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().toUtf8());
    // Each name is first created as a real file, because install() refuses a program that does not
    // exist. The names cover quoting characters, a trailing backslash, a carriage return and a
    // leading space.
    const QString names[] = {
        "My Apps", "a\"b", "a`b",  "a$HOME", "a\\b",  "a\\", "\\s",  "100%",
        "%%f",     "a\nb", "a\tb", "a\rb",   " lead", "ünï", "\\\"", "\\%%\\$",
    };
    for (const QString& name : names) {
        const QString program = config.filePath(name);
        SCOPED_TRACE(program.toStdString());
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_TRUE(Autostart::install(program));
        EXPECT_EQ(Autostart::installed().program, program);
    }
}

// Entries written by hand: the first word of the Exec key of the group
// "[Desktop Entry]", however it is quoted and spaced, read as GLib reads the
// file (the last of two keys, a group header after blanks).
TEST(PlatformAutostart, TheProgramIsTheFirstWordOfTheEntrysExecKey) {
    QTemporaryDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().toUtf8());
    // With no file at the entry path, the program read back is empty.
    EXPECT_EQ(Autostart::installed().program, "") << "no entry";
    struct Row {
        QByteArray entry;
        QString program;
    };
    // Worked cases: %% reads as %, and \$ inside quotes reads as $. An unclosed quote, an empty
    // Exec, a commented, localized or TryExec key, or a key before any group gives "". A repeated
    // key or repeated group is read with its last Exec winning.
    const Row rows[] = {
        {"[Desktop Entry]\nExec=/usr/bin/ormix --hidden %u\n", "/usr/bin/ormix"},
        {"[Desktop Entry]\nExec =  \"/a b/c\" x\n", "/a b/c"},
        {"[Desktop Entry]\r\nExec=/crlf\r\n", "/crlf"},
        {"[Other]\nExec=/other\n[Desktop Entry]\nExec=/mine\n", "/mine"},
        {"[Desktop Entry]\nExec=\"/a\\$b\"\n", "/a$b"},
        {"[Desktop Entry]\nExec=/opt/100%%\n", "/opt/100%"},
        {"[Desktop Entry]\nExec=\"/open\n", ""},
        {"[Desktop Entry]\nExec=\n", ""},
        {"[Desktop Entry]\n#Exec=/comment\nExec[de]=/localized\nTryExec=/try\n", ""},
        {"Exec=/outside\n", ""},
        {"Exec=/outside\n[Desktop Entry]\nExec=/mine\n", ""}, // GLib loads no such file
        {"[Desktop Entry]\nExec=/first\nExec=/last\n", "/last"},
        {"  [Desktop Entry]\n  Exec=/indented\n", "/indented"},
        {"[Desktop Entry]\nExec=/a\n[Other]\n[Desktop Entry]\nExec=/b\n", "/b"},
    };
    // Made once; each row then truncates and rewrites the same entry file.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Autostart::entryPath()).path()));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry.toStdString());
        QFile file(Autostart::entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(row.entry);
        file.close();
        EXPECT_EQ(Autostart::installed().program, row.program);
    }
}

// The settings and the autostart entry share one folder, and a relative
// XDG_CONFIG_HOME moves neither of them: the XDG rule ignores it.
TEST(PlatformConfigFolder, SettingsAndAutostartFollowXdgConfigHomeOnlyWhenItIsAbsolute) {
    QTemporaryDir home;
    // HOME points at a temporary folder, so the fallback folder "<home>/.config" is known in
    // advance.
    ScopedEnv homeEnv("HOME", home.path().toUtf8());
    struct Row {
        QByteArray xdg;
        QString folder;
    };
    const Row rows[] = {
        {"/tmp/conf", "/tmp/conf"},
        {"", home.path() + "/.config"},
        {"relative/conf", home.path() + "/.config"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.xdg.toStdString());
        ScopedEnv xdg("XDG_CONFIG_HOME", row.xdg);
        // Called after the variable changes, so that QSettings, whose file name follows, picks up
        // the new folder.
        ConfigFolder::useForSettings();
        EXPECT_EQ(ConfigFolder::path(), row.folder);
        EXPECT_EQ(QSettings().fileName(), row.folder + "/Ormix/Ormix.conf");
        EXPECT_EQ(Autostart::entryPath(), row.folder + "/autostart/ormix.desktop");
    }
    // Back to this program's own store.
    ConfigFolder::useForSettings();
}

class PlatformStartOnLogin : public ::testing::Test {
  protected:
    // The stored setting is removed before and after each test, so each test starts with nothing
    // stored and leaves nothing behind.
    void SetUp() override { QSettings().remove("startOnLogin"); }
    void TearDown() override { QSettings().remove("startOnLogin"); }
};

TEST_F(PlatformStartOnLogin, IsOffWhenNothingIsStored) {
    EXPECT_FALSE(Platform().startOnLogin());
}

TEST_F(PlatformStartOnLogin, WritesQuotedEntryAndRemovesIt) {
    QTemporaryDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString entry = config.filePath("autostart/ormix.desktop");
    Platform platform;

    // setStartOnLogin returns the state that results, not whether the call succeeded. It gives
    // true here and false when the setting is turned off below.
    ASSERT_TRUE(platform.setStartOnLogin(true));
    EXPECT_TRUE(platform.startOnLogin());
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    EXPECT_EQ(lines.first(), "[Desktop Entry]");
    EXPECT_TRUE(lines.contains("Type=Application"));
    const QString program = QCoreApplication::applicationFilePath();
    // The Exec line must carry an absolute path, quoted exactly as execValue() writes it.
    ASSERT_TRUE(QDir::isAbsolutePath(program));
    EXPECT_TRUE(lines.contains("Exec=" + Autostart::execValue(program)));

    EXPECT_FALSE(platform.setStartOnLogin(false));
    EXPECT_FALSE(platform.startOnLogin());
    EXPECT_FALSE(QFile::exists(entry));
    // Turning it off again with no entry left is still off, not an error.
    EXPECT_FALSE(platform.setStartOnLogin(false));
}

// A program path that lost bytes which are not UTF-8 names no file: an
// entry for it would point nowhere.
TEST_F(PlatformStartOnLogin, NoEntryNamesAProgramThatIsNotThere) {
    QTemporaryDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().toUtf8());
    // U+FFFD is what bytes that are not UTF-8 turn into when decoded. No file has that name, so
    // install() fails and writes no entry.
    EXPECT_FALSE(Autostart::install(config.filePath("caf\ufffd/ormix_console")));
    EXPECT_FALSE(QFileInfo::exists(Autostart::entryPath()));
}

// A program folder that a later start replaces names, through its link
// "login-program", the program that starts its newest successor: the entry
// names that link's target (not what the target leads to in turn); a
// folder without the link names its own program.
TEST_F(PlatformStartOnLogin, NamesTheProgramTheFolderGivesForLoginStarts) {
    // Layout: start.sh at the top, own/NAME.start linking to ../start.sh, and
    // own/copy/login-program linking to ../NAME.start. For own/copy, loginProgram follows one link
    // only, giving own/NAME.start rather than start.sh.
    QTemporaryDir root;
    const QDir top(root.path());
    ASSERT_TRUE(top.mkpath("own/copy") && top.mkpath("plain"));
    QFile script(top.filePath("start.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.close();
    ASSERT_TRUE(QFile::link("../start.sh", top.filePath("own/NAME.start")));
    ASSERT_TRUE(QFile::link("../NAME.start", top.filePath("own/copy/login-program")));
    struct Row {
        QString program, login;
    };
    const Row rows[] = {
        {top.filePath("plain/ormix_console"), top.filePath("plain/ormix_console")},
        {top.filePath("own/copy/ormix_console"), top.filePath("own/NAME.start")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program.toStdString());
        EXPECT_EQ(Autostart::loginProgram(row.program), row.login);
    }

    // Once the program it names is gone, no entry is written.
    QTemporaryDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().toUtf8());
    // With NAME.start removed, login-program points at nothing, so install() refuses and writes no
    // entry.
    ASSERT_TRUE(QFile::remove(top.filePath("own/NAME.start")));
    EXPECT_FALSE(
        Autostart::install(Autostart::loginProgram(top.filePath("own/copy/ormix_console"))));
    EXPECT_FALSE(QFileInfo::exists(Autostart::entryPath()));
}

TEST_F(PlatformStartOnLogin, AnEntryThatCannotBeWrittenLeavesItOff) {
    QTemporaryDir config;
    // A plain file where the autostart directory should be.
    QFile blocker(config.filePath("autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().toUtf8());

    LogCapture log;
    Platform platform;
    // The failure is logged once as a warning, and the same text is sent as an error notification.
    // With no tray, that notification appears as an info line.
    EXPECT_FALSE(platform.setStartOnLogin(true));
    EXPECT_FALSE(platform.startOnLogin());
    const QString text = "Could not write " + Autostart::entryPath() +
                         " (is the folder read-only or the disk full?); Ormix will not start "
                         "on login.";
    EXPECT_EQ(log.texts(QtWarningMsg), QStringList{text});
    EXPECT_EQ(log.texts(QtInfoMsg), QStringList{"Notification: Error: " + text});
}

TEST_F(PlatformStartOnLogin, AnEntryThatCannotBeRemovedLeavesItOn) {
    QTemporaryDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().toUtf8());
    // A directory with something in it where the entry is.
    ASSERT_TRUE(QDir().mkpath(Autostart::entryPath() + "/inside"));

    LogCapture log;
    Platform platform;
    EXPECT_TRUE(platform.setStartOnLogin(false));
    EXPECT_TRUE(platform.startOnLogin());
    const QString text =
        "Could not remove " + Autostart::entryPath() + "; Ormix will still start on login.";
    EXPECT_EQ(log.texts(QtWarningMsg), QStringList{text});
    EXPECT_EQ(log.texts(QtInfoMsg), QStringList{"Notification: Error: " + text});
}

// At each start, an entry that would start nothing is written anew for this
// program while the setting is on (a program folder goes with its renamed or
// deleted scripts folder), or the setting goes off when that fails. An
// entry that starts a program that is there, this one's or not, stays. So
// does an entry the user switched off, a link and a file that is not a
// desktop entry: the setting goes off instead, with a warning for the last
// two. The entry is read as the session reads it.
TEST_F(PlatformStartOnLogin, AStartMakesTheEntryAgreeWithTheSetting) {
    // Entry picks the file written at the entry path (or at the link target) before started()
    // runs. None writes nothing, and Blocked puts a plain file where the autostart directory
    // should be.
    enum class Entry {
        None,
        Gone,
        NotExecutable,
        NoExec,
        Other,
        BareName,
        Blocked,
        Notes,
        OtherGroup,
        Hidden,
        HiddenGone,
        LastExecGone,
        Indented
    };
    // After is what the entry path must hold once started() returns. Unchanged means the same
    // bytes and the same link. ThisProgram means a plain file naming this test binary. None means
    // no file at all.
    enum class After { Unchanged, ThisProgram, None };
    // The warning, with %1 for the entry and %2 for the file a link leads to.
    const char* const notWritten = "Could not write %1 (is the folder read-only or the disk "
                                   "full?); Ormix will not start on login.";
    const char* const linkLeft = "%1 is a link to %2 and starts nothing; Ormix leaves it as it "
                                 "is and will not start on login.";
    const char* const fileLeft = "%1 is not a desktop entry and starts nothing; Ormix leaves it "
                                 "as it is and will not start on login.";
    struct Row {
        const char* name;
        bool on;
        Entry entry;
        bool link; // the entry is a link to a file that holds it
        bool wantOn;
        After after;
        const char* warning;
    };
    // Reading a row: "entry of another program" with the setting on keeps the entry and stays on.
    // "text file" keeps the file but turns the setting off, with the fileLeft warning. A hidden
    // entry turns the setting off with no warning.
    const Row rows[] = {
        {"entry of a program that is gone", true, Entry::Gone, false, true, After::ThisProgram,
         nullptr},
        {"no entry", true, Entry::None, false, true, After::ThisProgram, nullptr},
        {"program that cannot run", true, Entry::NotExecutable, false, true, After::ThisProgram,
         nullptr},
        {"entry without Exec", true, Entry::NoExec, false, true, After::ThisProgram, nullptr},
        {"entry of another program", true, Entry::Other, false, true, After::Unchanged, nullptr},
        {"name found on the PATH", true, Entry::BareName, false, true, After::Unchanged, nullptr},
        {"entry that cannot be written", true, Entry::Blocked, false, false, After::None,
         notWritten},
        {"off, entry of a program that is gone", false, Entry::Gone, false, false, After::Unchanged,
         nullptr},
        {"off, no entry", false, Entry::None, false, false, After::None, nullptr},
        {"last Exec names a gone program", true, Entry::LastExecGone, false, true,
         After::ThisProgram, nullptr},
        {"blanks before the group header", true, Entry::Indented, false, true, After::Unchanged,
         nullptr},
        {"hidden entry of another program", true, Entry::Hidden, false, false, After::Unchanged,
         nullptr},
        {"hidden entry of a gone program", true, Entry::HiddenGone, false, false, After::Unchanged,
         nullptr},
        {"text file", true, Entry::Notes, false, false, After::Unchanged, fileLeft},
        {"no group Desktop Entry", true, Entry::OtherGroup, false, false, After::Unchanged,
         fileLeft},
        {"link to a text file", true, Entry::Notes, true, false, After::Unchanged, linkLeft},
        {"link to an entry of another program", true, Entry::Other, true, true, After::Unchanged,
         nullptr},
        {"link to an entry of a gone program", true, Entry::Gone, true, false, After::Unchanged,
         linkLeft},
        {"link that leads nowhere", true, Entry::None, true, false, After::Unchanged, linkLeft},
        {"link to a hidden entry", true, Entry::HiddenGone, true, false, After::Unchanged, nullptr},
    };
    // This is the program that a rewritten entry must name.
    const QString thisProgram = QCoreApplication::applicationFilePath();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir config;
        ScopedEnv xdg("XDG_CONFIG_HOME", config.path().toUtf8());
        const QString entry = Autostart::entryPath();
        const QString target = config.filePath("dotfiles/ormix.desktop");
        const QDir programs(config.filePath("programs"));
        ASSERT_TRUE(programs.mkpath(".") && QDir().mkpath(config.filePath("dotfiles")));
        const auto makeFile = [&](const QString& name, QFile::Permissions permissions) {
            QFile file(programs.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
            EXPECT_TRUE(file.setPermissions(permissions));
            return file.fileName();
        };
        // The name holds a quote, a space and $HOME to exercise the quoting. Its owner and other
        // execute bits make the entry start an existing program, so that entry is left as it is.
        const auto other = [&] {
            return Autostart::execValue(makeFile(
                "other \"program\" $HOME", QFile::ReadOwner | QFile::ExeOwner | QFile::ExeOther));
        };
        // Never created, so an entry naming it starts nothing.
        const QString gone = Autostart::execValue(programs.filePath("gone"));
        const auto entryOf = [](const QString& exec) {
            return "[Desktop Entry]\nType=Application\nName=Ormix\nExec=" + exec +
                   "\nTerminal=false\n";
        };
        const auto contents = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        QString before;
        switch (row.entry) {
        case Entry::None:
            break;
        case Entry::Gone:
            before = entryOf(gone);
            break;
        case Entry::NotExecutable:
            // The file has no execute permission, so its entry counts as starting nothing and is
            // written anew.
            before = entryOf(
                Autostart::execValue(makeFile("plain", QFile::ReadOwner | QFile::WriteOwner)));
            break;
        case Entry::NoExec:
            before = "[Desktop Entry]\nType=Application\n";
            break;
        case Entry::Other:
            before = entryOf(other());
            break;
        case Entry::BareName:
            // A bare name that is found on the PATH counts as a program that is there.
            before = entryOf("sh");
            break;
        case Entry::Blocked: {
            // A plain file where the autostart directory should be.
            QFile blocker(config.filePath("autostart"));
            // The QFile closes when this block ends. before stays empty, so no entry or directory
            // is written over the blocker.
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            break;
        }
        case Entry::Notes:
            before = "Things to do\n";
            break;
        case Entry::OtherGroup:
            before = "[Other]\nExec=" + gone + "\n";
            break;
        case Entry::Hidden:
            before = entryOf(other()) + "Hidden=true\n";
            break;
        case Entry::HiddenGone:
            before = entryOf(gone) + "Hidden=true\n";
            break;
        case Entry::LastExecGone:
            // Two Exec keys, read the way the session reads them. The last one names the gone
            // program, so the entry is rewritten even though the first one names an existing
            // program.
            before = entryOf(other() + "\nExec=" + gone);
            break;
        case Entry::Indented:
            // Blanks before the group header still parse, so this entry of another program stays.
            before = "  " + entryOf(other());
            break;
        }
        // The autostart directory is made only when something goes there. For Blocked it is never
        // made, so the blocker stays.
        if (!before.isEmpty() || row.link) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(entry).path()));
        }
        if (!before.isEmpty()) {
            // For a link row, the content goes into dotfiles/ormix.desktop and the entry path
            // becomes a link to it. A link row with Entry::None leads nowhere.
            QFile file(row.link ? target : entry);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(before.toUtf8());
        }
        if (row.link) {
            ASSERT_TRUE(QFile::link(target, entry));
        }
        // Stored before the Platform is built, so started() sees it.
        QSettings().setValue("startOnLogin", row.on);

        LogCapture log;
        Platform platform;
        // The reconciliation this table checks happens in started().
        platform.started();

        EXPECT_EQ(platform.startOnLogin(), row.wantOn);
        // QString(nullptr) is a null string, so for rows without a warning this stays empty. The
        // text is compared only when row.warning is set.
        const QString warning = QString(row.warning).replace("%1", entry).replace("%2", target);
        EXPECT_EQ(log.texts(QtWarningMsg), row.warning ? QStringList{warning} : QStringList());
        EXPECT_EQ(log.texts(QtInfoMsg),
                  row.warning ? QStringList{"Notification: Error: " + warning} : QStringList());
        switch (row.after) {
        case After::None:
            EXPECT_FALSE(QFileInfo(entry).isFile());
            break;
        case After::Unchanged:
            // symLinkTarget() is empty when the entry is not a link, so this checks both that the
            // entry stays a link and that it stays a plain file.
            EXPECT_EQ(QFileInfo(entry).symLinkTarget(), row.link ? target : QString());
            EXPECT_EQ(contents(entry), before);
            break;
        case After::ThisProgram: {
            // A rewritten entry is a plain file even when a link stood there before, and it names
            // a program that exists.
            const Autostart::Entry now = Autostart::installed();
            EXPECT_FALSE(now.link);
            EXPECT_EQ(now.program, thisProgram);
            EXPECT_TRUE(now.startsExistingProgram());
            break;
        }
        }
    }
}

} // namespace
