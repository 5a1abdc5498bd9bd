// The real wake timer and notifications: a reminder fires on time by the real
// clock, a change of the real clock is noticed without polling, and the
// freedesktop notification reaches a server on the bus.
#include "platform/linux/freedesktop_notifier.h"
#include "platform/linux/timerfd_wake_timer.h"
#include "platform/qt/system_clock.h"
#include "reminders/reminder_checker.h"
#include "reminders/scheduler_storage.h"
#include "repository/item_table.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/timex.h>
#include <time.h>

namespace keepora::test {
namespace {

// Runs the event loop until `done` or `ms` pass.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    // Each turn runs a nested event loop for about 10 ms, so timers, sockets and D-Bus calls are
    // served while waiting. The condition is tested once more at the end, so one met in the last
    // turn still counts.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

TEST(ReminderWake, AReminderSetTwoSecondsAheadFiresWithinASecondOfItsTime)
{
    ItemTable table;
    SchedulerStorage storage(table);
    SystemClock clock;
    TimerFdWakeTimer wake;
    ASSERT_TRUE(wake.valid());
    // The checker works on the storage, clock and wake timer, so it is declared after them and
    // destroyed before them.
    ReminderChecker checker(storage, clock, wake);
    QDateTime firedAt;
    QList<qint32> fired;
    QObject::connect(&checker, &ReminderChecker::remindersDue, [&](const QList<qint32>& ids) {
        firedAt = QDateTime::currentDateTime();
        fired = ids;
    });
    // The table is still empty, so nothing is due yet. The row is appended afterwards with no
    // second call to check(), so the checker has to notice the new reminder by itself.
    checker.check();

    ItemRow row;
    row.Caption = QStringLiteral("in two seconds");
    row.LastUsed = QDateTime::currentDateTime();
    row.WithReminder = 4;
    row.ReminderDate = QDateTime::currentDateTime().addSecs(2);
    const qint32 id = table.append(row);
    ASSERT_TRUE(WaitFor([&] { return !fired.isEmpty(); }, 5000));
    EXPECT_EQ(fired, (QList<qint32>{id}));
    // Positive when the signal came after the due time: due at 12:00:02.000 and fired at
    // 12:00:02.015 gives 15. The test accepts 0 to 999.
    const qint64 late = row.ReminderDate.msecsTo(firedAt);
    std::printf("fired %lld ms after its time\n", static_cast<long long>(late));
    EXPECT_GE(late, 0) << "never before its time";
    EXPECT_LT(late, 1000);
}

// Moves the real clock forward by one nanosecond: a clock change that the
// kernel reports to every CANCEL_ON_SET timer, without disturbing anyone.
int NudgeRealClock()
{
    // ADJ_SETOFFSET adds the given time to the clock instead of replacing it. Without ADJ_NANO the
    // 1 would be a microsecond. Success returns a clock state that may be above zero, so only a
    // negative result is an error.
    struct timex change = {};
    change.modes = ADJ_SETOFFSET | ADJ_NANO;
    change.time.tv_sec = 0;
    change.time.tv_usec = 1; // nanoseconds with ADJ_NANO
    return clock_adjtime(CLOCK_REALTIME, &change) < 0 ? errno : 0;
}

TEST(ReminderWake, AChangeOfTheRealClockIsReportedAndDisarmsTheWake)
{
    TimerFdWakeTimer wake;
    int changes = 0;
    int wakes = 0;
    QObject::connect(&wake, &IWakeTimer::clockChanged, [&] { ++changes; });
    QObject::connect(&wake, &IWakeTimer::woke, [&] { ++wakes; });
    // An hour ahead, so the wake cannot fall due during the test and a woke signal could only come
    // from the clock change.
    wake.wakeAt(QDateTime::currentDateTime().addSecs(3600));
    // Setting the clock needs a privilege that ordinary users and many containers lack. Only EPERM
    // skips the test; another error fails it.
    if (const int error = NudgeRealClock(); error == EPERM)
        GTEST_SKIP() << "setting the clock is not permitted here";
    else
        ASSERT_EQ(error, 0);
    EXPECT_TRUE(WaitFor([&] { return changes > 0; }, 2000));
    EXPECT_EQ(wakes, 0);
    EXPECT_EQ(changes, 1);
}

// A notification server of the test's own on the private bus.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList received;

public Q_SLOTS:
    Q_SCRIPTABLE uint Notify(const QString& app, uint, const QString&, const QString& summary,
                             const QString& body, const QStringList&, const QVariantMap&, int)
    {
        // The three texts are joined into one string so that a single comparison covers them. The
        // size after the append serves as the id, so the first is 1 and none is 0, which is not a
        // valid notification id.
        received << app + QLatin1Char('|') + summary + QLatin1Char('|') + body;
        return uint(received.size());
    }
    Q_SCRIPTABLE QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

TEST(DesktopNotifier, ReachesARunningServerAndTellsWhenThereIsNone)
{
    FreedesktopNotifier notifier;
    // Nobody owns the service name yet, so the notifier has to report failure.
    EXPECT_FALSE(notifier.notify(QStringLiteral("Reminder"), QStringLiteral("nobody listens")));

    QDBusConnection serverBus = QDBusConnection::connectToBus(
        QDBusConnection::SessionBus, QStringLiteral("notification-server"));
    ASSERT_TRUE(serverBus.isConnected());
    NotificationServer server;
    // The object is registered before the name is claimed, so whoever finds the name also finds
    // the object behind it.
    ASSERT_TRUE(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                         QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    EXPECT_TRUE(notifier.notify(QStringLiteral("Reminder"), QStringLiteral("Call <the> bank")));
    // The server lives in this same thread, so its slot runs only when events are processed, which
    // WaitFor does.
    ASSERT_TRUE(WaitFor([&] { return !server.received.isEmpty(); }, 3000));
    // The angle brackets must arrive escaped, or a server that reads markup could take <the> for a
    // tag.
    EXPECT_EQ(server.received.first(), QStringLiteral("Keepora|Reminder|Call &lt;the&gt; bank"));
    // Giving up the name leaves the bus without a notification server again for whatever runs next
    // in this process.
    serverBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
}

} // namespace
} // namespace keepora::test

#include "reminder_wake_test.moc"
