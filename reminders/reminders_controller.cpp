#include "reminders/reminders_controller.h"

#include "platform/clock.h"
#include "platform/desktop_notifier.h"
#include "platform/wake_timer.h"
#include "reminders/calendar_view.h"
#include "reminders/date_navigator.h"
#include "reminders/open_target.h"
#include "reminders/reminder_checker.h"
#include "reminders/reminder_dialog.h"
#include "reminders/reminder_window.h"
#include "reminders/reminders_host.h"
#include "reminders/scheduler_storage.h"
#include "session/program_session.h"
#include "settings/translate.h"

#include <QDesktopServices>
#include <QIcon>
#include <QStringList>
#include <QTimer>

namespace keepora {

namespace {
// A ReminderDate of 0 (30/12/1899) or none: never set.
bool NeverSet(const QDateTime& date)
{
    return !date.isValid() || date.date().year() < 1900;
}
constexpr int kProposedMinutes = 10;
constexpr int kNoticeCaptions = 3;
// How often the open calendar looks whether today has changed.
constexpr int kOneHourMs = 3600000;
} // namespace

RemindersController::RemindersController(ProgramSession& session, const Services& services,
                                         IRemindersHost& host, QObject* parent)
    : QObject(parent), session_(session), services_(services), host_(host)
{
    storage_ = std::make_unique<SchedulerStorage>(session_.items());
    askReminderTime = [this](const QDateTime& proposed) { return runReminderDialog(proposed); };
    openWithDesktop = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // A close ends the reminder dialog (as cancelled); its caller finds the
    // program closing and sets nothing.
    session_.addWaitBreaker([self = QPointer<RemindersController>(this)] {
        if (self && self->reminderDialog_) self->reminderDialog_->reject();
    });

    if (services_.wakeTimer) {
        checker_ =
            std::make_unique<ReminderChecker>(*storage_, services_.clock, *services_.wakeTimer);
        connect(checker_.get(), &ReminderChecker::remindersDue, this,
                &RemindersController::remindersDue);
    }
    // The window follows dismissals, snoozes and edits made elsewhere.
    connect(storage_.get(), &SchedulerStorage::remindersChanged, this, [this] {
        if (reminderWindow_ && reminderWindow_->isVisible()) refreshReminderWindow();
    });
}

RemindersController::~RemindersController()
{
    // Both read the storage, which goes with this controller.
    delete calendar_.data();
    delete reminderWindow_.data();
}

ReminderWindow* RemindersController::reminderWindow() const
{
    return reminderWindow_.data();
}

TfrmCalendar* RemindersController::calendar() const
{
    return calendar_.data();
}

bool RemindersController::usable() const
{
    return session_.settings() && !session_.closing();
}

void RemindersController::started()
{
    // Reminders that fell due while the program was not running come now.
    if (checker_) checker_->check();
}

void RemindersController::closing()
{
    if (checker_) checker_->stop();
    if (reminderWindow_) reminderWindow_->close();
    // An open reminder dialog ends as cancelled; its caller finds the
    // program closed and sets nothing.
    if (reminderDialog_) reminderDialog_->reject();
}

void RemindersController::reminderCellClicked(qint32 id, int cellValue)
{
    QMetaObject::invokeMethod(
        this, [this, id, cellValue] { umEditReminder(id, cellValue); }, Qt::QueuedConnection);
}

void RemindersController::SetAsReminder1Click()
{
    // The same path as a real click on the cell.
    if (const std::optional<IRemindersHost::ReminderCell> cell = host_.focusedReminderCell())
        reminderCellClicked(cell->id, cell->value);
}

std::optional<QDateTime> RemindersController::runReminderDialog(const QDateTime& proposed)
{
    // No owner: the dialog is a window of its own, centred on the screen.
    QPointer<TfrmReminder> dialog =
        TfrmReminder::CreateReminder(proposed, [this] { return services_.clock.now(); });
    reminderDialog_ = dialog;
    const int result = dialog->exec();
    // A close while the dialog was open ends it (rejected) and may free it.
    if (!dialog) return std::nullopt;
    const QDateTime when = dialog->deWhen->dateTime();
    dialog->deleteLater();
    if (result != QDialog::Accepted) return std::nullopt;
    return when;
}

void RemindersController::umEditReminder(qint32 id, int cellValue)
{
    if (!usable()) return;
    const ItemRow* found = session_.items().findById(id);
    if (!found) return;
    ItemRow row = *found;
    int newValue = 0;
    if (cellValue != kReminderFlag) {
        newValue = kReminderFlag;
        const QDateTime proposed = NeverSet(row.ReminderDate)
                                       ? services_.clock.now().addSecs(kProposedMinutes * 60)
                                       : row.ReminderDate;
        const std::optional<QDateTime> when = askReminderTime(proposed);
        // The dialog let events run: the program may be closing, the item gone.
        if (!usable()) return;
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

void RemindersController::remindersDue(const QList<qint32>& ids)
{
    if (!usable()) return;
    if (!reminderWindow_) {
        // No owner: it comes up whether the main window is shown, minimised
        // or in the tray.
        reminderWindow_ = new ReminderWindow();
        connect(reminderWindow_, &ReminderWindow::dismissRequested, this,
                &RemindersController::DismissReminders);
        connect(reminderWindow_, &ReminderWindow::snoozeRequested, this,
                &RemindersController::SnoozeReminders);
        connect(reminderWindow_, &ReminderWindow::openRequested, this,
                &RemindersController::openReminderItem);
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

void RemindersController::refreshReminderWindow()
{
    if (!reminderWindow_) return;
    QList<DueReminder> due;
    for (const qint32 id : storage_->dueReminders(services_.clock.now())) {
        const ItemRow* row = session_.items().findById(id);
        if (!row) continue;
        due.append({row->ID, row->Caption.toString().simplified(), row->ReminderDate,
                    QIcon(host_.contentTypePicture(row->ContentType))});
    }
    reminderWindow_->setReminders(due);
    if (due.isEmpty()) reminderWindow_->hide();
}

void RemindersController::DismissReminders(const QList<qint32>& ids)
{
    if (!usable()) return;
    const ProgramSession::SaveBatch batch(session_);
    for (const qint32 id : ids) {
        if (!session_.items().locate(id)) continue;
        ItemRow row = session_.items().current();
        // The date stays: setting the reminder again proposes it.
        row.WithReminder = 0;
        session_.items().post(row);
    }
}

void RemindersController::SnoozeReminders(const QList<qint32>& ids, int minutes)
{
    if (!usable() || minutes <= 0) return;
    const QDateTime again = services_.clock.now().addSecs(qint64(minutes) * 60);
    const ProgramSession::SaveBatch batch(session_);
    for (const qint32 id : ids) {
        if (!session_.items().locate(id)) continue;
        ItemRow row = session_.items().current();
        row.WithReminder = kReminderFlag;
        row.ReminderDate = again;
        session_.items().post(row);
    }
}

void RemindersController::openReminderItem(qint32 id)
{
    if (!usable()) return;
    emit showWindowRequested();
    // Bringing the window forward let events run.
    if (!usable()) return;
    // The item is shown in the grid; the calendar gives way to it.
    if (calendar_) host_.returnToGrid();
    host_.showItem(id);
}

void RemindersController::dxNavBar1LogbookClick()
{
    if (!usable()) return;
    host_.enterLogbook();
    if (calendar_) return;

    TfrmCalendar* cal = TfrmCalendar::CreateCal(
        *storage_, [this](int type) { return host_.contentTypePicture(type); },
        services_.clock.now().toLocalTime().date(), nullptr);
    calendar_ = cal;
    cal->copyEnabled = [this] { return host_.copyEnabled(); };
    cal->deleteEnabled = [this] { return host_.deleteEnabled(); };
    connect(cal, &TfrmCalendar::itemActionsEnabled, this,
            [this](bool enabled) { host_.setCopyAndDeleteEnabled(enabled); });
    connect(cal, &TfrmCalendar::focusItemRequested, this, &RemindersController::calendarFocusItem);
    connect(cal, &TfrmCalendar::copyRequested, this, [this] { host_.copyFocusedItem(); });
    connect(cal, &TfrmCalendar::deleteRequested, this, [this] { host_.deleteSelectedItems(); });
    connect(cal, &TfrmCalendar::openRequested, this, &RemindersController::OpenFileFolder1Click);
    // Every hour the navigator's today follows the clock.
    auto* today = new QTimer(cal);
    today->setInterval(kOneHourMs);
    connect(today, &QTimer::timeout, cal, [this, cal] {
        cal->dateNavigator->setToday(services_.clock.now().toLocalTime().date());
    });
    today->start();
    host_.placeInsteadOfGrid(cal);
    // The keyboard moves from day to day.
    cal->dateNavigator->setFocus();
}

void RemindersController::calendarFocusItem(qint32 id)
{
    if (!usable()) return;
    // A missing item leaves the table on its first row.
    session_.items().first();
    if (!session_.items().locate(id)) return;
    host_.focusGridRow(id);
}

void RemindersController::calendarAfterDeletion()
{
    if (!calendar_) return;
    calendar_->FullRefresh();
    if (calendar_->isVisible()) host_.setCopyAndDeleteEnabled(false);
}

void RemindersController::OpenFileFolder1Click(const QString& caption)
{
    if (!usable()) return;
    const QUrl target = OpenTargetFor(caption, session_.folders().workingFolder);
    if (target.isEmpty() || !openWithDesktop(target))
        emit status(Translate(QStringLiteral("Cannot open this item")));
}

} // namespace keepora
