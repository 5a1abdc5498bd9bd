// Reminders' and the Logbook's view of the main window: the Reminder cell of
// the table view, the grid following the calendar and the reminder window,
// and the calendar standing in for the grid and the preview.
#include "app/main_window.h"
#include "browse/browse_controller.h"
#include "browse/model/item_model.h"
#include "browse/views/item_browser.h"
#include "browse/views/navigation_pane.h"
#include "browse/views/table_view.h"
#include "platform/clock.h"

#include <QPushButton>
#include <QSplitter>

namespace keepora {

namespace {
// These captions also serve as lookup keys into the navigation pane, so they must match the pane's
// entry captions exactly. The enabled state of copy and delete is kept by those entries alone.
const QString kCopy = QStringLiteral("Copy To Clipboard");
const QString kDelete = QStringLiteral("Delete Selected");
} // namespace

// Reports a click in the Reminder column as reminderCellClicked, with the item's id and its
// current flag. The view's index is mapped to a model row first, because sorting and grouping can
// make the two differ; a negative row has no item behind it and is ignored.
void TfrmMain::connectReminderCell()
{
    // The Reminder column's hint counts the minutes to the reminder.
    ItemBrowser* browser = browse_.browser();
    browser->model().now = [this] { return services_.clock->now(); };
    connect(browser->tableView(), &QAbstractItemView::clicked, this,
            [this, browser](const QModelIndex& index) {
                if (index.column() != ItemModel::ColWithReminder) return;
                const int row = browser->tableView()->sourceRow(index);
                if (row < 0) return;
                const ItemRow& item = browser->model().rowAt(row);
                emit reminderCellClicked(item.ID, item.WithReminder);
            });
}

// Gives the focused item's id and reminder flag, or nullopt when another view is active, nothing
// is focused, or the focus is on a group row.
std::optional<IRemindersHost::ReminderCell> TfrmMain::focusedReminderCell() const
{
    ItemTableView* table = browse_.browser()->tableView();
    if (browse_.browser()->activeView() != ItemBrowser::View::Table) return std::nullopt;
    const QModelIndex focused = table->currentIndex();
    if (!focused.isValid() || table->isGroupRow(focused)) return std::nullopt;
    // The focus may be in any column, so the index is moved along its row to the Reminder column
    // before it is mapped.
    const int row = table->sourceRow(focused.siblingAtColumn(ItemModel::ColWithReminder));
    if (row < 0) return std::nullopt;
    const ItemRow& item = browse_.browser()->model().rowAt(row);
    return ReminderCell{item.ID, item.WithReminder};
}

QPixmap TfrmMain::contentTypePicture(int contentType) const
{
    return browse_.browser()->model().iconPicture(contentType);
}

void TfrmMain::focusGridRow(qint32 id)
{
    browse_.browser()->locate(id);
}

// The item table and the preview follow only when the browser finds the id, so a missing item does
// not move the table's current record here.
void TfrmMain::showItem(qint32 id)
{
    browse_.ClearClick();
    if (browse_.browser()->locate(id)) {
        session_.items().locate(id);
        browse_.RefreshPreview();
    }
}

void TfrmMain::returnToGrid()
{
    if (browse_.browser()->activeView() == ItemBrowser::View::Table)
        browse_.ResearchViewClick(false);
    else
        browse_.DefaultViewClick(false);
}

void TfrmMain::enterLogbook()
{
    browse_.EnableActionGroup(false);
}

// Deletion is deferred to the event loop. The calendar's destroyed signal then shows the grid and
// preview again.
void TfrmMain::freeOtherViews()
{
    if (logbookView_) logbookView_->deleteLater();
}

void TfrmMain::placeInsteadOfGrid(QWidget* calendar)
{
    setUpdatesEnabled(false);
    logbookView_ = calendar;
    // Freed by another view: the grid and the preview come back.
    connect(calendar, &QObject::destroyed, mainSplitter, [this] { mainSplitter->show(); });
    // Read before the splitter is hidden, since QSplitter reports 0 for a hidden widget. With
    // sizes of 200 and 800, the calendar becomes the third pane and the result is 200, 0, 800: it
    // takes over the grid's width and the left pane keeps its own.
    const QList<int> sizes = leftSplitter->sizes();
    leftSplitter->addWidget(calendar);
    mainSplitter->hide();
    leftSplitter->setSizes({sizes.value(0), 0, sizes.value(1)});
    calendar->show();
    setUpdatesEnabled(true);

    // These entries act on the grid, which is now hidden. The destroyed handler above shows the
    // splitter but does not enable them again.
    for (const char* entry : {"Save Layout", "Default Layout", "Export to Excel"})
        browse_.navigation()->entry(QLatin1String(entry))->setEnabled(false);
}

bool TfrmMain::copyEnabled() const
{
    return browse_.navigation()->entry(kCopy)->isEnabled();
}

bool TfrmMain::deleteEnabled() const
{
    return browse_.navigation()->entry(kDelete)->isEnabled();
}

void TfrmMain::setCopyAndDeleteEnabled(bool enabled)
{
    browse_.navigation()->entry(kCopy)->setEnabled(enabled);
    browse_.navigation()->entry(kDelete)->setEnabled(enabled);
}

void TfrmMain::copyFocusedItem()
{
    dxNavBar1CopyClipboardClick(false);
}

void TfrmMain::deleteSelectedItems()
{
    dxNavBar1DeleteClick();
}

} // namespace keepora
