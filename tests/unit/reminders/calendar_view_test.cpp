// The Logbook's calendar: a day of events from the storage, the selection
// rules and the event menu.
#include "reminders/calendar_view.h"
#include "reminders/date_navigator.h"
#include "reminders/day_view.h"
#include "repository/item_table.h"
#include "tests/unit/common/qt_print.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace keepora::test {
namespace {

// Drives a TfrmCalendar with mouse clicks and direct menu calls over a SchedulerStorage built on
// an ItemTable. A test adds its rows first, then calls open(), which builds the calendar for kDay,
// a fixed date, so nothing hangs on today. The id that add() returns names the same item in the
// view, the selection and the menu calls. Requests to the outside are read with signal spies, and
// where a signal is posted, the test runs the event loop before it counts.
const QDate kDay(2026, 3, 10);

class CalendarViewTest : public ::testing::Test
{
protected:
    // LastUsed is what places the item on a day and at a time in the calendar.
    qint32 add(const QString& caption, const QTime& time, int type = 0, const QDate& day = kDay)
    {
        ItemRow row;
        row.Caption = caption;
        row.TheContent = caption;
        row.LastUsed = QDateTime(day, time);
        row.ContentType = type;
        return table.append(row);
    }
    // The size matters: at 600 pixels high, an event at 15:30 is out of sight until the view
    // scrolls.
    void open()
    {
        calendar.reset(TfrmCalendar::CreateCal(
            storage, [](int) { return QPixmap(); }, kDay, nullptr));
        calendar->resize(900, 600);
        calendar->show();
        QCoreApplication::processEvents();
    }
    // Scrolls first, because eventRect() gives viewport coordinates and the click must land inside
    // the visible part. A failed ASSERT leaves only this helper, so the calling test goes on.
    void clickEvent(qint32 id, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers keys = {})
    {
        DayView* view = calendar->sCalendar;
        view->scrollToEvent(id);
        const QRect box = view->eventRect(id);
        ASSERT_FALSE(box.isEmpty()) << id;
        QTest::mouseClick(view->viewport(), button, keys, box.center());
    }

    // The order counts: the storage is built from the table, and members are destroyed in reverse,
    // so the calendar goes before the storage and the storage before the table.
    ItemTable table;
    SchedulerStorage storage{table};
    std::unique_ptr<TfrmCalendar> calendar;
};

TEST_F(CalendarViewTest, ShowsTheDaysEventsOnTheFiveMinuteScale)
{
    // 9:02 and 9:04 both fall in the row that starts at 9:00, which is row 9 * 12 = 108.
    const qint32 a = add("Morning note", QTime(9, 2));
    const qint32 b = add("Same five minutes", QTime(9, 4));
    const qint32 c = add("Afternoon", QTime(15, 30));
    add("Another day", QTime(9, 0), 0, kDay.addDays(1));
    open();
    DayView* view = calendar->sCalendar;
    ASSERT_EQ(view->events().size(), 3);
    EXPECT_EQ(view->events()[0].ID, a);
    // Two events of one 5-minute row lie one under the other in that row.
    const QRect first = view->eventRect(a);
    const QRect second = view->eventRect(b);
    // QRect::bottom() is top + height - 1, so + 3 means two free pixels between the boxes.
    EXPECT_EQ(second.top(), first.bottom() + 3);
    EXPECT_EQ(first.left(), second.left());
    // Row 109 starts at 9:05, so the difference is the height of the 9:00 row, which must have
    // grown to hold both events.
    const int row905 = view->rowTop(9 * 12 + 1) - view->rowTop(9 * 12);
    // rowTop() counts from the top of the whole day, so the scroll offset is added to the viewport
    // position before comparing.
    EXPECT_EQ(first.top() + view->verticalScrollBar()->value(), view->rowTop(9 * 12) + 1);
    EXPECT_GE(row905, 2 * first.height());
    EXPECT_FALSE(view->viewport()->rect().contains(view->eventRect(c)))
        << "not in sight before scrolling";
    view->scrollToEvent(c);
    EXPECT_TRUE(view->viewport()->rect().contains(view->eventRect(c)));
    EXPECT_EQ(view->eventAt(view->eventRect(c).center()), c);

    // The navigator marks the days with events; choosing another day shows it.
    EXPECT_TRUE(calendar->dateNavigator->isEnabled());
    QTest::mouseClick(calendar->dateNavigator, Qt::LeftButton, {},
                      calendar->dateNavigator->dayRect(kDay.addDays(1)).center());
    EXPECT_EQ(calendar->shownDay(), kDay.addDays(1));
    ASSERT_EQ(view->events().size(), 1);
    EXPECT_EQ(view->events()[0].caption, "Another day");
}

TEST_F(CalendarViewTest, OnlyTheFirstOfSeveralStaysSelectedAndTheGridIsToldOnceQueued)
{
    const qint32 a = add("first", QTime(10, 0));
    const qint32 b = add("second", QTime(10, 30));
    open();
    // The spies are connected after open(), so signals sent while the calendar was being built are
    // not counted.
    QSignalSpy focus(calendar.get(), &TfrmCalendar::focusItemRequested);
    QSignalSpy actions(calendar.get(), &TfrmCalendar::itemActionsEnabled);
    clickEvent(a);
    EXPECT_EQ(focus.size(), 0) << "posted, not sent from inside the selection";
    // The Ctrl click tries to add b to the selection; a stays alone, and the two clicks together
    // lead to a single focus request.
    clickEvent(b, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(calendar->sCalendar->selectedIds(), (QList<qint32>{a}));
    QCoreApplication::processEvents();
    ASSERT_EQ(focus.size(), 1);
    EXPECT_EQ(focus[0][0].toInt(), a);
    EXPECT_TRUE(actions.last()[0].toBool());

    // A click on empty space clears the selection and the actions.
    QTest::mouseClick(calendar->sCalendar->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(calendar->sCalendar->selectedIds().isEmpty());
    EXPECT_FALSE(actions.last()[0].toBool());
}

TEST_F(CalendarViewTest, TheEventMenuFollowsTheActionsAndTheContentType)
{
    const struct
    {
        int type;
        bool canOpen;
    } cases[] = {{0, false}, {1, true},  {2, true},  {3, true},
                 {4, true},  {5, false}, {6, false}, {9, false}};
    QList<qint32> ids;
    // Raised by 5 before each add, so the eight events stand at 11:05 to 11:40, each in a row of
    // its own.
    int minute = 0;
    for (const auto& c : cases)
        ids << add(QStringLiteral("type %1").arg(c.type), QTime(11, minute += 5), c.type);
    open();
    bool copy = true;
    bool remove = false;
    // Both callbacks capture by reference, so changing copy and remove later shows at the next
    // popup call.
    calendar->copyEnabled = [&] { return copy; };
    calendar->deleteEnabled = [&] { return remove; };
    for (int i = 0; i < ids.size(); ++i) {
        calendar->sCalendarEventPopupMenuPopup(ids[i]);
        EXPECT_EQ(calendar->OpenFileFolder1->isEnabled(), cases[i].canOpen) << cases[i].type;
        EXPECT_TRUE(calendar->CopyToClipboard1->isEnabled());
        EXPECT_FALSE(calendar->DeleteSelected1->isEnabled());
    }
    copy = false;
    remove = true;
    calendar->sCalendarEventPopupMenuPopup(ids[0]);
    EXPECT_FALSE(calendar->CopyToClipboard1->isEnabled());
    EXPECT_TRUE(calendar->DeleteSelected1->isEnabled());

    // A right click selects the event it hits before the menu opens.
    QSignalSpy open(calendar.get(), &TfrmCalendar::openRequested);
    // Queued before the click, because an open menu can run its own event loop and hold the click
    // until it closes. The callback then chooses the open action and closes the menu from inside.
    QTimer::singleShot(0, [&] {
        calendar->OpenFileFolder1->trigger();
        calendar->pmItem->close();
    });
    // ids[2] has type 2, one that can be opened, so its action is enabled and triggering it has an
    // effect.
    clickEvent(ids[2], Qt::RightButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(calendar->sCalendar->selectedIds(), (QList<qint32>{ids[2]}));
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0][0].toString(), "type 2");
}

} // namespace
} // namespace keepora::test
