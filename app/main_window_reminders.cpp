// The main window's side of reminders: the Reminder cell and its menu entry,
// the reminder dialog, and raising reminders in the reminder window with a
// desktop notification.
#include "app/main_window.h"
#include "browse/browse_controller.h"
#include "browse/model/item_model.h"
#include "browse/views/item_browser.h"
#include "browse/views/navigation_pane.h"
#include "browse/views/table_view.h"
#include "platform/clock.h"
#include "platform/desktop_notifier.h"
#include "platform/wake_timer.h"
#include "reminders/reminder_checker.h"
#include "reminders/reminder_dialog.h"
#include "reminders/reminder_window.h"
#include "reminders/scheduler_storage.h"
#include "settings/translate.h"

#include <QApplication>
#include <QPointer>
#include <QTreeView>

namespace keepora {

namespace {
// A ReminderDate of 0 (30/12/1899) or none: never set.
bool NeverSet(const QDateTime& date)
{
    return !date.isValid() || date.date().year() < 1900;
}
constexpr int kProposedMinutes = 10;
constexpr int kNoticeCaptions = 3;
} // namespace

void TfrmMain::buildReminders()
{
    storage_ = std::make_unique<SchedulerStorage>(session_.items());
    ItemBrowser* browser = browse_.browser();
    browser->model().now = [this] { return services_.clock->now(); };
    askReminderTime = [this](const QDateTime& proposed) { return runReminderDialog(proposed); };
    connect(browse_.navigation(), &NavigationPane::entryClicked, this,
            [this](const QString& caption) {
                if (caption == QLatin1String("Logbook")) dxNavBar1LogbookClick();
            });

    // A click on the Reminder cell is handled once the click is over, as a
    // posted UM_EDIT_REMINDER carrying the cell.
    connect(browser->tableView(), &QAbstractItemView::clicked, this,
            [this, browser](const QModelIndex& index) {
                if (index.column() != ItemModel::ColWithReminder) return;
                const int row = browser->tableView()->sourceRow(index);
                if (row < 0) return;
                const ItemRow& item = browser->model().rowAt(row);
                const qint32 id = item.ID;
                const int value = item.WithReminder;
                QMetaObject::invokeMethod(
                    this, [this, id, value] { umEditReminder(id, value); }, Qt::QueuedConnection);
            });

    if (services_.wakeTimer) {
        checker_ =
            std::make_unique<ReminderChecker>(*storage_, *services_.clock, *services_.wakeTimer);
        connect(checker_.get(), &ReminderChecker::remindersDue, this, &TfrmMain::remindersDue);
    }
    // The window follows dismissals, snoozes and edits made elsewhere.
    connect(storage_.get(), &SchedulerStorage::remindersChanged, this, [this] {
        if (reminderWindow_ && reminderWindow_->isVisible()) refreshReminderWindow();
    });
}

void TfrmMain::startReminders()
{
    // Reminders that fell due while the program was not running come now.
    if (checker_) checker_->check();
}

void TfrmMain::SetAsReminder1Click()
{
    ItemTableView* table = browse_.browser()->tableView();
    if (browse_.browser()->activeView() != ItemBrowser::View::Table) return;
    const QModelIndex focused = table->currentIndex();
    if (!focused.isValid() || table->isGroupRow(focused)) return;
    // The same path as a real click on the cell, even when the column is
    // scrolled out of sight or hidden.
    Q_EMIT table->clicked(focused.siblingAtColumn(ItemModel::ColWithReminder));
}

std::optional<QDateTime> TfrmMain::runReminderDialog(const QDateTime& proposed)
{
    QPointer<TfrmReminder> dialog = TfrmReminder::CreateReminder(
        proposed, [this] { return services_.clock->now(); }, this);
    reminderDialog_ = dialog;
    const int result = dialog->exec();
    // A close while the dialog was open ends it (rejected) and may free it.
    if (!dialog) return std::nullopt;
    const QDateTime when = dialog->deWhen->dateTime();
    dialog->deleteLater();
    if (result != QDialog::Accepted) return std::nullopt;
    return when;
}

void TfrmMain::umEditReminder(qint32 id, int cellValue)
{
    if (!settings() || closing()) return;
    const ItemRow* found = session_.items().findById(id);
    if (!found) return;
    ItemRow row = *found;
    int newValue = 0;
    if (cellValue != kReminderFlag) {
        newValue = kReminderFlag;
        const QDateTime proposed = NeverSet(row.ReminderDate)
                                       ? services_.clock->now().addSecs(kProposedMinutes * 60)
                                       : row.ReminderDate;
        const std::optional<QDateTime> when = askReminderTime(proposed);
        // The dialog let events run: the program may be closing, the item gone.
        if (!settings() || closing()) return;
        found = session_.items().findById(id);
        if (!found) return;
        row = *found;
        if (when && when->isValid())
            row.ReminderDate = *when;
        else
            newValue = 0; // never a half-set reminder
    }
    row.WithReminder = newValue;
    if (!session_.items().locate(id)) return;
    session_.items().post(row);
}

ReminderWindow* TfrmMain::reminderWindow() const
{
    return reminderWindow_.data();
}

void TfrmMain::remindersDue(const QList<qint32>& ids)
{
    if (!settings() || closing()) return;
    if (!reminderWindow_) {
        reminderWindow_ = new ReminderWindow(this);
        reminderWindow_->setWindowIcon(windowIcon());
        connect(reminderWindow_, &ReminderWindow::dismissRequested, this,
                &TfrmMain::DismissReminders);
        connect(reminderWindow_, &ReminderWindow::snoozeRequested, this,
                &TfrmMain::SnoozeReminders);
        connect(reminderWindow_, &ReminderWindow::openRequested, this, &TfrmMain::openReminderItem);
    }
    refreshReminderWindow();
    reminderWindow_->show();
    reminderWindow_->raise();
    reminderWindow_->activateWindow();

    if (services_.notifier) {
        QStringList captions;
        for (const qint32 id : ids) {
            if (captions.size() == kNoticeCaptions) break;
            if (const ItemRow* row = session_.items().findById(id))
                captions << row->Caption.toString().simplified().left(120);
        }
        if (ids.size() > kNoticeCaptions)
            captions << QStringLiteral("+ %1").arg(ids.size() - kNoticeCaptions);
        services_.notifier->notify(Translate(QStringLiteral("Reminder")),
                                   captions.join(QLatin1Char('\n')));
    }
}

void TfrmMain::refreshReminderWindow()
{
    if (!reminderWindow_) return;
    QList<DueReminder> due;
    for (const qint32 id : storage_->dueReminders(services_.clock->now())) {
        const ItemRow* row = session_.items().findById(id);
        if (!row) continue;
        due.append({row->ID, row->Caption.toString().simplified(), row->ReminderDate,
                    QIcon(browse_.browser()->model().iconPicture(row->ContentType))});
    }
    reminderWindow_->setReminders(due);
    if (due.isEmpty()) reminderWindow_->hide();
}

void TfrmMain::DismissReminders(const QList<qint32>& ids)
{
    if (!settings() || closing()) return;
    const ProgramSession::SaveBatch batch(session_);
    for (const qint32 id : ids) {
        if (!session_.items().locate(id)) continue;
        ItemRow row = session_.items().current();
        // The date stays: setting the reminder again proposes it.
        row.WithReminder = 0;
        session_.items().post(row);
    }
}

void TfrmMain::SnoozeReminders(const QList<qint32>& ids, int minutes)
{
    if (!settings() || closing() || minutes <= 0) return;
    const QDateTime again = services_.clock->now().addSecs(qint64(minutes) * 60);
    const ProgramSession::SaveBatch batch(session_);
    for (const qint32 id : ids) {
        if (!session_.items().locate(id)) continue;
        ItemRow row = session_.items().current();
        row.WithReminder = kReminderFlag;
        row.ReminderDate = again;
        session_.items().post(row);
    }
}

void TfrmMain::openReminderItem(qint32 id)
{
    if (!settings() || closing()) return;
    ShowKeeporaWindow1Click();
    // Bringing the window forward let events run.
    if (!settings() || closing()) return;
    // The item is shown in the grid; the calendar gives way to it.
    if (frmCal) {
        if (browse_.browser()->activeView() == ItemBrowser::View::Table)
            browse_.ResearchViewClick(false);
        else
            browse_.DefaultViewClick(false);
    }
    browse_.ClearClick();
    if (browse_.browser()->locate(id)) {
        session_.items().locate(id);
        browse_.RefreshPreview();
    }
}

} // namespace keepora
