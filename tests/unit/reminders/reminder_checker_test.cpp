// The reminder checker with a scripted clock and wake: it wakes exactly at
// the next due time, announces each reminder once, and looks again after a
// clock change.
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_wake_timer.h"
#include "reminders/reminder_checker.h"
#include "reminders/scheduler_storage.h"
#include "repository/item_table.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace keepora::test {
namespace {

class ReminderCheckerTest : public ::testing::Test
{
protected:
    ReminderCheckerTest()
    {
        QObject::connect(&checker, &ReminderChecker::remindersDue,
                         [this](const QList<qint32>& ids) { announced.append(ids); });
    }
    qint32 add(qint64 dueInSeconds, int flag = 4)
    {
        ItemRow row;
        row.Caption = QStringLiteral("item");
        row.LastUsed = clock.now();
        row.WithReminder = flag;
        row.ReminderDate = clock.now().addSecs(dueInSeconds);
        return table.append(row);
    }
    static void settle() { QCoreApplication::processEvents(); }

    ItemTable table;
    SchedulerStorage storage{table};
    FakeClock clock;
    FakeWakeTimer wake;
    ReminderChecker checker{storage, clock, wake};
    QList<QList<qint32>> announced;
};

TEST_F(ReminderCheckerTest, AtStartAnnouncesWhatFellDueWhileClosedAndArmsForTheNext)
{
    const qint32 missed = add(-86400);
    add(-10, 0); // no reminder set
    add(600);
    checker.check();
    EXPECT_EQ(announced, (QList<QList<qint32>>{{missed}}));
    EXPECT_EQ(wake.armed, clock.now().addSecs(600));
    // Looking again announces nothing new: the window already lists it.
    checker.check();
    EXPECT_EQ(announced.size(), 1);
}

TEST_F(ReminderCheckerTest, WakesAtTheDueTimeAndRearmsWhenRemindersChange)
{
    checker.check();
    EXPECT_FALSE(wake.armed.isValid()) << "nothing to wake for";
    const qint32 first = add(300);
    settle();
    EXPECT_EQ(wake.armed, clock.now().addSecs(300));
    const qint32 earlier = add(120);
    settle();
    EXPECT_EQ(wake.armed, clock.now().addSecs(120));
    EXPECT_TRUE(announced.isEmpty());

    clock.current = wake.armed;
    wake.fire();
    EXPECT_EQ(announced, (QList<QList<qint32>>{{earlier}}));
    EXPECT_EQ(wake.armed, clock.now().addSecs(180));
    clock.current = wake.armed;
    wake.fire();
    EXPECT_EQ(announced.last(), (QList<qint32>{first}));
    EXPECT_FALSE(wake.armed.isValid());

    // Snoozed: the same item is due again later and is announced again then.
    ASSERT_TRUE(table.locate(first));
    ItemRow row = table.current();
    row.ReminderDate = clock.now().addSecs(300);
    table.post(row);
    settle();
    EXPECT_EQ(wake.armed, clock.now().addSecs(300));
    clock.advanceSeconds(300);
    wake.fire();
    EXPECT_EQ(announced.last(), (QList<qint32>{first}));
}

TEST_F(ReminderCheckerTest, AClockJumpForwardFiresWhatBecameDue)
{
    const qint32 inAnHour = add(3600);
    const qint32 inADay = add(86400);
    checker.check();
    ASSERT_EQ(wake.armed, clock.now().addSecs(3600));
    // The clock is set two hours ahead (or the machine wakes from suspend).
    clock.advanceSeconds(7200);
    wake.changeClock();
    EXPECT_EQ(announced, (QList<QList<qint32>>{{inAnHour}}));
    EXPECT_EQ(wake.armed, clock.now().addSecs(86400 - 7200));
    // Set back before the first: nothing is due, the wake waits for the
    // first again (it is still set), and it is told again when it comes.
    clock.advanceSeconds(-7200 - 3600);
    wake.changeClock();
    EXPECT_EQ(announced.size(), 1);
    EXPECT_EQ(wake.armed, clock.now().addSecs(7200));
    clock.advanceSeconds(86400 + 3600);
    wake.changeClock();
    EXPECT_EQ(announced.last(), (QList<qint32>{inAnHour, inADay}));
}

TEST_F(ReminderCheckerTest, StoppedItNeitherAnnouncesNorWakes)
{
    add(-5);
    checker.stop();
    checker.check();
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_FALSE(wake.armed.isValid());
}

} // namespace
} // namespace keepora::test
