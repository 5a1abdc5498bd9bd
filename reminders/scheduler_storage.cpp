/*
 * Files each item under a (time, ID) key in a sorted set, and in a hash that remembers the time it
 * was filed under. Range queries search the set, while rowTouched needs the hash to find an item's
 * old key once the row holds a new time. Set and hash must therefore change together. Event
 * queries build their index if it is missing, reminder queries rely on it being current, and
 * changes are reported through queueSignal.
 */
#include "reminders/scheduler_storage.h"

#include "repository/item_table.h"

#include <algorithm>
#include <vector>

namespace keepora {

namespace {
// A null time sorts first, so an item never used still has its place.
qint64 Ms(const QDateTime& time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// The value must be exactly the flag. A dismissed reminder keeps its date but has WithReminder 0,
// so it stays out of the index.
bool HasReminder(const ItemRow& row)
{
    return row.WithReminder == kReminderFlag && row.ReminderDate.isValid();
}

QDateTime LocalMidnight(const QDate& day)
{
    return QDateTime(day, QTime(0, 0));
}
} // namespace

SchedulerStorage::SchedulerStorage(ItemTable& table, QObject* parent)
    : QObject(parent), table_(table)
{
    // The table must outlive this object, because the destructor calls it to unregister.
    table_.addObserver(this);
    buildReminders();
}

SchedulerStorage::~SchedulerStorage()
{
    table_.removeObserver(this);
}

void SchedulerStorage::buildEvents() const
{
    // One sorted pass: cheaper than inserting the rows one by one.
    std::vector<Key> keys;
    keys.reserve(table_.rows().size());
    eventTimes_.clear();
    eventTimes_.reserve(qsizetype(table_.rows().size()));
    for (const ItemRow& row : table_.rows()) {
        const qint64 ms = Ms(row.LastUsed);
        keys.emplace_back(ms, row.ID);
        eventTimes_.insert(row.ID, ms);
    }
    std::sort(keys.begin(), keys.end());
    events_ = std::set<Key>(keys.begin(), keys.end());
    eventsBuilt_ = true;
}

void SchedulerStorage::buildReminders()
{
    reminders_.clear();
    reminderTimes_.clear();
    for (const ItemRow& row : table_.rows()) {
        if (!HasReminder(row)) continue;
        const qint64 ms = row.ReminderDate.toMSecsSinceEpoch();
        reminders_.emplace(ms, row.ID);
        reminderTimes_.insert(row.ID, ms);
    }
}

QList<CalendarEvent> SchedulerStorage::eventsBetween(const QDateTime& from,
                                                     const QDateTime& to) const
{
    if (!eventsBuilt_) buildEvents();
    QList<CalendarEvent> events;
    // The smallest ID puts each bound ahead of every item at that millisecond. With bounds 1000
    // and 2000, the key (1000, 7) is included and (2000, 3) is not.
    const auto end = events_.lower_bound({Ms(to), std::numeric_limits<qint32>::min()});
    for (auto it = events_.lower_bound({Ms(from), std::numeric_limits<qint32>::min()}); it != end;
         ++it) {
        const CalendarEvent found = event(it->second);
        // event() answers with ID 0 when the table has no such row.
        if (found.ID != 0) events.append(found);
    }
    return events;
}

QSet<QDate> SchedulerStorage::daysWithEvents(const QDate& first, const QDate& last) const
{
    if (!eventsBuilt_) buildEvents();
    QSet<QDate> days;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const auto it =
            events_.lower_bound({Ms(LocalMidnight(day)), std::numeric_limits<qint32>::min()});
        // One search per day is enough: the first key from midnight on either falls before the
        // next midnight or the day is empty. Taking the next local midnight, not 24 hours, keeps
        // days right when the clocks change.
        if (it != events_.end() && it->first < Ms(LocalMidnight(day.addDays(1)))) days.insert(day);
    }
    return days;
}

CalendarEvent SchedulerStorage::event(qint32 id) const
{
    const ItemRow* row = table_.findById(id);
    if (!row) return {};
    return {row->ID,         row->LastUsed,    row->Caption,
            row->CopiedFrom, row->ContentType, row->WithReminder};
}

QList<qint32> SchedulerStorage::dueReminders(const QDateTime& now) const
{
    QList<qint32> due;
    // The largest ID puts the bound after the reminders due exactly at `now`, so they count as
    // due. nextReminder starts from the same bound, so no reminder is in both answers or in
    // neither.
    const auto end = reminders_.upper_bound({Ms(now), std::numeric_limits<qint32>::max()});
    for (auto it = reminders_.begin(); it != end; ++it)
        due.append(it->second);
    return due;
}

QDateTime SchedulerStorage::nextReminder(const QDateTime& now) const
{
    const auto it = reminders_.upper_bound({Ms(now), std::numeric_limits<qint32>::max()});
    return it == reminders_.end() ? QDateTime()
                                  : QDateTime::fromMSecsSinceEpoch(it->first, Qt::UTC);
}

void SchedulerStorage::FullRefresh()
{
    eventsBuilt_ = false;
    events_.clear();
    eventTimes_.clear();
    // Events can wait for the next query, but reminder queries test no built flag, so this index
    // is refilled at once.
    buildReminders();
    queueSignal(true, true);
}

void SchedulerStorage::rowsReset()
{
    // The table was reloaded or cleared: rowsReplaced has dropped the indexes.
}

void SchedulerStorage::rowsReplaced()
{
    FullRefresh();
}

void SchedulerStorage::rowTouched(qint32 id)
{
    // A null row means the item is gone: its old keys are erased and none are added.
    const ItemRow* row = table_.findById(id);
    bool eventMoved = false;
    if (eventsBuilt_) {
        const auto old = eventTimes_.constFind(id);
        const qint64 ms = row ? Ms(row->LastUsed) : 0;
        // An item moving from 1000 to 2000 loses the key (1000, id) here and, no longer in the
        // hash, is filed under 2000 below. An unchanged time skips both steps.
        if (old != eventTimes_.constEnd() && (!row || *old != ms)) {
            // The set goes first, since `old` points into the hash entry that the next line
            // removes.
            events_.erase({*old, id});
            eventTimes_.erase(old);
        }
        if (row && !eventTimes_.contains(id)) {
            events_.emplace(ms, id);
            eventTimes_.insert(id, ms);
        }
    }
    eventMoved = true; // a caption or an icon may have changed as well

    bool reminderMoved = false;
    const auto old = reminderTimes_.constFind(id);
    const bool set = row && HasReminder(*row);
    const qint64 due = set ? row->ReminderDate.toMSecsSinceEpoch() : 0;
    if (old != reminderTimes_.constEnd() && (!set || *old != due)) {
        reminders_.erase({*old, id});
        reminderTimes_.erase(old);
        reminderMoved = true;
    }
    if (set && !reminderTimes_.contains(id)) {
        reminders_.emplace(due, id);
        reminderTimes_.insert(id, due);
        reminderMoved = true;
    }
    queueSignal(eventMoved, reminderMoved);
}

void SchedulerStorage::queueSignal(bool events, bool reminders)
{
    eventsQueued_ = eventsQueued_ || events;
    remindersQueued_ = remindersQueued_ || reminders;
    // Later changes only add to the flags while a call is pending, so ten touched rows in a row
    // lead to one emission.
    if (signalQueued_ || !(eventsQueued_ || remindersQueued_)) return;
    signalQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flags are cleared before emitting, so a change made by a slot queues a new call
            // and is not lost.
            signalQueued_ = false;
            const bool events = std::exchange(eventsQueued_, false);
            const bool reminders = std::exchange(remindersQueued_, false);
            if (events) Q_EMIT eventsChanged();
            if (reminders) Q_EMIT remindersChanged();
        },
        Qt::QueuedConnection);
}

} // namespace keepora
