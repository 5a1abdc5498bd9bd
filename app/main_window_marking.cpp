// The main window's side of marking and grouping: the item popup menu, the
// protected and favourite marks, group names, and the icon cells.
#include "actions/marking.h"
#include "app/main_window.h"
#include "browse/browse_controller.h"
#include "browse/model/item_model.h"
#include "browse/views/card_view.h"
#include "browse/views/item_browser.h"
#include "browse/views/navigation_pane.h"
#include "browse/views/table_view.h"
#include "common/folders.h"
#include "platform/prompts.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/translate.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QUrl>

namespace keepora {

namespace {
// Stored with setData on the two fixed entries of the group submenu. The named group entries added
// by pmGridPopup carry no such data.
constexpr int kNewGroupTag = -1;
constexpr int kClearGroupTag = -2;

// Callers pass the untranslated text, since it is translated here. The menu is both the action's
// parent and the context of the connection, so the handler is dropped together with the menu.
QAction* AddEntry(QMenu& menu, const QString& text, const std::function<void()>& handler)
{
    QAction* action = menu.addAction(Translate(text));
    QObject::connect(action, &QAction::triggered, &menu, handler);
    return action;
}
} // namespace

// Has to run before showItemMenu, because pmGridPopup uses the actions stored here without a null
// check. The table and card views must already exist, as their click signals are connected at the
// end.
void TfrmMain::buildItemMenu()
{
    pmGrid = new QMenu(this);
    pmGrid->setAccessibleName(QStringLiteral("Item menu"));
    CopyToClipboard1 = AddEntry(*pmGrid, QStringLiteral("Copy to clipboard"),
                                [this] { dxNavBar1CopyClipboardClick(false); });
    // The empty handler means that choosing this entry runs nothing from here.
    OpenEditContent1 = AddEntry(*pmGrid, QStringLiteral("Open/Edit content"), [] {});
    DeleteSelected1 =
        AddEntry(*pmGrid, QStringLiteral("Delete Selected"), [this] { dxNavBar1DeleteClick(); });
    // Reminders answer it; they are connected where the program is put together.
    SetReminder1 = AddEntry(*pmGrid, QStringLiteral("Set/Cancel A Reminder"), [] {});
    ShareOnFacebook1 = AddEntry(*pmGrid, QStringLiteral("Share on Facebook"), [] {});
    Versions1 = pmGrid->addMenu(Translate(QStringLiteral("Versions")));
    pmGrid->addSeparator();
    SetGroupName1 = pmGrid->addMenu(Translate(QStringLiteral("Set Group Name")));
    // "New Group", "Clear Group" and the separator must stay the first three entries, in places 0
    // to 2: pmGridPopup removes everything from place 3 on.
    QAction* newGroup = SetGroupName1->addAction(Translate(QStringLiteral("New Group")));
    newGroup->setData(kNewGroupTag);
    connect(newGroup, &QAction::triggered, this, [this] { NewGroupClick(); });
    QAction* clearGroup = SetGroupName1->addAction(Translate(QStringLiteral("Clear Group")));
    clearGroup->setData(kClearGroupTag);
    // Clearing is an assignment of an empty name. The false leaves the list of known groups as it
    // is.
    connect(clearGroup, &QAction::triggered, this, [this] { AssignGroup(QString(), false); });
    SetGroupName1->addSeparator();
    Protect1 = AddEntry(*pmGrid, QStringLiteral("Protect"), [this] { SetProtected(true); });
    Unprotect1 = AddEntry(*pmGrid, QStringLiteral("Unprotect"), [this] { SetProtected(false); });
    Favorite1 = AddEntry(*pmGrid, QStringLiteral("Favorite"), [this] { SetFavorite(true); });
    Unfavorite1 = AddEntry(*pmGrid, QStringLiteral("Unfavorite"), [this] { SetFavorite(false); });
    // Features that arrive later: opening, sharing, versions.
    for (QAction* later : {OpenEditContent1, ShareOnFacebook1})
        later->setEnabled(false);

    // The icon cells of the table view: the protected mark flips after the
    // click has been handled, the favourite mark at once.
    connect(browse_.browser()->tableView(), &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) {
                // The clicked index belongs to the view, while rowAt needs a row of the model. A
                // negative result has no item behind it.
                const int row = browse_.browser()->tableView()->sourceRow(index);
                if (row < 0) return;
                // The id is kept rather than the row number, because rows may move before the
                // queued call runs. toggleProtected looks the id up again and does nothing if the
                // item is gone.
                const qint32 id = browse_.browser()->model().rowAt(row).ID;
                if (index.column() == ItemModel::ColProtected)
                    QMetaObject::invokeMethod(
                        this, [this, id] { toggleProtected(id); }, Qt::QueuedConnection);
                else if (index.column() == ItemModel::ColFavorite)
                    toggleFavorite(id);
            });
    // The same cells of a card.
    connect(browse_.browser()->cardView(), &ItemCardView::markClicked, this,
            [this](const QModelIndex& index, int column) {
                const int row = browse_.browser()->cardView()->sourceRow(index);
                if (row < 0) return;
                const qint32 id = browse_.browser()->model().rowAt(row).ID;
                if (column == ItemModel::ColProtected)
                    QMetaObject::invokeMethod(
                        this, [this, id] { toggleProtected(id); }, Qt::QueuedConnection);
                else if (column == ItemModel::ColFavorite)
                    toggleFavorite(id);
            });
}

// Brings the menu in line with the current selection and group list, so it must run just before
// each showing.
void TfrmMain::pmGridPopup()
{
    // Group rows are never among the selected items: a selected row that is
    // not an item is a group row.
    const bool table = browse_.browser()->activeView() == ItemBrowser::View::Table;
    bool groupRow = false;
    int selectedRows = 0;
    if (table) {
        ItemTableView* view = browse_.browser()->tableView();
        for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
            ++selectedRows;
            groupRow = groupRow || view->isGroupRow(index);
        }
    } else {
        // Cards leave groupRow false, so the group and mark entries stay enabled, while versions
        // and reminders stay off because they need the table.
        selectedRows = int(browse_.browser()->selectedIds().size());
    }
    // One selected item row in the table fills the versions. Two rows, or a single group row,
    // leave that submenu empty and disabled.
    fillVersions(table && selectedRows == 1 && !groupRow);
    // The navigation pane's entry holds the state, and the menu only copies it at each showing.
    CopyToClipboard1->setEnabled(
        browse_.navigation()->entry(QStringLiteral("Copy To Clipboard"))->isEnabled());
    DeleteSelected1->setEnabled(
        browse_.navigation()->entry(QStringLiteral("Delete Selected"))->isEnabled());
    SetReminder1->setEnabled(table && selectedRows == 1 && !groupRow);
    SetGroupName1->setEnabled(!groupRow);
    Protect1->setEnabled(!groupRow);
    Unprotect1->setEnabled(!groupRow);
    Favorite1->setEnabled(true);
    Unfavorite1->setEnabled(true);

    // The submenu keeps "New Group", "Clear Group" and the separator.
    const QList<QAction*> entries = SetGroupName1->actions();
    // The list is a copy taken beforehand, so removing an action does not shift the places still
    // to visit. With two group names it has five entries, and 3 and 4 go.
    for (qsizetype i = 3; i < entries.size(); ++i) {
        SetGroupName1->removeAction(entries[i]);
        // removeAction only detaches the action, so it has to be deleted as well.
        entries[i]->deleteLater();
    }
    for (const QString& name : groupList()) {
        QAction* entry = SetGroupName1->addAction(name);
        entry->setToolTip(name);
        connect(entry, &QAction::triggered, this, [this, name] { AssignGroup(name, false); });
    }
}

void TfrmMain::showItemMenu(const QPoint& at)
{
    pmGridPopup();
    pmGrid->popup(at);
}

// The submenu is emptied and disabled first, so every early return leaves no entries of an earlier
// item behind.
void TfrmMain::fillVersions(bool oneItemRow)
{
    Versions1->clear();
    Versions1->setEnabled(false);
    // The table view's selection decides, even while the cards are shown.
    const QList<qint32> ids = oneItemRow ? browse_.browser()->selectedIds() : QList<qint32>();
    const ItemRow* row = ids.size() == 1 ? session_.items().findById(ids.first()) : nullptr;
    if (!row) return;
    const int type = row->ContentType;
    // Types 1, 3 and those above 6 go on; 2 or 4, for example, stop here.
    if (type != 1 && type != 3 && type <= 6) return;
    const QString fileName = QFileInfo(row->Caption).fileName();
    const QDir versions(session_.folders().versionsFolder);
    // The name is outside input: matched as the literal tail of a version's name.
    const QString tail = QStringLiteral(";") + fileName;
    for (const QFileInfo& version :
         versions.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        // A caption ending in plan.txt gives the tail ";plan.txt": "2;plan.txt" is listed,
        // "myplan.txt" is not, and ";plan.txt" alone is skipped because nothing precedes the tail.
        // An empty name would otherwise match any file ending in a semicolon.
        if (fileName.isEmpty() || !version.fileName().endsWith(tail) || version.fileName() == tail)
            continue;
        QAction* entry = Versions1->addAction(version.fileName());
        entry->setToolTip(version.filePath());
        const QString path = version.filePath();
        connect(entry, &QAction::triggered, this,
                [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    }
    Versions1->setEnabled(!Versions1->actions().isEmpty());
}

QStringList TfrmMain::groupList() const
{
    return settings() ? settings()->list(keys::Groups) : QStringList();
}

void TfrmMain::SetProtected(bool value)
{
    if (!settings()) return;
    const ProgramSession::SaveBatch batch(session_);
    SetMark(session_.items(), browse_.browser()->selectedIds(), Mark::Protected, value);
}

void TfrmMain::SetFavorite(bool value)
{
    if (!settings()) return;
    {
        // The inner block ends the batch before the lists are announced.
        const ProgramSession::SaveBatch batch(session_);
        SetMark(session_.items(), browse_.browser()->selectedIds(), Mark::Favorite, value);
    }
    session_.announceListsChanged();
}

void TfrmMain::NewGroupClick()
{
    const std::optional<QString> name =
        services_.prompts->askText(Translate(QStringLiteral("Group name")) + QStringLiteral(":"));
    // The box let events run: the program may be closing.
    if (!name || !settings() || closing()) return;
    AssignGroup(*name, true);
}

// Works on the selected items, and the name joins the known groups only when newGroup is true.
void TfrmMain::AssignGroup(const QString& name, bool newGroup)
{
    if (!settings()) return;
    // Cleaned once, so the items and the settings list get the same text.
    const QString group = CleanGroupName(name);
    {
        const ProgramSession::SaveBatch batch(session_);
        SetGroup(session_.items(), browse_.browser()->selectedIds(), group);
    }
    if (newGroup) settings()->setList(keys::Groups, WithGroupName(groupList(), group));
    SaveGroupLists();
}

// Only records the name among the known groups; it sets no item's group itself.
void TfrmMain::groupTyped(const QString& name)
{
    const QString group = CleanGroupName(name);
    if (group.isEmpty() || !settings()) return;
    settings()->setList(keys::Groups, WithGroupName(groupList(), group));
    // After the edit has been handled, as the grid's own message would be.
    QMetaObject::invokeMethod(
        this, [this] { SaveGroupLists(); }, Qt::QueuedConnection);
}

// The settings are checked again because groupTyped queues this call, and they may be gone by the
// time it runs.
void TfrmMain::SaveGroupLists()
{
    // Both views read their names from the one list in the settings.
    if (!settings()) return;
    SaveSettings();
}

// Goes by id and ignores the selection. The mark is read when the call runs, so two queued clicks
// flip it twice.
void TfrmMain::toggleProtected(qint32 id)
{
    const ItemRow* row = session_.items().findById(id);
    if (!row || !settings()) return;
    const ProgramSession::SaveBatch batch(session_);
    SetMark(session_.items(), {id}, Mark::Protected, !row->Protected);
}

void TfrmMain::toggleFavorite(qint32 id)
{
    const ItemRow* row = session_.items().findById(id);
    if (!row || !settings()) return;
    {
        const ProgramSession::SaveBatch batch(session_);
        SetMark(session_.items(), {id}, Mark::Favorite, !row->Favorite);
    }
    session_.announceListsChanged();
}

} // namespace keepora
