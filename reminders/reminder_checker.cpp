#include "reminders/reminder_checker.h"

#include "platform/clock.h"
#include "platform/wake_timer.h"
#include "reminders/scheduler_storage.h"

namespace keepora {

ReminderChecker::ReminderChecker(SchedulerStorage& storage, IClock& clock, IWakeTimer& wake,
                                 QObject* parent)
    : QObject(parent), storage_(storage), clock_(clock), wake_(wake)
{
    connect(&wake_, &IWakeTimer::woke, this, &ReminderChecker::check);
    connect(&wake_, &IWakeTimer::clockChanged, this, &ReminderChecker::check);
    connect(&storage_, &SchedulerStorage::remindersChanged, this, &ReminderChecker::check);
}

void ReminderChecker::check()
{
    if (stopped_) return;
    const QDateTime now = clock_.now();
    QList<qint32> fresh;
    QHash<qint32, qint64> stillDue;
    for (const qint32 id : storage_.dueReminders(now)) {
        const qint64 due = storage_.dueTime(id);
        stillDue.insert(id, due);
        const auto seen = announced_.constFind(id);
        if (seen == announced_.constEnd() || *seen != due) fresh.append(id);
    }
    // A reminder dismissed or moved is forgotten, so it is told again when
    // it falls due anew.
    announced_ = stillDue;
    // Armed before anyone hears of the due ones: a handler may wait in a
    // box of its own, and later reminders must not wait for it.
    wake_.wakeAt(storage_.nextReminder(now));
    if (!fresh.isEmpty()) Q_EMIT remindersDue(fresh);
}

void ReminderChecker::stop()
{
    stopped_ = true;
    wake_.wakeAt(QDateTime());
}

} // namespace keepora
