// The tray menu: status menu, default menu, and the script section diffed by
// id from JSON items. Run under AddressSanitizer too: a table entry left
// pointing at a deleted action shows up there as a use after free.
#include "AboutWindow.h"
#include "Platform.h"
#include "TrayMenu.h"

#include "shell_test_support.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// One line per action: "-" for a separator, else the text followed by
// " !" (disabled), " [ ]"/" [x]" (checkable), " <shortcut>" and " (submenu)".
QString render(const QMenu* menu) {
    // Recurses into each submenu, so a whole tree becomes one string; e.g. an enabled item A whose
    // submenu holds C, a separator and D renders as "A (C | - | D)".
    QStringList parts;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            parts << "-";
            continue;
        }
        // A text-less action still gets a visible token, so an entry whose name was not a string
        // is seen rather than silently skipped.
        QString part = action->text().isEmpty() ? "<empty>" : action->text();
        if (!action->isEnabled()) part += " !";
        if (action->isCheckable()) part += action->isChecked() ? " [x]" : " [ ]";
        // PortableText gives the same spelling, such as "Ctrl+Shift+A", on every platform, so the
        // expected strings do not depend on where the test runs.
        if (!action->shortcut().isEmpty())
            part += " <" + action->shortcut().toString(QKeySequence::PortableText) + ">";
        if (action->menu()) part += " (" + render(action->menu()) + ")";
        parts << part;
    }
    return parts.join(" | ");
}

// The About entry and the separator under it open the default menu; fixedTail closes it, so script
// entries always sit between them.
const QString fixedHead = "About Ormix | -";
const QString fixedTail =
    "Start on Login [ ] | Check for updates... | Donate on Patreon | - | Quit Ormix";

// The default menu with `section` as its script section.
QString defaultMenu(const QString& section) {
    // Once a script menu has been set, its section is bracketed by two more separators, even when
    // empty. That yields three in a row: About Ormix, -, -, -, then the tail, nine actions in all.
    if (section.isEmpty()) return fixedHead + " | - | - | " + fixedTail;
    return fixedHead + " | - | " + section + " | - | " + fixedTail;
}

// Arrives the way the scripts send it: text that is not a JSON array is an empty array.
QJsonArray items(const char* json) {
    // A document holding an object also yields an empty array, which is what empties the section
    // in the steps with broken JSON and with a top-level object.
    return QJsonDocument::fromJson(json).array();
}

// Registers itself as the handler for one URL scheme while it lives, so opening such a URL is
// recorded here instead of reaching a browser; the destructor removes the handler again.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    explicit UrlRecorder(const QString& scheme) : scheme(scheme) {
        // The handler is named by slot name, which is why open is a public slot and the class
        // needs Q_OBJECT and the moc include at the end of the file.
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(scheme); }
    // Every URL handed to open, in arrival order.
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }

  private:
    QString scheme;
};

class TrayMenuTest : public ::testing::Test {
  protected:
    // Clearing the stored startOnLogin value gives every test an unchecked "Start on Login";
    // TearDown clears it again so a test that turns it on leaves nothing for later runs.
    void SetUp() override {
        QSettings().remove("startOnLogin");
        menu.setShell(&about, &platform);
    }
    void TearDown() override { QSettings().remove("startOnLogin"); }

    // Script entries start at index 3, after About Ormix and the two separators above the section;
    // e.g. place 1 is action 4.
    QAction* scriptAction(int place) { return menu.actions().at(3 + place); }

    AboutWindow about{nullptr, "/nowhere"};
    Platform platform;
    // Declared last, menu is destroyed before about and platform, whose addresses it was given in
    // SetUp.
    TrayMenu menu;
};

TEST_F(TrayMenuTest, StartsWithLoadingAndStatusLinesReplaceIt) {
    EXPECT_EQ(render(&menu), "Loading... ! | - | Quit Ormix");

    // An empty status list leaves only the separator and Quit.
    menu.stub({});
    EXPECT_EQ(render(&menu), "- | Quit Ormix");

    int retries = 0;
    // Lines with an empty callback come out disabled; the one with a callback is enabled and
    // clickable.
    menu.stub({{"Waiting for user to accept EULA...", {}},
               {"Retryable", [&] { ++retries; }},
               {"[FAIL] PYTHON: Failed to set up Python environment:", {}}});
    EXPECT_EQ(render(&menu), "Waiting for user to accept EULA... ! | Retryable | "
                             "[FAIL] PYTHON: Failed to set up Python environment: ! | - | "
                             "Quit Ormix");
    // Action 1 is "Retryable"; two triggers give two calls, so the callback is not consumed by its
    // first use.
    menu.actions().at(1)->trigger();
    menu.actions().at(1)->trigger();
    EXPECT_EQ(retries, 2);
}

TEST_F(TrayMenuTest, DefaultMenuHasItsFixedEntries) {
    // resetMenu alone builds the seven fixed actions, with no script section yet.
    menu.resetMenu();
    EXPECT_EQ(menu.actions().size(), 7);
    EXPECT_EQ(render(&menu), fixedHead + " | " + fixedTail);

    menu.setCustomMenu({});
    EXPECT_EQ(render(&menu), defaultMenu(""));
    // A second empty script menu adds no further separators: the count stays at nine.
    menu.setCustomMenu({});
    EXPECT_EQ(menu.actions().size(), 9);
}

TEST_F(TrayMenuTest, ScriptMenusAppliedInSequence) {
    struct Step {
        const char* title;
        const char* json;
        QString section;
    };
    // Each expected section follows from the state the previous step left. A step without a
    // submenu key, or with an empty one, keeps the old submenu. Repeated ids keep only their first
    // item. The four ids that are not decimal strings all read as 0, so only "number" survives.
    const Step steps[] = {
        {"add", R"([{"id":"1","name":"A"},{"id":"2","name":"B","clickable":true}])", "A | B"},
        {"reorder", R"([{"id":"2","name":"B"},{"id":"1","name":"A"}])", "B | A"},
        {"remove", R"([{"id":"1","name":"A"}])", "A"},
        {"nest, with a separator",
         R"([{"id":"1","name":"A","submenu":[{"id":"3","name":"C"},{"id":"9","separator":true},
             {"id":"4","name":"D"}]}])",
         "A (C | - | D)"},
        {"disable, check, hotkey; no submenu key keeps the submenu",
         R"([{"id":"1","name":"A2","disabled":true,"checked":true,"hotkey":"ctrl-shift-a"}])",
         "A2 ! [x] <Ctrl+Shift+A> (C | - | D)"},
        {"an empty submenu keeps the old one; checked false; null hotkey",
         R"([{"id":"1","name":"A2","submenu":[],"checked":false,"hotkey":null}])",
         "A2 [ ] (C | - | D)"},
        {"an id moves up a level",
         R"([{"id":"3","name":"C up"},{"id":"1","name":"A","submenu":[{"id":"4","name":"D"}]}])",
         "C up | A (D)"},
        {"an id moves down a level",
         R"([{"id":"1","name":"A","submenu":[{"id":"3","name":"C down"},{"id":"4","name":"D"}]}])",
         "A (C down | D)"},
        {"an id moves down before its old level is diffed",
         R"([{"id":"1","name":"A","submenu":[{"id":"4","name":"D"}]},{"id":"3","name":"C"}])",
         "A (D) | C"},
        {"repeated ids: the first item wins and nothing else moves",
         R"([{"id":"5","name":"E"},{"id":"5","name":"E again"},{"id":"6","name":"F"},
             {"id":"6","name":"F again"},{"id":"5","name":"E third"}])",
         "E | F"},
        {"an id repeated inside its own submenu",
         R"([{"id":"7","name":"G","submenu":[{"id":"7","name":"G inside"},{"id":"8","name":"H"}]}])",
         "G (H)"},
        {"the same id in a submenu and later at the top",
         R"([{"id":"10","name":"P","submenu":[{"id":"11","name":"Q"}]},{"id":"11","name":"Q top"}])",
         "P (Q)"},
        {"the same ids swapped between levels",
         R"([{"id":"11","name":"Q","submenu":[{"id":"10","name":"P"}]}])", "Q (P)"},
        {"elements without ids and values of the wrong type",
         R"([{"name":"no id"},{"id":null,"name":"null id"},"text",3,[],null,
             {"id":"12","name":7,"hotkey":5,"checked":null,"disabled":"yes","separator":"yes",
              "submenu":"no"}])",
         "<empty> [ ]"},
        {"ids that are no decimal string all read as 0",
         R"([{"id":5,"name":"number"},{"id":"x1","name":"letters"},{"id":" 5","name":"blank"},
             {"id":"18446744073709551616","name":"too big"}])",
         "number"},
        {"an element without id keeps the entry of id 0", R"([{"name":"no id"}])", "number"},
        {"a separator with an id, once", R"([{"id":"20","separator":true},{"id":"21","name":"X"}])",
         "- | X"},
        {"a separator with an id, again",
         R"([{"id":"20","separator":true},{"id":"21","name":"X"}])", "- | X"},
        {"text that is not JSON", R"([{"id":"1",)", ""},
        {"a JSON object, not an array", R"({"id":"1","name":"A"})", ""},
        {"back again after being emptied", R"([{"id":"1","name":"A"}])", "A"},
    };
    // All steps share one menu, so each diff starts from the entries of the step before; e.g.
    // "reorder" moves the actions made by "add".
    menu.resetMenu();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.title);
        menu.setCustomMenu(items(step.json));
        EXPECT_EQ(render(&menu), defaultMenu(step.section));
    }
}

TEST_F(TrayMenuTest, KeptEntriesKeepTheirActionObjects) {
    menu.resetMenu();
    const char* ab = R"([{"id":"1","name":"A"},{"id":"2","name":"B"}])";
    menu.setCustomMenu(items(ab));
    QAction* a = scriptAction(0);
    QAction* b = scriptAction(1);

    // Resending the same ids must give back the very same QAction objects, so an update edits
    // entries in place instead of recreating them.
    menu.setCustomMenu(items(ab));
    EXPECT_EQ(scriptAction(0), a);
    EXPECT_EQ(scriptAction(1), b);

    // A reorder moves the existing objects rather than swapping their texts.
    menu.setCustomMenu(items(R"([{"id":"2","name":"B"},{"id":"1","name":"A"}])"));
    EXPECT_EQ(scriptAction(0), b);
    EXPECT_EQ(scriptAction(1), a);
}

TEST_F(TrayMenuTest, IdsDifferingOnlyAboveThe32ndBitAreDifferentEntries) {
    menu.resetMenu();
    // 4294967297 is 2^32 + 1, so an id cut to 32 bits would collide with id 1.
    menu.setCustomMenu(items(R"([{"id":"1","name":"low"},{"id":"4294967297","name":"high"}])"));
    // QPointer turns null when its object is deleted, so kept and deleted entries can be told
    // apart without touching freed memory.
    QPointer<QAction> low = scriptAction(0);
    QPointer<QAction> high = scriptAction(1);

    // Dropping "high" must delete its action alone and leave "low" untouched.
    menu.setCustomMenu(items(R"([{"id":"1","name":"low"}])"));
    EXPECT_FALSE(low.isNull());
    EXPECT_TRUE(high.isNull());
    EXPECT_EQ(render(&menu), defaultMenu("low"));
}

TEST_F(TrayMenuTest, RemovingAnEntryDeletesItsSubtreeAndForgetsItsIds) {
    menu.resetMenu();
    menu.setCustomMenu(items(
        R"([{"id":"1","name":"A","submenu":[{"id":"2","name":"B","submenu":[{"id":"3","name":"C"}]}]}])"));
    // outer is A's submenu; inner is B's submenu inside it; c is the leaf C.
    QPointer<QMenu> outer = scriptAction(0)->menu();
    QPointer<QMenu> inner = outer->actions().at(0)->menu();
    QPointer<QAction> c = inner->actions().at(0);

    // Removing A alone must delete both nested submenus and the leaf with it.
    menu.setCustomMenu({});
    EXPECT_TRUE(outer.isNull());
    EXPECT_TRUE(inner.isNull());
    EXPECT_TRUE(c.isNull());

    // The ids are free again: sending one makes a new entry, not the old one.
    menu.setCustomMenu(items(R"([{"id":"3","name":"C again"}])"));
    EXPECT_EQ(render(&menu), defaultMenu("C again"));
}

TEST_F(TrayMenuTest, ADestroyedMenuTakesItsScriptSubmenusWithIt) {
    QPointer<QMenu> submenu;
    {
        // A menu that never had setShell called is enough here, since only the script section is
        // used.
        TrayMenu local;
        local.resetMenu();
        local.setCustomMenu(items(R"([{"id":"1","name":"A","submenu":[{"id":"2","name":"B"}]}])"));
        submenu = local.actions().at(3)->menu();
        ASSERT_FALSE(submenu.isNull());
    }
    // The submenu did not outlive the TrayMenu that made it.
    EXPECT_TRUE(submenu.isNull());
}

TEST_F(TrayMenuTest, AnEarlyScriptMenuIsShownOnceTheDefaultMenuExists) {
    // Before resetMenu the script menu is kept but not shown; the status menu stays as it was.
    menu.setCustomMenu(items(R"([{"id":"1","name":"A","submenu":[{"id":"2","name":"B"}]}])"));
    EXPECT_EQ(render(&menu), "Loading... ! | - | Quit Ormix");

    menu.resetMenu();
    EXPECT_EQ(render(&menu), defaultMenu("A (B)"));
    QPointer<QAction> a = scriptAction(0);
    QPointer<QMenu> submenu = a->menu();

    // Back to the status menu: the entries go with their tables and submenus...
    menu.stub({{"Busy", {}}});
    // Returning to the status menu deletes the script actions and their submenus.
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(submenu.isNull());
    // While the status menu shows, this update only replaces the stored script menu; nothing of it
    // appears yet.
    menu.setCustomMenu(items(R"([{"id":"2","name":"B first"},{"id":"1","name":"A"}])"));
    EXPECT_EQ(render(&menu), "Busy ! | - | Quit Ormix");

    // ...and the latest script menu comes back with the default menu.
    menu.resetMenu();
    EXPECT_EQ(render(&menu), defaultMenu("B first | A"));
}

TEST_F(TrayMenuTest, HotkeysUseTheirKeyNotation) {
    struct Row {
        const char* json;
        QString shortcut; // portable text of the resulting shortcut
    };
    // Every row reuses id 1, so each row also updates the previous shortcut. An empty string, null
    // or a number must clear it; e.g. after "f5" the empty row must show no shortcut.
    const Row rows[] = {
        {R"("ctrl-shift-a")", "Ctrl+Shift+A"},
        {R"("Cmd-q")", "Meta+Q"},
        {R"("ctrl--")", "Ctrl+-"},
        {R"("f5")", "F5"},
        {R"("")", ""},
        {R"(null)", ""},
        {R"(12)", ""},
    };
    menu.resetMenu();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        const QString json = QString(R"([{"id":"1","name":"K","hotkey":%1}])").arg(row.json);
        menu.setCustomMenu(items(json.toUtf8().constData()));
        EXPECT_EQ(scriptAction(0)->shortcut().toString(QKeySequence::PortableText), row.shortcut);
    }
}

TEST_F(TrayMenuTest, ClickableEntriesCallTheCallbackWithTheirId) {
    struct Row {
        const char* id; // JSON value of "id"
        uint64_t reported;
    };
    // Only unsigned decimal strings are read. The largest 64-bit value comes through whole, while
    // one more overflows and reports 0. Signs, hex, the empty string and values that are no string
    // also report 0.
    const Row rows[] = {
        {R"("0")", 0},
        {R"("42")", 42},
        {R"("18446744073709551615")", std::numeric_limits<uint64_t>::max()},
        {R"("18446744073709551616")", 0},
        {R"("-1")", 0},
        {R"("+5")", 0},
        {R"("0x10")", 0},
        {R"("")", 0},
        {R"(5)", 0},
        {R"(true)", 0},
    };
    std::vector<uint64_t> calls;
    menu.setMenuCallback([&](uint64_t id) { calls.push_back(id); });
    menu.resetMenu();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        calls.clear();
        // A fresh entry each time: the first update removes the old one.
        menu.setCustomMenu({});
        const QString json = QString(R"([{"id":%1,"name":"X","clickable":true}])").arg(row.id);
        menu.setCustomMenu(items(json.toUtf8().constData()));
        // A clickable entry reports its id once per trigger through the callback.
        scriptAction(0)->trigger();
        EXPECT_EQ(calls, std::vector<uint64_t>({row.reported}));
    }
}

TEST_F(TrayMenuTest, OnlyEntriesCreatedClickableAndEnabledReportTriggers) {
    std::vector<uint64_t> calls;
    menu.setMenuCallback([&](uint64_t id) { calls.push_back(id); });
    menu.resetMenu();
    menu.setCustomMenu(items(R"([{"id":"1","name":"off","clickable":true,"disabled":true},
                                 {"id":"2","name":"plain"},
                                 {"id":"3","name":"on","clickable":true}])"));
    // Enabling both later changes nothing about whether they report.
    menu.setCustomMenu(items(R"([{"id":"1","name":"off","clickable":true},
                                 {"id":"2","name":"plain","clickable":true},
                                 {"id":"3","name":"on","clickable":true}])"));
    // Only id 3 reports. Id 1 was created disabled and id 2 was created without clickable, and the
    // later update enabling both does not make them report.
    for (int place = 0; place < 3; ++place)
        scriptAction(place)->trigger();
    EXPECT_EQ(calls, std::vector<uint64_t>({3}));

    // An empty callback is allowed and makes triggers do nothing.
    menu.setMenuCallback({});
    scriptAction(2)->trigger(); // no callback: nothing happens
    EXPECT_EQ(calls, std::vector<uint64_t>({3}));
}

TEST_F(TrayMenuTest, ACallbackMayReplaceTheMenuThatCalledIt) {
    menu.resetMenu();
    // The callback replaces the script menu, which removes the very action whose trigger is still
    // running; under AddressSanitizer any later touch of that action would show.
    menu.setMenuCallback([&](uint64_t id) {
        menu.setCustomMenu(
            items(id == 1 ? R"([{"id":"2","name":"next","clickable":true}])" : "[]"));
    });
    menu.setCustomMenu(items(R"([{"id":"1","name":"first","clickable":true}])"));
    scriptAction(0)->trigger();
    EXPECT_EQ(render(&menu), defaultMenu("next"));
    // The entry now at place 0 is id 2, whose callback empties the section.
    scriptAction(0)->trigger();
    EXPECT_EQ(render(&menu), defaultMenu(""));
}

TEST_F(TrayMenuTest, StartOnLoginShowsTheStateThePlatformReturns) {
    QTemporaryDir config;
    // The autostart file is written under XDG_CONFIG_HOME, so pointing it at a temporary directory
    // keeps the test out of the real configuration.
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());

    menu.resetMenu();
    QAction* login = menu.actions().at(2);
    ASSERT_EQ(login->text(), "Start on Login");
    EXPECT_FALSE(login->isChecked());
    login->trigger();
    EXPECT_TRUE(login->isChecked());
    // Turning the entry on writes the desktop entry into the autostart directory.
    EXPECT_TRUE(QFile::exists(config.filePath("autostart/ormix.desktop")));

    // A rebuilt menu reads the stored state.
    menu.resetMenu();
    login = menu.actions().at(2);
    EXPECT_TRUE(login->isChecked());
    login->trigger();
    EXPECT_FALSE(login->isChecked());

    // With the autostart directory blocked by a file, turning it on fails:
    // the entry shows the state in effect, not the one asked for.
    QFile blocker(config.filePath("autostart"));
    // The directory is removed first, so a plain file can take its path.
    QDir(config.filePath("autostart")).removeRecursively();
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    login->trigger();
    EXPECT_FALSE(login->isChecked());

    // Restores the variable for the tests that run after this one.
    qputenv("XDG_CONFIG_HOME", oldXdg);
}

TEST_F(TrayMenuTest, FixedEntriesDoTheirJobs) {
    // Intercepting https keeps the Donate entry from opening a real browser.
    UrlRecorder browser("https");
    menu.resetMenu();
    // Action 0 is About Ormix, which must show the about window.
    menu.actions().at(0)->trigger();
    EXPECT_TRUE(about.isVisible());

    // Action 4 is "Donate on Patreon" in the seven-action default menu.
    menu.actions().at(4)->trigger();
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.first().scheme(), "https");

    // Quit is triggered from a zero-delay timer, so it fires inside the loop that runEventLoop
    // starts.
    QTimer::singleShot(0, menu.actions().at(6), &QAction::trigger);
    EXPECT_TRUE(runEventLoop());
}

TEST_F(TrayMenuTest, StatusQuitEntryEndsTheLoop) {
    // In the status menu Quit is always the last action.
    QTimer::singleShot(0, menu.actions().last(), &QAction::trigger);
    EXPECT_TRUE(runEventLoop());
}

} // namespace

#include "test_traymenu.moc"
