#pragma once

#include "repository/item_table_observer.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <set>
#include <utility>

namespace keepora {

class ItemTable;

// One item as the calendar shows it: an event of no length at its last use.
struct CalendarEvent
{
    qint32 ID = 0;
    QDateTime start; // LastUsed, UTC
    QString caption;
    QString location;      // CopiedFrom
    qint32 resourceId = 0; // ContentType: the event's image
    qint32 options = 0;    // WithReminder
};

// The reminder flag in an item's WithReminder.
constexpr qint32 kReminderFlag = 4;

// The item table seen as a calendar: every item an event at its LastUsed,
// every item with WithReminder 4 a reminder due at its ReminderDate. Keeps
// two indexes that follow the table as it changes, so that a day of events
// and the next reminder are found without walking the rows: events ordered by
// time (built on first use) and the set reminders ordered by due time.
class SchedulerStorage : public QObject, public ItemTableObserver
{
    Q_OBJECT
public:
    explicit SchedulerStorage(ItemTable& table, QObject* parent = nullptr);
    ~SchedulerStorage() override;

    // Events whose LastUsed lies in [from, to), in time order.
    QList<CalendarEvent> eventsBetween(const QDateTime& from, const QDateTime& to) const;
    // The local days between `first` and `last` (inclusive) that have events.
    QSet<QDate> daysWithEvents(const QDate& first, const QDate& last) const;
    CalendarEvent event(qint32 id) const;

    // IDs of the set reminders due at or before `now`, earliest first.
    QList<qint32> dueReminders(const QDateTime& now) const;
    // The due time (ms since the epoch) of a set reminder; 0 when none.
    qint64 dueTime(qint32 id) const { return reminderTimes_.value(id, 0); }
    // The earliest due time of a set reminder after `now`; null when none.
    QDateTime nextReminder(const QDateTime& now) const;

    // Forgets both indexes and reads the table again; tells everyone.
    void FullRefresh();

    // ItemTableObserver
    void rowsReset() override;
    void rowInserted(int) override {}
    void rowChanged(int) override {}
    void rowRemoved(int) override {}
    void rowTouched(qint32 id) override;
    void rowsReplaced() override;

Q_SIGNALS:
    // Events changed; sent once after a burst of changes.
    void eventsChanged();
    // A reminder was set, cancelled or moved; sent once after a burst.
    void remindersChanged();

private:
    using Key = std::pair<qint64, qint32>; // (msecs since epoch, ID)
    void buildEvents() const;
    void buildReminders();
    void queueSignal(bool events, bool reminders);

    ItemTable& table_;
    mutable bool eventsBuilt_ = false;
    mutable std::set<Key> events_;
    mutable QHash<qint32, qint64> eventTimes_;
    std::set<Key> reminders_;
    QHash<qint32, qint64> reminderTimes_;
    bool eventsQueued_ = false;
    bool remindersQueued_ = false;
    bool signalQueued_ = false;
};

} // namespace keepora
