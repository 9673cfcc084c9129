// The tray icon's menu.
//
// It has three faces: the status menu during start-up (one line per running
// step or failure, a separator and "Quit Ormix"; "Loading..." at first), the
// default menu once start-up has succeeded (About, the script section, Start
// on Login, Check for updates, the donation page, Quit), and within it the
// script section, which the scripts describe as a JSON array of items:
//
//   "id"        decimal string, 64 bits; the entry's identity and what the
//               callback receives. Items without one (or with null) make no
//               entry; any other unreadable value reads as 0.
//   "name"      text;  "disabled" shown disabled;  "hotkey" e.g. "ctrl-shift-a"
//   "separator" true: a separator instead of an entry (when the id is new)
//   "clickable" true (and not disabled, when the entry is created): triggering
//               it calls the menu callback with the id
//   "checked"   present: checkable, checked when true
//   "submenu"   non-empty array of items: the entry opens a submenu
//
// Each new array replaces the section by a diff: entries whose id is still
// wanted keep their action objects (and connections and submenus) and move
// into the new order; the others are deleted with their submenus, and their
// ids are forgotten. One id names one entry in the whole tree: the first item
// that carries an id in an update wins, later repeats are ignored, and an id
// that moves to another level gets a new entry there. A script menu that
// arrives before the default menu exists is kept and shown once it does; it
// is shown again whenever the default menu is rebuilt.
//
// Everything here runs on the GUI thread.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMenu>
#include <QMetaType>
#include <QPointer>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>

class AboutWindow;
class Platform;

// One line of the status menu.
struct TrayStub {
    QString text;
    std::function<void()> action; // empty: the line is shown disabled
};
Q_DECLARE_METATYPE(TrayStub)

class TrayMenu : public QMenu {
    Q_OBJECT
  public:
    // Shows the status menu with the single line "Loading...".
    explicit TrayMenu(QWidget* parent = nullptr);
    // Deletes the submenus of the script entries too.
    ~TrayMenu() override;

    // The objects the fixed entries of the default menu act on. Until this is
    // called, "About Ormix" shows nothing and "Start on Login" stays off.
    void setShell(AboutWindow* about, Platform* platform);

  public slots:
    void resetMenu();
    void setCustomMenu(const QJsonArray& items);
    void setMenuCallback(std::function<void(uint64_t)> cb);
    void stub(const QList<TrayStub>& stubs);

  private:
    void clearMenu();
    void applyScriptItems();
    void syncItems(QMenu* menu, const QJsonArray& items, int first, int tail);
    // Creates the entry (or separator) an item describes, not yet placed.
    QAction* insertItem(QMenu* menu, const QJsonObject& item);
    void buildItem(QAction* action, const QJsonObject& item);
    void removeItems(QMenu* menu, QAction* action);
    void itemTriggered(uint64_t id);

    int sectionStart = -1; // first place of the script section; -1: no default menu
    int tailCount = -1;    // fixed entries after the section; -1: no default menu
    // One record per script entry, at every level; both tables always agree.
    QHash<QAction*, uint64_t> idByAction;
    QHash<uint64_t, QAction*> actionById;
    std::function<void(uint64_t)> itemCallback;

    QJsonArray scriptItems;      // the latest script menu
    bool hasScriptItems = false; // whether the scripts ever sent one
    QSet<uint64_t> placedIds;    // ids placed so far by the update in progress

    QPointer<AboutWindow> aboutWindow;
    Platform* platform = nullptr;
};
