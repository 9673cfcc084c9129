// Building the status and default menus, and the diff of the script section.
//
// A diff of one menu level runs in two passes. The removal pass walks the
// level's range backwards and deletes every separator and every entry whose id
// no item wants. The placement pass then goes through the items in order,
// updating and moving each existing entry to its place or creating a new one;
// places are clamped to the range so that nothing can land among the fixed
// entries after it.
#include "TrayMenu.h"

#include "AboutWindow.h"
#include "Platform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeySequence>
#include <QStringList>
#include <QUrl>

namespace {

bool isTrue(const QJsonValue& value) {
    return value.isBool() && value.toBool();
}

// Whether the item makes an entry at all: it has an id that is not null.
bool hasId(const QJsonObject& item) {
    const QJsonValue id = item.value("id");
    return !id.isUndefined() && !id.isNull();
}

// A decimal string of at most 64 bits; anything else (signs, blanks, numbers
// that are not strings, overflow) reads as 0.
uint64_t readId(const QJsonValue& value) {
    if (!value.isString()) return 0;
    const QString text = value.toString();
    if (text.isEmpty()) return 0;
    for (const QChar c : text)
        if (c < '0' || c > '9') return 0;
    bool ok = false;
    const qulonglong id = text.toULongLong(&ok, 10);
    return ok ? id : 0;
}

// "ctrl-shift-a" -> "ctrl+shift+a", "Cmd-q" -> "meta+q", "ctrl--" -> "ctrl+-".
QKeySequence hotkeySequence(const QString& hotkey) {
    QStringList pieces = hotkey.split('-');
    QString key;
    if (hotkey.endsWith("--")) {
        key = "-";
        pieces.removeLast();
        pieces.removeLast();
    } else {
        key = pieces.takeLast();
    }
    for (QString& piece : pieces)
        if (piece.toLower() == "cmd") piece = "meta";
    pieces.append(key);
    return QKeySequence(pieces.join('+'), QKeySequence::NativeText);
}

// Inserts `action` at `index` of `menu`, or appends it when the index is at the end.
void placeAction(QMenu* menu, QAction* action, int index) {
    const QList<QAction*> actions = menu->actions();
    menu->insertAction(index < actions.size() ? actions.at(index) : nullptr, action);
}

} // namespace

TrayMenu::TrayMenu(QWidget* parent) : QMenu(parent) {
    stub({TrayStub{"Loading...", {}}});
}

TrayMenu::~TrayMenu() {
    clearMenu();
}

void TrayMenu::setShell(AboutWindow* about, Platform* shellPlatform) {
    aboutWindow = about;
    platform = shellPlatform;
}

void TrayMenu::stub(const QList<TrayStub>& stubs) {
    clearMenu();
    for (const TrayStub& line : stubs) {
        QAction* action = addAction(line.text);
        if (line.action)
            connect(action, &QAction::triggered, this, [run = line.action] { run(); });
        else
            action->setEnabled(false);
    }
    addSeparator();
    connect(addAction("Quit Ormix"), &QAction::triggered, this, [] { QCoreApplication::quit(); });
}

void TrayMenu::resetMenu() {
    clearMenu();
    connect(addAction("About Ormix"), &QAction::triggered, this, [this] {
        if (aboutWindow) aboutWindow->showWindow();
    });
    addSeparator();
    const int start = actions().size();

    QAction* login = addAction("Start on Login");
    login->setCheckable(true);
    login->setChecked(platform && platform->startOnLogin());
    connect(login, &QAction::triggered, this, [this, login](bool checked) {
        login->setChecked(platform && platform->setStartOnLogin(checked));
    });
    connect(addAction("Check for updates..."), &QAction::triggered, this, [this] {
        if (platform) platform->checkForUpdates();
    });
    connect(addAction("Donate on Patreon"), &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(ORMIX_DONATION_URL, QUrl::TolerantMode)); });
    addSeparator();
    connect(addAction("Quit Ormix"), &QAction::triggered, this, [] { QCoreApplication::quit(); });

    sectionStart = start;
    tailCount = actions().size() - start;
    if (hasScriptItems) applyScriptItems();
}

void TrayMenu::setCustomMenu(const QJsonArray& items) {
    scriptItems = items;
    hasScriptItems = true;
    if (sectionStart >= 0) applyScriptItems();
}

void TrayMenu::setMenuCallback(std::function<void(uint64_t)> cb) {
    itemCallback = std::move(cb);
}

// Empties the menu, forgetting every script entry first so that no table
// keeps a deleted action and no submenu is left behind.
void TrayMenu::clearMenu() {
    for (QAction* action : actions())
        if (idByAction.contains(action)) removeItems(this, action);
    clear();
    sectionStart = -1;
    tailCount = -1;
}

void TrayMenu::applyScriptItems() {
    placedIds.clear();
    syncItems(this, scriptItems, sectionStart, tailCount);
    placedIds.clear();

    // Both separators lie inside the section, so the next diff replaces them.
    const QList<QAction*> list = actions();
    insertSeparator(list.at(list.size() - tailCount));
    insertSeparator(list.at(sectionStart));
}

void TrayMenu::syncItems(QMenu* menu, const QJsonArray& items, int first, int tail) {
    QSet<uint64_t> wanted;
    for (const QJsonValue& value : items)
        wanted.insert(readId(value.toObject().value("id")));

    const QList<QAction*> current = menu->actions();
    for (int i = current.size() - 1 - tail; i >= first && i >= 0; --i) {
        QAction* action = current.at(i);
        if (action->isSeparator()) {
            menu->removeAction(action);
            delete action;
        } else if (!wanted.contains(idByAction.value(action, 0))) {
            removeItems(menu, action);
        }
    }

    int counter = 0;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        if (!hasId(item)) continue;
        const uint64_t id = readId(item.value("id"));
        if (placedIds.contains(id)) continue; // a repeated id: the first item wins
        placedIds.insert(id);

        QAction* action = actionById.value(id);
        if (action && action->parent() != menu) {
            // The id moves to another level: its old entry goes, a new one is made here.
            removeItems(static_cast<QMenu*>(action->parent()), action);
            action = nullptr;
        }
        if (action) {
            buildItem(action, item);
            menu->removeAction(action);
            placeAction(menu, action, qMin(first + counter, menu->actions().size() - tail));
        } else {
            // Placed after it is built: building a submenu may have taken
            // entries out of this menu.
            QAction* created = insertItem(menu, item);
            placeAction(menu, created, qMin(first + counter, menu->actions().size() - tail));
        }
        ++counter;
    }
}

QAction* TrayMenu::insertItem(QMenu* menu, const QJsonObject& item) {
    auto* action = new QAction(menu);
    if (isTrue(item.value("separator"))) {
        action->setSeparator(true);
        return action;
    }
    buildItem(action, item);

    const uint64_t id = readId(item.value("id"));
    const bool clickable = isTrue(item.value("clickable")) && !isTrue(item.value("disabled"));
    if (!clickable && platform) {
        const QJsonValue submenu = item.value("submenu");
        platform->trayItemAdded(action, !(submenu.isArray() && !submenu.toArray().isEmpty()));
    }
    idByAction.insert(action, id);
    actionById.insert(id, action);
    // The action is its own context: a menu drops its connections with an
    // action taken out of it, and the diff takes entries out to move them.
    if (clickable) connect(action, &QAction::triggered, action, [this, id] { itemTriggered(id); });
    return action;
}

void TrayMenu::buildItem(QAction* action, const QJsonObject& item) {
    action->setText(item.value("name").toString());

    const QJsonValue submenuItems = item.value("submenu");
    if (submenuItems.isArray() && !submenuItems.toArray().isEmpty()) {
        QMenu* submenu = action->menu();
        if (!submenu) {
            submenu = new QMenu; // owned here: deleted when its entry is removed
            action->setMenu(submenu);
        }
        syncItems(submenu, submenuItems.toArray(), 0, 0);
    }

    action->setEnabled(!isTrue(item.value("disabled")));

    const QJsonValue hotkey = item.value("hotkey");
    action->setShortcut(hotkey.isNull() ? QKeySequence() : hotkeySequence(hotkey.toString()));

    if (!item.contains("checked")) {
        action->setCheckable(false);
    } else {
        action->setCheckable(true);
        action->setChecked(isTrue(item.value("checked")));
    }
}

void TrayMenu::removeItems(QMenu* menu, QAction* action) {
    if (idByAction.contains(action)) {
        if (QMenu* submenu = action->menu()) {
            for (QAction* child : submenu->actions())
                removeItems(submenu, child);
            delete submenu;
        }
        actionById.remove(idByAction.take(action));
    }
    menu->removeAction(action);
    delete action;
}

void TrayMenu::itemTriggered(uint64_t id) {
    if (itemCallback) itemCallback(id);
}
