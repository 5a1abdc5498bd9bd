/*
 * Ties the navigation pane, the item browser and the preview pane to one session. Clicks, searches
 * and view changes arrive as signals, move the item table's cursor and end in a preview of the
 * focused item. Most of them go through RefreshPreview, which queues a single pass of the cell
 * click handler, and that handler calls previewItem. fCurrentSelectedRow and previewedId_ remember
 * what is shown so that a repeated click does nothing; -1 and 0 in them force a rebuild.
 * applyBrowsingSettings and showStartView use settings() without a null test, so settings must be
 * loaded before either is called.
 */
#include "browse/browse_controller.h"

#include "browse/model/item_model.h"
#include "browse/model/item_search.h"
#include "browse/preview/preview_pane.h"
#include "browse/views/card_view.h"
#include "browse/views/item_browser.h"
#include "browse/views/layout_store.h"
#include "browse/views/navigation_pane.h"
#include "browse/views/table_view.h"
#include "common/folders.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "session/program_session.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/translate.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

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
// The interval of the day check: a new day is noticed up to about an hour after midnight.
constexpr int kOneHourMs = 3600000;
} // namespace

BrowseController::BrowseController(ProgramSession& session, const Services& services,
                                   QObject* parent)
    : QObject(parent), session_(session), services_(services)
{
    // Without a parent until the main window places them.
    preview_ = new PreviewPane();
    navigation_ = new NavigationPane();
    browser_ = new ItemBrowser(session_.items());
    // Taken before folderOpened can load a saved layout over it; DefaultLayoutClick restores this
    // one.
    OriginalLayout = browser_->tableView()->saveLayout();
    connectPreview();
    buildBrowsing();

    fCurrentDay = services_.clock.now().date().day();
    dayTimer_ = new QTimer(this);
    dayTimer_->setInterval(kOneHourMs);
    connect(dayTimer_, &QTimer::timeout, this, &BrowseController::checkDay);
    dayTimer_->start();
}

BrowseController::~BrowseController()
{
    // The panes were created without a parent. One that a parent widget has already destroyed
    // reads as null here, and deleting null does nothing.
    delete browser_.data();
    delete navigation_.data();
    delete preview_.data();
}

NavigationPane* BrowseController::navigation() const
{
    return navigation_.data();
}

ItemBrowser* BrowseController::browser() const
{
    return browser_.data();
}

PreviewPane* BrowseController::preview() const
{
    return preview_.data();
}

Settings* BrowseController::settings() const
{
    return session_.settings();
}

void BrowseController::buildBrowsing()
{
    ItemModel& model = browser_->model();
    // The model asks the session for an icon each time it calls this, so no icon list is captured
    // here; folderOpened only has to announce that the icons changed.
    model.setIconSource(
        [this](int index) { return QPixmap::fromImage(session_.icons().at(index)); });

    connect(navigation_, &NavigationPane::searchRequested, this, [this] { SearchClick(); });
    connect(navigation_, &NavigationPane::clearRequested, this, [this] { ClearClick(); });
    // Entries are told apart by caption, and a caption not listed here is ignored. The argument
    // true marks a choice made by the user, which the view handlers store in the settings.
    connect(navigation_, &NavigationPane::entryClicked, this, [this](const QString& caption) {
        if (caption == QLatin1String("Default"))
            DefaultViewClick(true);
        else if (caption == QLatin1String("Research"))
            ResearchViewClick(true);
        else if (caption == QLatin1String("Save Layout"))
            SaveLayoutClick();
        else if (caption == QLatin1String("Default Layout"))
            DefaultLayoutClick();
    });
    for (const QString& caption : kNotYetAvailable)
        navigation_->entry(caption)->setEnabled(false);

    connect(browser_, &ItemBrowser::cellClicked, this,
            [this](Qt::MouseButton button) { cxGrid1DBTableView1CellClick(button); });
    connect(browser_, &ItemBrowser::mouseDown, this,
            [this](Qt::MouseButton button, const QPoint& at, bool onGroupRow) {
                cxGrid1MouseDown(true, button, at, onGroupRow);
            });
    connect(browser_, &ItemBrowser::upDownReleased, this, [this] { RefreshPreview(); });
    connect(browser_, &ItemBrowser::filterChanged, this, [this] { FocusFirstRecord(); });
    connect(browser_, &ItemBrowser::groupingChanged, this, [this] { FocusFirstRecord(); });
    // The item table's cursor follows the focused row, as other features
    // act on the current row.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(browser_->cardView()),
                                    static_cast<QAbstractItemView*>(browser_->tableView())}) {
        // focusedId() is 0 when no item has the focus, as on a group row; the cursor then stays on
        // the last item.
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
            if (const qint32 id = browser_->focusedId()) session_.items().locate(id);
        });
    }
    connect(browser_->tableView(), &QTreeView::doubleClicked, this, [this] { gridDoubleClick(); });
    connect(browser_->cardView(), &QListView::doubleClicked, this, [this] { gridDoubleClick(); });
    // The table view gets a new selection model when it starts or ends
    // grouping; each one is followed once.
    connect(browser_, &ItemBrowser::groupingChanged, this, [this] {
        connect(browser_->tableView()->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] {
                    if (const qint32 id = browser_->focusedId()) session_.items().locate(id);
                });
    });
}

void BrowseController::connectPreview()
{
    // The setting holds back only the opening of a notice. noticeClosed goes out regardless, so a
    // notice shown before the setting was switched off still gets its close signal.
    preview_->showNotice = [this](const QString& text) {
        if (settings() && settings()->boolValue(keys::ShowProgressPopup)) emit noticeShown(text);
    };
    preview_->closeNotice = [this] { emit noticeClosed(); };
}

void BrowseController::applyBrowsingSettings()
{
    browser_->model().setDateTimeFormat(settings()->text(keys::DateFormat),
                                        settings()->text(keys::TimeFormat));
}

// Passes false to the view handlers, so the stored level is read but not written back. Level 1
// opens the table, any other value the cards.
void BrowseController::showStartView()
{
    preview_->setTextFontSize(settings()->intValue(keys::ClippedTextSize));
    if (settings()->intValue(keys::ActiveLevel) == 1)
        ResearchViewClick(false);
    else
        DefaultViewClick(false);
    // Only group rows fold; a flat list has nothing to fold, and folding it
    // lays out every row again.
    if (browser_->tableView()->groupColumn() >= 0) browser_->tableView()->collapseAll();
    // The view handler above may already have queued a preview. Asking again after the fold costs
    // nothing extra, as the queued requests share one pass.
    FocusFirstRecord();
}

void BrowseController::folderOpened()
{
    // The folder's icons and its table layout.
    browser_->model().iconsChanged();
    try {
        LoadGridLayout();
    } catch (const std::exception& e) {
        // The design layout stays; the user hears why.
        services_.prompts.showMessage(QString::fromUtf8(e.what()));
    }
}

void BrowseController::settingsClosed(bool)
{
    if (settings()) preview_->setTextFontSize(settings()->intValue(keys::ClippedTextSize));
}

void BrowseController::closing()
{
    // No day check may regroup the table once closing has begun. A preview still in the queue is
    // stopped separately, by the closed() test in RefreshPreview.
    dayTimer_->stop();
    OriginalLayout.clear();
}

void BrowseController::EnableActionGroup(bool enable)
{
    navigation_->EnableActionGroup(enable);
    // Enabling the group also switches on entries that have no feature behind them, so those are
    // switched off again. Entries outside the group are skipped because the call above does not
    // concern them.
    for (const QString& caption : kNotYetAvailable)
        if (NavigationPane::actionEntries().contains(caption))
            navigation_->entry(caption)->setEnabled(false);
}

void BrowseController::SearchClick()
{
    const QString text = navigation_->searchBox()->text();
    if (text.trimmed().isEmpty()) {
        ClearClick();
        return;
    }
    // Forgotten before the filter runs: with -1 here, FocusFirstRecord refreshes the preview even
    // if the first row already has the focus.
    fCurrentSelectedRow = -1;
    previewedId_ = 0;
    // Untrimmed: the text as typed, with "%" on both sides.
    browser_->applySearch(text);
}

void BrowseController::ClearClick()
{
    fCurrentSelectedRow = -1;
    previewedId_ = 0;
    navigation_->searchBox()->clear();
    browser_->applySearch(QString());
}

// Shows the cards. withSender is true for a click by the user, which stores level 2, and false at
// start. The signal and the entries come before the early return, so choosing the current view
// again still announces the grid and resets the actions. viewChosen_ lets the first call through
// even when the cards are already the active view.
void BrowseController::DefaultViewClick(bool withSender)
{
    emit gridViewChosen();
    EnableActionGroup(true);
    navigation_->entry(QStringLiteral("Save Layout"))->setEnabled(false);
    navigation_->entry(QStringLiteral("Default Layout"))->setEnabled(false);
    if (browser_->activeView() == ItemBrowser::View::Cards && viewChosen_) return;
    viewChosen_ = true;
    if (withSender && settings()) {
        settings()->setInt(keys::ActiveLevel, 2);
        session_.saveSettings();
    }
    browser_->setActiveView(ItemBrowser::View::Cards);
    if (browser_->shownCount() == 0) return;
    browser_->focusFirst();
    RefreshPreview();
}

// Shows the table and allows its layout to be saved or reset. Only a user's click on the view
// already shown stops early; the call at start, with withSender false, always runs through, and
// leaves the stored level alone.
void BrowseController::ResearchViewClick(bool withSender)
{
    emit gridViewChosen();
    EnableActionGroup(true);
    if (withSender && browser_->activeView() == ItemBrowser::View::Table) return;
    viewChosen_ = true;
    if (withSender && settings()) {
        settings()->setInt(keys::ActiveLevel, 1);
        session_.saveSettings();
    }
    navigation_->entry(QStringLiteral("Save Layout"))->setEnabled(true);
    navigation_->entry(QStringLiteral("Default Layout"))->setEnabled(true);
    session_.items().setIndexName(QString());
    browser_->setActiveView(ItemBrowser::View::Table);
    if (browser_->shownCount() == 0) return;
    browser_->focusFirst();
    RefreshPreview();
}

void BrowseController::SaveLayoutClick()
{
    if (browser_->activeView() != ItemBrowser::View::Table) return;
    SaveGridLayout();
    emit status(Translate(QStringLiteral("Data layout was saved")));
}

// Also overwrites the saved layout, so the design layout is what the next load of this folder
// finds.
void BrowseController::DefaultLayoutClick()
{
    browser_->tableView()->restoreLayout(OriginalLayout);
    SaveGridLayout();
}

void BrowseController::SaveGridLayout()
{
    // The namespace must be spelled out: inside the class the plain name finds this member, which
    // takes no arguments.
    keepora::SaveGridLayout(*browser_->tableView(), session_.folders().settingsFolder);
}

// An exception from here passes through to folderOpened, which shows its text and carries on.
void BrowseController::LoadGridLayout()
{
    keepora::LoadGridLayout(*browser_->tableView(), session_.folders().settingsFolder);
}

void BrowseController::FocusFirstRecord()
{
    if (session_.items().totalCount() == 0) return;
    if (browser_->shownCount() > 0) {
        // Both tests are needed: the first row may have the focus while -1 says that its preview
        // is out of date.
        if (browser_->firstIsFocused() && fCurrentSelectedRow != -1) return;
        browser_->focusFirst();
    } else {
        ResetPreview();
        return;
    }
    fCurrentSelectedRow = 0;
    RefreshPreview();
}

bool BrowseController::focusItem(qint32 id, bool endEdit)
{
    // A row hidden by a search must be found. Without a search nothing is
    // hidden, and refiltering a large list for nothing would hold up the paste.
    if (browser_->search().isActive() || !navigation_->searchBox()->text().isEmpty()) ClearClick();
    if (endEdit && preview_->editing()) preview_->endEditing();
    // An id missing from the table ends the test before the browser is asked. True means that the
    // item exists and the browser could go to it.
    return session_.items().findById(id) && browser_->locate(id);
}

// Runs for real clicks and for the queued pass of RefreshPreview, which is why the button is
// ignored.
void BrowseController::cxGrid1DBTableView1CellClick(Qt::MouseButton)
{
    if (!settings()) return;
    const int position = browser_->focusedPosition();
    const qint32 id = browser_->focusedId();
    // Without a focused item, the preview is cleared only for a group row or an empty view;
    // otherwise it stays as it is.
    if (id == 0) {
        if (browser_->shownCount() == 0 || browser_->focusedIsGroupRow()) ResetPreview();
        return;
    }
    // Position and id must both match. If item 7 moves from position 3 to 4, the handler goes on
    // and stores 4, but previewItem returns at once because 7 is still the previewed id; only the
    // actions are set again.
    if (position == fCurrentSelectedRow && id == previewedId_) return;
    fCurrentSelectedRow = position;
    previewItem(id);
    // While the calendar fills the main area the actions stay as it sets them.
    if (navigation_->actionsTag() != 1) return;
    for (const QString& caption : kItemActions)
        if (!kNotYetAvailable.contains(caption)) navigation_->entry(caption)->setEnabled(true);
    // The loop has just enabled Open/Edit for any item; the item itself decides last. The row is
    // looked up again because showing the preview can let events run that change the table.
    if (const ItemRow* row = session_.items().findById(id))
        navigation_->entry(QStringLiteral("Open/Edit"))
            ->setEnabled(ActionsFor(*row, navigation_->actionsTag() == 1).openEdit);
}

// RefreshPreview calls this with withSender false to get the effect of a click on a group row,
// preview cleared and item actions off, without opening a menu.
void BrowseController::cxGrid1MouseDown(bool withSender, Qt::MouseButton button, const QPoint& at,
                                        bool onGroupRow)
{
    emit status(QString());
    // A click on the grid abandons an edit without saving it.
    if (preview_->editing()) {
        preview_->endEditing();
        // Makes the next click on the same item build its preview again in place of the abandoned
        // edit.
        fCurrentSelectedRow = -1;
        previewedId_ = 0;
    }
    if (!withSender || onGroupRow) {
        ResetPreview();
        for (const QString& caption : kItemActions)
            navigation_->entry(caption)->setEnabled(false);
    }
    const bool selection = browser_->activeView() == ItemBrowser::View::Table
                               ? browser_->tableView()->selectionModel()->hasSelection()
                               : !browser_->selectedIds().isEmpty();
    if (withSender && button == Qt::RightButton && settings() && selection)
        emit itemMenuRequested(at);
}

void BrowseController::gridDoubleClick()
{
    if (!settings()) return;
    // 0 copies the item, 1 opens it, and any other value makes a double click do nothing.
    const int option = settings()->intValue(keys::DoubleClickOption);
    if (option == 0)
        emit copyRequested();
    else if (option == 1)
        emit openRequested();
}

void BrowseController::RefreshPreview()
{
    // Reset on every request, even when a pass is already queued, so that the pass cannot mistake
    // the item for one already shown.
    fCurrentSelectedRow = -1;
    previewedId_ = 0;
    // Shown once the handler that asked has returned: a capture is on disk
    // before its preview is built, and a burst of changes builds one preview.
    if (previewQueued_) return;
    previewQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so a request made while the preview is being built queues a new
        // pass.
        previewQueued_ = false;
        if (session_.closed()) return;
        // A group row (or nothing) focused: nothing to show.
        if (browser_->focusedIsGroupRow()) {
            cxGrid1MouseDown(false, Qt::NoButton, {}, true);
            return;
        }
        cxGrid1DBTableView1CellClick(Qt::LeftButton);
    });
}

void BrowseController::ResetPreview()
{
    fCurrentSelectedRow = -1;
    previewedId_ = 0;
    preview_->ResetPreview();
}

void BrowseController::previewItem(qint32 id)
{
    if (id == previewedId_ || !settings()) return;
    const ItemRow* row = session_.items().findById(id);
    if (!row) {
        ResetPreview();
        return;
    }
    // Recorded before showItem: if events run there lead back here for the same id, the test at
    // the top ends that call.
    previewedId_ = id;
    // A copy: the row may change while the preview lets events run.
    const ItemRow shown = *row;
    preview_->showItem(shown, previewContext());
}

// Rebuilds the preview of an item even if it is the one shown; without the 0, previewItem would
// return at once.
void BrowseController::previewItemAgain(qint32 id)
{
    previewedId_ = 0;
    previewItem(id);
}

PreviewContext BrowseController::previewContext() const
{
    PreviewContext context;
    context.folders = session_.folders();
    context.zipFolder = settings() && settings()->boolValue(keys::ZipFolder);
    context.actionsAllowed = navigation_->actionsTag() == 1;
    return context;
}

void BrowseController::checkDay()
{
    const int today = services_.clock.now().date().day();
    // Only the day of the month is compared, and for inequality, so going from 31 to 1 counts as a
    // new day.
    if (today == fCurrentDay) return;
    fCurrentDay = today;
    regroupForNewDay();
}

void BrowseController::regroupForNewDay()
{
    ItemTableView* table = browser_->tableView();
    if (table->groupColumn() != ItemModel::ColLastUsed) return;
    // -1 means no grouping. Leaving the column first makes the next call a real change, so the
    // groups are built anew for the new day. A table grouped by another column returned above.
    table->setGroupColumn(-1);
    table->setGroupColumn(ItemModel::ColLastUsed);
}

} // namespace keepora
