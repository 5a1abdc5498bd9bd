#pragma once

#include "session/program_feature.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QDialog;

namespace keepora {

class IClock;
class IDesktopNotifier;
class IRemindersHost;
class IWakeTimer;
class ProgramSession;
class ReminderChecker;
class ReminderWindow;
class SchedulerStorage;
class TfrmCalendar;

// Reminders and the Logbook: the item table seen as a scheduler, the
// Reminder cell and the reminder dialog, raising due reminders in the
// reminder window with a desktop notification, and the calendar that takes
// the grid's place and drives it.
class RemindersController : public QObject, public ProgramFeature
{
    Q_OBJECT
public:
    struct Services
    {
        IClock& clock;
        // Absent: reminders are not raised (they stay set for a later run).
        IWakeTimer* wakeTimer = nullptr;
        // Absent: the reminder window comes without a desktop notification.
        IDesktopNotifier* notifier = nullptr;
    };
    RemindersController(ProgramSession& session, const Services& services, IRemindersHost& host,
                        QObject* parent = nullptr);
    ~RemindersController() override;

    // The message a click on the Reminder cell posts: the edit runs once
    // the click is over.
    static constexpr int UM_EDIT_REMINDER = 0x0404;
    // The Reminder cell of the row with `id` was clicked while it read
    // `cellValue`: UM_EDIT_REMINDER is posted.
    void reminderCellClicked(qint32 id, int cellValue);
    // The item menu's "Set/Cancel A Reminder": a click on the focused row's
    // Reminder cell.
    void SetAsReminder1Click();
    // UM_EDIT_REMINDER: sets the reminder with the dialog, or cancels a set
    // one without asking.
    void umEditReminder(qint32 id, int cellValue);
    // Asks when to remind, proposing `proposed`; nothing when cancelled. The
    // reminder dialog by default; tests script it.
    std::function<std::optional<QDateTime>(const QDateTime& proposed)> askReminderTime;

    // The item table seen as a scheduler.
    SchedulerStorage* sdbsCalendar() const { return storage_.get(); }
    ReminderWindow* reminderWindow() const;
    // Dismiss: the reminder is cancelled (WithReminder 0, the date kept).
    // Snooze: it is set again `minutes` from now. Both are saved at once.
    void DismissReminders(const QList<qint32>& ids);
    void SnoozeReminders(const QList<qint32>& ids, int minutes);

    // The navigation pane's "Logbook": the calendar takes the grid's place.
    void dxNavBar1LogbookClick();
    // The calendar while it is open; it goes when another view is chosen.
    TfrmCalendar* calendar() const;
    // Items were deleted: the calendar shows what is left.
    void calendarAfterDeletion();
    // The event menu's "Open File/Folder/URL" for the item with `caption`.
    void OpenFileFolder1Click(const QString& caption);
    // How the desktop opens a file or address (xdg-open underneath).
    std::function<bool(const QUrl&)> openWithDesktop;

    void started() override;
    void closing() override;

signals:
    // The reminder window's "Open Item": the main window comes forward.
    void showWindowRequested();
    // A line for the status bar.
    void status(const QString& text);

private:
    void remindersDue(const QList<qint32>& ids);
    void refreshReminderWindow();
    void openReminderItem(qint32 id);
    void calendarFocusItem(qint32 id);
    std::optional<QDateTime> runReminderDialog(const QDateTime& proposed);
    bool usable() const;

    ProgramSession& session_;
    Services services_;
    IRemindersHost& host_;
    std::unique_ptr<SchedulerStorage> storage_;
    std::unique_ptr<ReminderChecker> checker_;
    QPointer<ReminderWindow> reminderWindow_;
    QPointer<QDialog> reminderDialog_;
    QPointer<TfrmCalendar> calendar_;
};

} // namespace keepora
