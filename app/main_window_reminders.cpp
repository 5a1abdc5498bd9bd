// Reminders' and the Logbook's view of the main window: the Reminder cell of
// the table view, the grid following the calendar and the reminder window,
// and the calendar standing in for the grid and the preview.
#include "app/main_window.h"
#include "browse/model/item_model.h"
#include "browse/views/item_browser.h"
#include "browse/views/navigation_pane.h"
#include "browse/views/table_view.h"
#include "platform/clock.h"

#include <QPushButton>
#include <QSplitter>

namespace keepora {

namespace {
const QString kCopy = QStringLiteral("Copy To Clipboard");
const QString kDelete = QStringLiteral("Delete Selected");
} // namespace

void TfrmMain::connectReminderCell()
{
    // The Reminder column's hint counts the minutes to the reminder.
    browser->model().now = [this] { return services_.clock->now(); };
    connect(browser->tableView(), &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) {
                if (index.column() != ItemModel::ColWithReminder) return;
                const int row = browser->tableView()->sourceRow(index);
                if (row < 0) return;
                const ItemRow& item = browser->model().rowAt(row);
                emit reminderCellClicked(item.ID, item.WithReminder);
            });
}

std::optional<IRemindersHost::ReminderCell> TfrmMain::focusedReminderCell() const
{
    ItemTableView* table = browser->tableView();
    if (browser->activeView() != ItemBrowser::View::Table) return std::nullopt;
    const QModelIndex focused = table->currentIndex();
    if (!focused.isValid() || table->isGroupRow(focused)) return std::nullopt;
    const int row = table->sourceRow(focused.siblingAtColumn(ItemModel::ColWithReminder));
    if (row < 0) return std::nullopt;
    const ItemRow& item = browser->model().rowAt(row);
    return ReminderCell{item.ID, item.WithReminder};
}

QPixmap TfrmMain::contentTypePicture(int contentType) const
{
    return browser->model().iconPicture(contentType);
}

void TfrmMain::focusGridRow(qint32 id)
{
    browser->locate(id);
}

void TfrmMain::showItem(qint32 id)
{
    ClearClick();
    if (browser->locate(id)) {
        session_.items().locate(id);
        RefreshPreview();
    }
}

void TfrmMain::returnToGrid()
{
    if (browser->activeView() == ItemBrowser::View::Table)
        ResearchViewClick(false);
    else
        DefaultViewClick(false);
}

void TfrmMain::enterLogbook()
{
    for (QPointer<QWidget>* view : {&frmWiz, &frmImageSlider})
        if (*view) (*view)->deleteLater();
    EnableActionGroup(false);
}

void TfrmMain::placeInsteadOfGrid(QWidget* calendar)
{
    setUpdatesEnabled(false);
    logbookView_ = calendar;
    // Freed by another view: the grid and the preview come back.
    connect(calendar, &QObject::destroyed, mainSplitter, [this] { mainSplitter->show(); });
    const QList<int> sizes = leftSplitter->sizes();
    leftSplitter->addWidget(calendar);
    mainSplitter->hide();
    leftSplitter->setSizes({sizes.value(0), 0, sizes.value(1)});
    calendar->show();
    setUpdatesEnabled(true);

    for (const char* entry : {"Save Layout", "Default Layout", "Export to Excel"})
        dxNavBar1->entry(QLatin1String(entry))->setEnabled(false);
}

bool TfrmMain::copyEnabled() const
{
    return dxNavBar1->entry(kCopy)->isEnabled();
}

bool TfrmMain::deleteEnabled() const
{
    return dxNavBar1->entry(kDelete)->isEnabled();
}

void TfrmMain::setCopyAndDeleteEnabled(bool enabled)
{
    dxNavBar1->entry(kCopy)->setEnabled(enabled);
    dxNavBar1->entry(kDelete)->setEnabled(enabled);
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
