// The item table seen as a scheduler: events by time, reminders by due time,
// both following the table's changes.
#include "reminders/scheduler_storage.h"
#include "repository/item_table.h"
#include "tests/unit/common/qt_print.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace keepora::test {
namespace {

QDateTime Local(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute));
}

class SchedulerStorageTest : public ::testing::Test
{
protected:
    qint32 add(const QString& caption, const QDateTime& used, int reminder = 0,
               const QDateTime& due = {})
    {
        ItemRow row;
        row.Caption = caption;
        row.TheContent = caption;
        row.LastUsed = used;
        row.WithReminder = reminder;
        row.ReminderDate = due;
        return table.append(row);
    }
    QStringList captionsOn(int day) const
    {
        QStringList captions;
        for (const CalendarEvent& e : storage.eventsBetween(Local(day, 0, 0), Local(day + 1, 0, 0)))
            captions << e.caption;
        return captions;
    }
    void post(qint32 id, const std::function<void(ItemRow&)>& change)
    {
        ASSERT_TRUE(table.locate(id));
        ItemRow row = table.current();
        change(row);
        table.post(row);
    }

    ItemTable table;
    SchedulerStorage storage{table};
};

TEST_F(SchedulerStorageTest, EventsOfADayInTimeOrderAndTheyFollowChanges)
{
    add("late", Local(10, 23, 59));
    const qint32 early = add("early", Local(10, 0, 0));
    add("next day", Local(11, 0, 0));
    add("day before", Local(9, 23, 59));
    EXPECT_EQ(captionsOn(10), (QStringList{"early", "late"}));
    EXPECT_EQ(storage.daysWithEvents(QDate(2026, 3, 1), QDate(2026, 3, 31)),
              (QSet<QDate>{QDate(2026, 3, 9), QDate(2026, 3, 10), QDate(2026, 3, 11)}));

    // Used again: the event moves to its new moment; the caption follows too.
    post(early, [](ItemRow& row) {
        row.LastUsed = Local(11, 12, 0);
        row.Caption = "early, used again";
    });
    EXPECT_EQ(captionsOn(10), (QStringList{"late"}));
    EXPECT_EQ(captionsOn(11), (QStringList{"next day", "early, used again"}));

    ASSERT_TRUE(table.locate(early));
    table.deleteCurrent();
    EXPECT_EQ(captionsOn(11), (QStringList{"next day"}));

    // A reload replaces every row: the index is read again.
    std::vector<ItemRow> rows(1);
    rows[0].ID = 50;
    rows[0].Caption = "reloaded";
    rows[0].LastUsed = Local(10, 8, 0).toUTC();
    table.replaceAll(rows);
    EXPECT_EQ(captionsOn(10), (QStringList{"reloaded"}));
}

TEST_F(SchedulerStorageTest, RemindersDueAndNextFollowTheFlagAndTheDate)
{
    const QDateTime now = Local(10, 12, 0);
    const qint32 past = add("past", now, 4, now.addSecs(-3600));
    const qint32 atNow = add("at now", now, 4, now);
    const qint32 soon = add("soon", now, 4, now.addSecs(90));
    add("cancelled", now, 0, now.addSecs(-60)); // the date stays after a cancel
    add("later", now, 4, now.addSecs(7200));
    EXPECT_EQ(storage.dueReminders(now), (QList<qint32>{past, atNow}));
    EXPECT_EQ(storage.nextReminder(now), now.addSecs(90));

    int told = 0;
    QObject::connect(&storage, &SchedulerStorage::remindersChanged, [&] { ++told; });
    post(soon, [&](ItemRow& row) { row.ReminderDate = now.addSecs(-1); });
    post(past, [](ItemRow& row) { row.WithReminder = 0; });
    EXPECT_EQ(storage.dueReminders(now), (QList<qint32>{soon, atNow}));
    EXPECT_EQ(storage.nextReminder(now), now.addSecs(7200));
    // A burst of changes is told once.
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
    // A change that leaves the reminders alone is not told as one.
    post(atNow, [](ItemRow& row) { row.Caption = "renamed"; });
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
}

} // namespace
} // namespace keepora::test
