// The main window's side of browsing: the navigation pane's entries, the two
// views, the search, the focus rules and the saved table layout.
#include "app/main_window.h"
#include "browse/model/item_model.h"
#include "browse/model/item_search.h"
#include "browse/preview/preview_pane.h"
#include "browse/views/card_view.h"
#include "browse/views/item_browser.h"
#include "browse/views/layout_store.h"
#include "browse/views/navigation_pane.h"
#include "browse/views/table_view.h"
#include "common/folders.h"
#include "common/text_lines.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/translate.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace keepora {

namespace {
// The five item actions a group row or an empty view disables.
const QStringList kItemActions = {QStringLiteral("Delete Selected"),
                                  QStringLiteral("Copy To Clipboard"), QStringLiteral("Open/Edit"),
                                  QStringLiteral("Save Item As..."),
                                  QStringLiteral("Detach Preview")};
// Entries whose features live elsewhere and have not arrived yet.
const QStringList kNotYetAvailable = {
    QStringLiteral("Add Text Item"),   QStringLiteral("Add Image Item"),
    QStringLiteral("Save Item As..."), QStringLiteral("Detach Preview"),
    QStringLiteral("Wizard"),          QStringLiteral("Images"),
    QStringLiteral("Export to Excel")};
} // namespace

// Creates the navigation pane and the item browser, then connects them. Panel1 and previewPane
// must exist before the call, since the browser is placed in the one and a signal of the other is
// connected here.
void TfrmMain::buildBrowsing(QWidget* leftPanel)
{
    openWithDesktop = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    dxNavBar1 = new NavigationPane(leftPanel);
    browser = new ItemBrowser(session_.items(), Panel1);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(browser);

    ItemModel& model = browser->model();
    // The icon list is read from the session on each call, so the model need not be given a new
    // source when the icons change.
    model.setIconSource(
        [this](int index) { return QPixmap::fromImage(session_.icons().at(index)); });
    model.postEdit = [this](qint32 id, int column, const QString& value) {
        postItemEdit(id, column, value);
    };
    // The drop-down offers the one list of group names kept in the settings.
    browser->cardView()->cardDelegate()->recentGroups = [this] { return groupList(); };
    browser->tableView()->groupNames = [this] { return groupList(); };

    connect(dxNavBar1, &NavigationPane::searchRequested, this, [this] { SearchClick(); });
    connect(dxNavBar1, &NavigationPane::clearRequested, this, [this] { ClearClick(); });
    // The true passed to the two view methods marks the switch as the user's own, which is what
    // makes them store the chosen view in the settings.
    connect(dxNavBar1, &NavigationPane::entryClicked, this, [this](const QString& caption) {
        if (caption == QLatin1String("Default"))
            DefaultViewClick(true);
        else if (caption == QLatin1String("Research"))
            ResearchViewClick(true);
        else if (caption == QLatin1String("Save Layout"))
            SaveLayoutClick();
        else if (caption == QLatin1String("Default Layout"))
            DefaultLayoutClick();
        else if (caption == QLatin1String("Open/Edit"))
            OpenContent();
    });
    for (const QString& caption : kNotYetAvailable)
        dxNavBar1->entry(caption)->setEnabled(false);
    connectActions();

    connect(previewPane, &PreviewPane::saveChangesClicked, this, [this] { SaveEditedContent(); });
    connect(browser, &ItemBrowser::cellClicked, this,
            [this](Qt::MouseButton button) { cxGrid1DBTableView1CellClick(button); });
    connect(browser, &ItemBrowser::mouseDown, this,
            [this](Qt::MouseButton button, const QPoint& at, bool onGroupRow) {
                cxGrid1MouseDown(true, button, at, onGroupRow);
            });
    connect(browser, &ItemBrowser::upDownReleased, this, [this] { RefreshPreview(); });
    // A new filter or grouping can put another row on top, so the focus and the preview start
    // again from the first one.
    connect(browser, &ItemBrowser::filterChanged, this, [this] { FocusFirstRecord(); });
    connect(browser, &ItemBrowser::groupingChanged, this, [this] { FocusFirstRecord(); });
    // The item table's cursor follows the focused row, as other features
    // act on the current row.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(browser->cardView()),
                                    static_cast<QAbstractItemView*>(browser->tableView())}) {
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
            // On a group row, or with no row focused, the id is 0 and the item table's cursor
            // stays where it was.
            if (const qint32 id = browser->focusedId()) session_.items().locate(id);
        });
    }
    connect(browser->tableView(), &QTreeView::doubleClicked, this, [this] { gridDoubleClick(); });
    connect(browser->cardView(), &QListView::doubleClicked, this, [this] { gridDoubleClick(); });
    // The table view gets a new selection model when it starts or ends
    // grouping; each one is followed once.
    connect(browser, &ItemBrowser::groupingChanged, this, [this] {
        connect(browser->tableView()->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] {
                    if (const qint32 id = browser->focusedId()) session_.items().locate(id);
                });
    });
}

// Needs live settings and does not test for them, so it must not be called after FormClose.
void TfrmMain::applyBrowsingSettings()
{
    browser->model().setDateTimeFormat(settings()->text(keys::DateFormat),
                                       settings()->text(keys::TimeFormat));
}

// Turns the splitter and restores the grid's stored size for that direction. Like
// applyBrowsingSettings, it relies on the settings being there.
void TfrmMain::applyLayoutSetting()
{
    // "Layout" 1 puts the grid above the preview, anything else beside it.
    const bool vertical = settings()->intValue(keys::Layout) == 1;
    mainSplitter->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    // Each direction has its own key, so a stored width is never used as a height.
    const int grid =
        settings()->intValue(vertical ? keys::MainSplitterVertical : keys::MainSplitterHorizontal);
    const int total = vertical ? mainSplitter->height() : mainSplitter->width();
    // The preview gets the rest, but at least 200. With a grid of 300 and a total of 1000 the
    // sizes are 300 and 700; before the window is laid out, with a total of 0, they are 300 and
    // 200. QSplitter then scales them to the real space.
    mainSplitter->setSizes({grid, qMax(1, qMax(total, grid + 200) - grid)});
}

// Enabling the group would also turn on entries that have no feature behind them yet, so those
// among the action entries are switched off again afterwards.
void TfrmMain::EnableActionGroup(bool enable)
{
    dxNavBar1->EnableActionGroup(enable);
    for (const QString& caption : kNotYetAvailable)
        if (NavigationPane::actionEntries().contains(caption))
            dxNavBar1->entry(caption)->setEnabled(false);
}

// A search text of blanks alone counts as no search and takes the same path as the Clear button.
void TfrmMain::SearchClick()
{
    const QString text = dxNavBar1->searchBox()->text();
    if (text.trimmed().isEmpty()) {
        ClearClick();
        return;
    }
    // Both marks say what the preview shows. With -1, FocusFirstRecord does not return early when
    // the first row still has the focus; with 0, a click on the same row is not taken for a
    // repeat.
    fCurrentSelectedRow = -1;
    previewedId_ = 0;
    // Untrimmed: the text as typed, with "%" on both sides.
    browser->applySearch(text);
}

void TfrmMain::ClearClick()
{
    fCurrentSelectedRow = -1;
    previewedId_ = 0;
    dxNavBar1->searchBox()->clear();
    browser->applySearch(QString());
}

// Switches to the cards. `withSender` is true for the user's click and false for a switch made by
// the program, which must not overwrite the stored choice.
void TfrmMain::DefaultViewClick(bool withSender)
{
    freeOtherViews();
    EnableActionGroup(true);
    dxNavBar1->entry(QStringLiteral("Save Layout"))->setEnabled(false);
    dxNavBar1->entry(QStringLiteral("Default Layout"))->setEnabled(false);
    // The cards may be active before any view was chosen. viewChosen_ is still false then, so the
    // first call goes on to set the focus and the preview.
    if (browser->activeView() == ItemBrowser::View::Cards && viewChosen_) return;
    viewChosen_ = true;
    if (withSender && settings()) {
        // The stored level is 2 for the cards and 1 for the table.
        settings()->setInt(keys::ActiveLevel, 2);
        SaveSettings();
    }
    browser->setActiveView(ItemBrowser::View::Cards);
    // With no rows shown there is nothing to focus, and the preview is left as it is.
    if (browser->shownCount() == 0) return;
    browser->focusFirst();
    RefreshPreview();
}

// Switches to the table, the one view whose layout can be saved, so the two layout entries are
// enabled here and disabled in DefaultViewClick.
void TfrmMain::ResearchViewClick(bool withSender)
{
    freeOtherViews();
    EnableActionGroup(true);
    // Only a user's click on the view already active is dropped. A call by the program runs
    // through, so the entries, the focus and the preview are set even if the table is already in
    // place.
    if (withSender && browser->activeView() == ItemBrowser::View::Table) return;
    viewChosen_ = true;
    if (withSender && settings()) {
        settings()->setInt(keys::ActiveLevel, 1);
        SaveSettings();
    }
    dxNavBar1->entry(QStringLiteral("Save Layout"))->setEnabled(true);
    dxNavBar1->entry(QStringLiteral("Default Layout"))->setEnabled(true);
    session_.items().setIndexName(QString());
    browser->setActiveView(ItemBrowser::View::Table);
    if (browser->shownCount() == 0) return;
    browser->focusFirst();
    RefreshPreview();
}

void TfrmMain::freeOtherViews()
{
    // deleteLater leaves the widget alive until control is back in the event loop, so a view may
    // be freed from within its own signal. The QPointers become null by themselves once it is
    // gone.
    for (QPointer<QWidget>* view : {&logbookView_, &frmWiz, &frmImageSlider})
        if (*view) (*view)->deleteLater();
}

void TfrmMain::SaveLayoutClick()
{
    if (browser->activeView() != ItemBrowser::View::Table) return;
    SaveGridLayout();
    cxLabel1->setText(Translate(QStringLiteral("Data layout was saved")));
}

// The restored layout is saved at once; otherwise the next LoadGridLayout would bring the user's
// old one back.
void TfrmMain::DefaultLayoutClick()
{
    browser->tableView()->restoreLayout(OriginalLayout);
    SaveGridLayout();
}

void TfrmMain::SaveGridLayout()
{
    // The namespace is needed: without it the name would find this member function, which takes no
    // arguments, and hide the free function. LoadGridLayout does the same.
    keepora::SaveGridLayout(*browser->tableView(), session_.folders().settingsFolder);
}

void TfrmMain::LoadGridLayout()
{
    keepora::LoadGridLayout(*browser->tableView(), session_.folders().settingsFolder);
}

// Focuses and previews the first shown row. An item table with no items at all leaves the preview
// untouched, while one whose items are all filtered out empties it.
void TfrmMain::FocusFirstRecord()
{
    if (session_.items().totalCount() == 0) return;
    if (browser->shownCount() > 0) {
        // Nothing is redone if the first row already has the focus, unless -1 says that the
        // selected row was forgotten.
        if (browser->firstIsFocused() && fCurrentSelectedRow != -1) return;
        browser->focusFirst();
    } else {
        ResetPreview();
        return;
    }
    fCurrentSelectedRow = 0;
    RefreshPreview();
}

// Previews the clicked item and sets the item actions for it. The button plays no part here; the
// menu of the right button is opened by cxGrid1MouseDown.
void TfrmMain::cxGrid1DBTableView1CellClick(Qt::MouseButton)
{
    if (!settings()) return;
    const int position = browser->focusedPosition();
    const qint32 id = browser->focusedId();
    // An id of 0 empties the preview for a group row or an empty view; otherwise the click is
    // ignored.
    if (id == 0) {
        if (browser->shownCount() == 0 || browser->focusedIsGroupRow()) ResetPreview();
        return;
    }
    // Position and id must both match. After a new sort order or filter, position 3 can hold
    // another item, and the same item can stand at another position.
    if (position == fCurrentSelectedRow && id == previewedId_) return;
    fCurrentSelectedRow = position;
    previewItem(id);
    // While the calendar fills the main area the actions stay as it sets them.
    if (dxNavBar1->actionsTag() != 1) return;
    // Turns the actions back on after a click on a group row switched them off; entries not yet
    // available stay disabled.
    for (const QString& caption : kItemActions)
        if (!kNotYetAvailable.contains(caption)) dxNavBar1->entry(caption)->setEnabled(true);
    // The loop has enabled Open/Edit regardless of the item, so it is now set to what ActionsFor
    // allows for this row.
    if (const ItemRow* row = session_.items().findById(id))
        dxNavBar1->entry(QStringLiteral("Open/Edit"))
            ->setEnabled(ActionsFor(*row, dxNavBar1->actionsTag() == 1).openEdit);
}

// Prepares the window for a click: clears the status text, ends an edit, empties the preview for a
// group row, and last opens the item menu.
void TfrmMain::cxGrid1MouseDown(bool withSender, Qt::MouseButton button, const QPoint& at,
                                bool onGroupRow)
{
    cxLabel1->clear();
    // A click on the grid abandons an edit without saving it.
    if (previewPane->editing()) {
        previewPane->endEditing();
        // Without this, clicking the row being edited would match both marks in
        // cxGrid1DBTableView1CellClick, and its stored content would not be shown again.
        fCurrentSelectedRow = -1;
        previewedId_ = 0;
    }
    // A call without a sender is treated like a click on a group row.
    if (!withSender || onGroupRow) {
        ResetPreview();
        for (const QString& caption : kItemActions)
            dxNavBar1->entry(caption)->setEnabled(false);
    }
    // The table's selection model counts group rows too, whereas selectedIds() leaves them out, so
    // in the table the menu can also open on a group row.
    const bool selection = browser->activeView() == ItemBrowser::View::Table
                               ? browser->tableView()->selectionModel()->hasSelection()
                               : !browser->selectedIds().isEmpty();
    if (withSender && button == Qt::RightButton && settings() && selection) {
        // The menu is filled right before it opens, so it fits the selection of this moment.
        // popup() returns without waiting for a choice.
        pmGridPopup();
        pmGrid->popup(at);
    }
}

void TfrmMain::gridDoubleClick()
{
    if (!settings()) return;
    // A stored 0 copies the item and 1 opens it; with other values a double click does nothing.
    const int option = settings()->intValue(keys::DoubleClickOption);
    if (option == 0)
        dxNavBar1CopyClipboardClick(false);
    else if (option == 1)
        OpenContent();
}

// Locates the focused row first, as current() reads the row at the cursor. Text types go to the
// editor in the preview, the others to the desktop.
void TfrmMain::OpenContent()
{
    if (!settings() || !session_.items().locate(browser->focusedId())) return;
    const ItemRow row = session_.items().current();
    if (row.ContentType != IconList::Text && row.ContentType != IconList::RichText) {
        // Setting the mark to 0 makes previewItem see a new item, so the content is loaded again
        // even if this item is already shown.
        previewedId_ = 0;
        previewItem(row.ID);
        const QUrl target = previewPane->openTarget(row, previewContext());
        if (target.isEmpty() || !openWithDesktop(target))
            cxLabel1->setText(Translate(QStringLiteral("Cannot open this item")));
        return;
    }
    // Returns before the preview is loaded again, which could cost the user the text typed so far.
    if (previewPane->editing()) return;
    previewedId_ = 0;
    previewItem(row.ID);
    if (!previewPane->beginEditing(row))
        cxLabel1->setText(Translate(QStringLiteral("This text has a line too long to edit here")));
}

// The editor is read completely and closed before the item is looked up, so the edit mode ends
// even when nothing gets saved.
void TfrmMain::SaveEditedContent()
{
    cxLabel1->clear();
    if (!previewPane->editing()) return;
    const QString edited = previewPane->editedText();
    const bool richModified = previewPane->richTextModified();
    // The RTF is fetched only after a real change; an unmodified rich text is left as stored.
    const QByteArray rtf = richModified ? previewPane->editedRtf() : QByteArray();
    previewPane->endEditing();
    // Goes by the previewed id, which must therefore stay unchanged until here; it is set to 0
    // only after the post.
    if (!session_.items().locate(previewedId_)) return;
    ItemRow row = session_.items().current();
    if (row.ContentType == IconList::RichText) {
        if (!richModified) return;
        const QString content = QString::fromLatin1(rtf);
        row.TheContent = content;
        row.ItemSize = content.size() / 1024.0;
        session_.items().post(row);
        previewedId_ = 0;
        previewItem(row.ID);
        return;
    }
    if (row.ContentType != IconList::Text) return;
    // Kept as a copied text is kept (trimmed, every line ended by CR LF), so
    // that copying the saved text again finds this item.
    const QString trimmed = TrimControl(edited);
    const QString text = WithCrLfLineEnds(trimmed);
    // An edit that leaves nothing, or the same text after conversion, is not posted, so the item
    // keeps its content, caption and size.
    if (trimmed.isEmpty() || text == row.TheContent) return;
    row.TheContent = text;
    row.Caption = FirstLine(text).left(255);
    // Counts characters, not bytes: a text of 2048 characters has the size 2.0.
    row.ItemSize = text.size() / 1024.0;
    session_.items().post(row);
    previewedId_ = 0;
    previewItem(row.ID);
}

// Accepts the group and notes columns alone. Choosing the group an item already has returns
// without a post.
void TfrmMain::postItemEdit(qint32 id, int column, const QString& value)
{
    if (!session_.items().locate(id)) return;
    ItemRow row = session_.items().current();
    if (column == ItemModel::ColGroup && row.Group != value) {
        row.Group = value;
        groupTyped(value);
    } else if (column == ItemModel::ColGroup)
        return;
    else if (column == ItemModel::ColNotes)
        row.Notes = value;
    else
        return;
    session_.items().post(row);
}

// Matters only while the table is grouped by last use, the one grouping it refreshes. The grouping
// is taken off with -1 and set again, because setting the same column a second time might leave
// the old groups standing.
void TfrmMain::regroupForNewDay()
{
    ItemTableView* table = browser->tableView();
    if (table->groupColumn() != ItemModel::ColLastUsed) return;
    table->setGroupColumn(-1);
    table->setGroupColumn(ItemModel::ColLastUsed);
}

} // namespace keepora
