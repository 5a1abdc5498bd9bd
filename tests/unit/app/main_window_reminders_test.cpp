// Reminders and the Logbook in the running program, through their controller:
// the Reminder cell and its menu entry, raising reminders, and the calendar
// driving the grid.
#include "browse/model/item_grouping.h"
#include "browse/model/item_model.h"
#include "browse/views/item_browser.h"
#include "browse/views/navigation_pane.h"
#include "browse/views/table_view.h"
#include "platform/fake/fake_desktop_notifier.h"
#include "platform/fake/fake_wake_timer.h"
#include "reminders/calendar_view.h"
#include "reminders/day_view.h"
#include "reminders/reminder_window.h"
#include "reminders/reminders_controller.h"
#include "reminders/scheduler_storage.h"
#include "repository/container_file.h"
#include "tests/unit/app/main_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace keepora::test {
namespace {

class RemindersTest : public MainWindowTest
{
protected:
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Does not use create(), which passes no wake timer or notifier and would run FormCreate()
    // before the dialog could be replaced. Reminders already due are raised during the start, so
    // everything has to be in place by then.
    void start()
    {
        window = std::make_unique<Program>(
            PlatformServices{&prompts, &clock, &tray, &windows, &session, &icons, &clipboard,
                             &processes, &sound, fileChanges, &wake, &notifier},
            program);
        // Kept so that one test can put the real dialog back.
        realDialog = window->reminders().askReminderTime;
        // Records the proposed time, runs the one-time hook if there is one, then gives the
        // prepared answer.
        window->reminders().askReminderTime = [this](const QDateTime& proposed) {
            proposals.append(proposed);
            // The hook is emptied before it runs, so a second question asked from within it would
            // not start it again.
            if (whileAsked) std::exchange(whileAsked, {})();
            return answer;
        };
        created = window->window().FormCreate();
        ASSERT_EQ(created, TfrmMain::CreateResult::Running);
        window->window().resize(1200, 700);
        window->window().show();
        settle();
    }

    // In these tests type 0 is text, 4 an address and 8 a stored file; `reminder` is 4 for a set
    // reminder and 0 for none. Returns the id of the new row.
    qint32 add(const QString& caption, const QDateTime& used, int type = 0, int reminder = 0,
               const QDateTime& due = {})
    {
        ItemRow row;
        row.Caption = caption;
        row.TheContent = caption;
        row.LastUsed = used;
        row.ContentType = type;
        row.WithReminder = reminder;
        row.ReminderDate = due;
        return window->session().items().append(row);
    }

    // Reads the table from disk and not from the running program. An id that is not there gives a
    // default row, whose ID of 0 the deletion test relies on.
    ItemRow saved(qint32 id) const
    {
        ItemTable onDisk;
        LoadItemTable(onDisk, settingsFolder());
        const ItemRow* row = onDisk.findById(id);
        return row ? *row : ItemRow();
    }

    // Goes from the id to the model's row, then to the view's row, which may differ through
    // sorting or grouping. Looked up anew each time, as a plain QModelIndex does not survive
    // changes to the model.
    QModelIndex reminderCell(qint32 id) const
    {
        ItemTableView* table = window->browse().browser()->tableView();
        const int row = window->browse().browser()->model().rowOfId(id);
        return table->viewIndexOfSourceRow(row).siblingAtColumn(ItemModel::ColWithReminder);
    }

    void clickReminderCell(qint32 id)
    {
        ItemTableView* table = window->browse().browser()->tableView();
        const QModelIndex cell = reminderCell(id);
        // Without scrolling, the cell's rectangle could lie outside the viewport and the click
        // would miss it.
        table->scrollTo(cell);
        // Item views receive the mouse in their viewport, and visualRect() uses its coordinates,
        // so the click goes there and not to the table.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        settle();
    }

    FakeWakeTimer wake;
    FakeDesktopNotifier notifier;
    std::unique_ptr<Program> window;
    // Each time the dialog was asked for, in order; its size tells whether a click asked at all.
    QList<QDateTime> proposals;
    // No value stands for a cancelled dialog.
    std::optional<QDateTime> answer;
    // Runs once while the dialog counts as open.
    std::function<void()> whileAsked;
    std::function<std::optional<QDateTime>(const QDateTime&)> realDialog;
};

// One cell through three clicks: set with the dialog, cancelled without it, and asked again with
// the old date. After each, the row on disk and the armed wake time are compared with the click.
TEST_F(RemindersTest, TheReminderCellSetsWithTheDialogAndASecondClickCancelsWithoutIt)
{
    start();
    // Switches to the table view, as the cards have no reminder cell to click.
    window->browse().ResearchViewClick(true);
    const qint32 id = add("Call the bank", clock.now().addSecs(-60));
    settle();

    // No date yet: the dialog proposes now plus 10 minutes; OK sets it.
    const QDateTime chosen = clock.now().addSecs(3 * 3600);
    answer = chosen;
    clickReminderCell(id);
    // An exact comparison is possible because the scripted clock stands still until a test
    // advances it.
    ASSERT_EQ(proposals, (QList<QDateTime>{clock.now().addSecs(600)}));
    EXPECT_EQ(window->session().items().findById(id)->WithReminder, 4);
    EXPECT_EQ(window->session().items().findById(id)->ReminderDate, chosen);
    EXPECT_EQ(saved(id).WithReminder, 4) << "saved at once";
    EXPECT_EQ(saved(id).ReminderDate, chosen);
    EXPECT_FALSE(reminderCell(id).data(Qt::DecorationRole).isNull()) << "the reminder picture";
    EXPECT_EQ(wake.armed, chosen) << "the checker waits for it";

    // Set: the click cancels without asking; the date stays.
    clickReminderCell(id);
    EXPECT_EQ(proposals.size(), 1);
    EXPECT_EQ(saved(id).WithReminder, 0);
    EXPECT_EQ(saved(id).ReminderDate, chosen);
    EXPECT_EQ(reminderCell(id).data(Qt::ToolTipRole).toString(), "No reminder for this item");
    EXPECT_TRUE(reminderCell(id).data(Qt::DecorationRole).isNull());
    // This was the only reminder, so cancelling it leaves the timer with nothing to wait for.
    EXPECT_FALSE(wake.armed.isValid());

    // Setting it again proposes the kept date; cancelling leaves 0.
    answer.reset();
    // The dialog is asked for but returns no value, so the row must stay as it was.
    clickReminderCell(id);
    ASSERT_EQ(proposals.size(), 2);
    EXPECT_EQ(proposals[1], chosen);
    EXPECT_EQ(saved(id).WithReminder, 0);
}

// The entry depends on the view and the selection at the time the menu opens: enabled for one row
// of the table, disabled for the cards and for two rows.
TEST_F(RemindersTest, TheMenuEntryClicksTheFocusedRowsCellOnlyForOneTableRow)
{
    start();
    const qint32 first = add("first", clock.now().addSecs(-20));
    const qint32 second = add("second", clock.now().addSecs(-10));
    settle();
    window->browse().DefaultViewClick(true);
    ASSERT_TRUE(window->browse().browser()->locate(first));
    // Works out the enabled state just as when the menu opens, so it has to be called again after
    // each change of view or selection.
    window->window().pmGridPopup();
    EXPECT_FALSE(window->window().SetReminder1->isEnabled()) << "cards have no reminder row";

    window->browse().ResearchViewClick(true);
    ASSERT_TRUE(window->browse().browser()->locate(second));
    window->window().pmGridPopup();
    ASSERT_TRUE(window->window().SetReminder1->isEnabled());
    // The Reminder column out of sight changes nothing.
    window->browse().browser()->tableView()->setColumnHidden(ItemModel::ColWithReminder, true);
    answer = clock.now().addSecs(900);
    window->window().SetReminder1->trigger();
    EXPECT_TRUE(proposals.isEmpty()) << "a posted message, handled after the click";
    settle();
    EXPECT_EQ(proposals.size(), 1);
    EXPECT_EQ(window->session().items().findById(second)->WithReminder, 4);
    // The other row stays untouched, so the click went to the focused row and not simply to the
    // first.
    EXPECT_EQ(window->session().items().findById(first)->WithReminder, 0);

    window->browse().browser()->tableView()->selectAll();
    window->window().pmGridPopup();
    EXPECT_FALSE(window->window().SetReminder1->isEnabled()) << "two rows";
}

TEST_F(RemindersTest, ACloseWhileTheDialogIsOpenSetsNothing)
{
    start();
    window->browse().ResearchViewClick(true);
    const qint32 id = add("item", clock.now());
    settle();
    answer = clock.now().addSecs(600);
    // Sends both session signals from inside the question, so the program closes while
    // umEditReminder() is still waiting for its answer.
    whileAsked = [this] {
        Q_EMIT session.queryEndSession();
        Q_EMIT session.endSession();
    };
    window->reminders().umEditReminder(id, 0);
    settle();
    EXPECT_EQ(saved(id).WithReminder, 0);
    EXPECT_FALSE(saved(id).ReminderDate.isValid());
}

// The same close, but with the real modal dialog: the end of the session has to take the dialog
// down too, or umEditReminder() would never return.
TEST_F(RemindersTest, TheSessionEndingWhileTheRealDialogIsOpenEndsItAndSetsNothing)
{
    start();
    const qint32 id = add("item", clock.now());
    settle();
    window->reminders().askReminderTime = realDialog;
    bool dialogWasOpen = false;
    // Started before the dialog because the call below blocks. The dialog's own event loop then
    // lets the timer fire.
    QTimer::singleShot(200, [&] {
        dialogWasOpen = QApplication::activeModalWidget() != nullptr;
        Q_EMIT session.queryEndSession();
        Q_EMIT session.endSession();
    });
    window->reminders().umEditReminder(id, 0);
    settle();
    // Without this check the test would also pass if no dialog had ever opened.
    EXPECT_TRUE(dialogWasOpen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(saved(id).WithReminder, 0);
    EXPECT_FALSE(saved(id).ReminderDate.isValid());
}

// Checks the texts by calling the model and the grouping directly, with rows that need not be in
// the table.
TEST_F(RemindersTest, HintAndGroupTextsOfTheReminderColumn)
{
    start();
    // The thousands separator in "1,500.00" depends on the default locale, so it is fixed here.
    // The guard puts the C locale back however the test ends.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    const QDateTime now = clock.now();
    ItemModel& model = window->browse().browser()->model();
    ItemRow row;
    row.WithReminder = 4;
    const struct
    {
        // Seconds divided by 60 with two decimals: 5400 gives "90.00" and 30 gives "0.50". The
        // sign is dropped, so a reminder 90 minutes overdue reads the same as one 90 minutes
        // ahead.
        qint64 seconds;
        QString minutes;
    } cases[] = {{90 * 60, "90.00"}, {1500 * 60, "1,500.00"}, {-90 * 60, "90.00"}, {30, "0.50"}};
    for (const auto& c : cases) {
        row.ReminderDate = now.addSecs(c.seconds);
        EXPECT_EQ(model.reminderHint(row, now), model.formatDateTime(row.ReminderDate) + " (" +
                                                    c.minutes + " minute(s) remaining)");
    }
    row.WithReminder = 0;
    EXPECT_EQ(model.reminderHint(row, now), "No reminder for this item");
    row.WithReminder = 4;
    // The flag is set but there is no valid date, which must read like no reminder and not like a
    // wrong number of minutes.
    row.ReminderDate = QDateTime();
    EXPECT_EQ(model.reminderHint(row, now), "No reminder for this item");

    add("with", now, 0, 4, now.addSecs(60));
    add("without", now);
    settle();
    // groupText() is given the reminder value of a group, 4 or 0, and turns it into Yes or No.
    ItemGrouping grouping(model, ItemModel::ColWithReminder);
    EXPECT_TRUE(grouping.groupText(4, 1).startsWith("Reminder: Yes"));
    EXPECT_TRUE(grouping.groupText(0, 1).startsWith("Reminder: No"));
}

// Follows three reminders over a restart: two that came due and one a day ahead. The first two are
// then snoozed and dismissed, and the snoozed one is raised again.
TEST_F(RemindersTest, AReminderDueWhileClosedIsRaisedAtStartAndDismissOrSnoozeSaveAtOnce)
{
    start();
    const qint32 missed =
        add("Send the report", clock.now().addSecs(-7200), 0, 4, clock.now().addSecs(-3600));
    const qint32 also =
        add("Water the plants", clock.now().addSecs(-7200), 0, 4, clock.now().addSecs(-60));
    const qint32 later = add("Later", clock.now().addSecs(-7200), 0, 4, clock.now().addSecs(86400));
    settle();
    // Closing and then destroying the Program means the next start() has only the files on disk to
    // go by.
    window->window().close();
    window.reset();
    // The first run may already have raised the overdue items, so its notices are dropped before
    // the count of one below.
    notifier.notices.clear();

    // Time passing while the program is closed: "missed" is now 3600 + 600 = 4200 seconds overdue.
    clock.advanceSeconds(600);
    start();
    ReminderWindow* shown = window->reminders().reminderWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->listedIds(), (QList<qint32>{missed, also}));
    ASSERT_EQ(notifier.notices.size(), 1);
    // Both reminders share one notification, one caption per line.
    EXPECT_EQ(notifier.notices[0], "Reminder|Send the report\nWater the plants");
    EXPECT_EQ(wake.armed, saved(later).ReminderDate);

    // Snooze: still set, due a while from now; the wake moves to it.
    shown->selectIds({also});
    // Picks the choice by its value of 5 minutes and not by its position; 5 minutes are the 300
    // seconds checked below.
    shown->snoozeBox()->setCurrentIndex(shown->snoozeBox()->findData(5));
    QTest::mouseClick(shown->snoozeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(saved(also).WithReminder, 4);
    // Counted from now and not from the old due time, which had already passed.
    EXPECT_EQ(saved(also).ReminderDate, clock.now().addSecs(300));
    EXPECT_EQ(wake.armed, clock.now().addSecs(300));
    EXPECT_EQ(shown->listedIds(), (QList<qint32>{missed}));

    // Dismiss: cancelled, the date kept; the window goes when empty.
    shown->selectIds({missed});
    QTest::mouseClick(shown->dismissButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(saved(missed).WithReminder, 0);
    // Dismissing leaves the original due time as it was, 4200 seconds ago on the advanced clock.
    EXPECT_EQ(saved(missed).ReminderDate, clock.now().addSecs(-4200));
    EXPECT_FALSE(shown->isVisible());

    // The snoozed one comes back when its time comes, with a notification.
    clock.advanceSeconds(300);
    // Moving the clock does not wake the checker, so the timer is fired by hand. The clock has to
    // be moved first, or the reminder would not be due yet.
    wake.fire();
    settle();
    // The same window object is shown again; emptying its list only hid it.
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->listedIds(), (QList<qint32>{also}));
    EXPECT_EQ(notifier.notices.last(), "Reminder|Water the plants");
}

// Only the notification may be missing when no server is running; the reminder window has to
// appear all the same.
TEST_F(RemindersTest, WithoutANotificationServerTheWindowAloneTells)
{
    notifier.serverRunning = false;
    start();
    add("due", clock.now(), 0, 4, clock.now().addSecs(1));
    settle();
    clock.advanceSeconds(1);
    wake.fire();
    settle();
    ASSERT_NE(window->reminders().reminderWindow(), nullptr);
    EXPECT_TRUE(window->reminders().reminderWindow()->isVisible());
}

// Opens the calendar through the navigation pane and clicks its events by item id.
class LogbookTest : public RemindersTest
{
protected:
    // The pointer is good only until another view is chosen, since the calendar is freed then.
    TfrmCalendar* openLogbook()
    {
        window->browse().navigation()->entry(QStringLiteral("Logbook"))->click();
        settle();
        return window->reminders().calendar();
    }
    // The parameter `keys` hides the fixture's member of that name. As with the reminder cell, the
    // event is scrolled into view before its rectangle is used.
    void clickEvent(TfrmCalendar* cal, qint32 id, Qt::KeyboardModifiers keys = {})
    {
        cal->sCalendar->scrollToEvent(id);
        QTest::mouseClick(cal->sCalendar->viewport(), Qt::LeftButton, keys,
                          cal->sCalendar->eventRect(id).center());
        settle();
    }
};

// The calendar's selection is carried over to the grid behind it, and the navigation entries
// follow. The calendar keeps one selected event at most, and it is gone when another view is
// chosen.
TEST_F(LogbookTest, TheCalendarTakesTheGridsPlaceAndItsSelectionDrivesTheGrid)
{
    start();
    window->browse().ResearchViewClick(true);
    const QDateTime today = clock.now();
    const qint32 a = add("alpha", today.addSecs(-3600));
    const qint32 b = add("beta", today.addSecs(-1800));
    const qint32 c = add("gamma", today.addSecs(-600));
    // Four rows but three events: the calendar shows the current day, so this one stays out. The
    // other three must fall on the same date as the scripted clock.
    add("yesterday", today.addDays(-1));
    settle();
    ASSERT_TRUE(window->browse().navigation()->entry(QStringLiteral("Logbook"))->isEnabled());
    TfrmCalendar* cal = openLogbook();
    ASSERT_NE(cal, nullptr);
    EXPECT_TRUE(cal->isVisible());
    EXPECT_FALSE(window->window().mainSplitter->isVisible());
    EXPECT_EQ(cal->sCalendar->events().size(), 3);
    EXPECT_EQ(window->browse().navigation()->actionsTag(), 0);
    EXPECT_FALSE(window->browse().navigation()->entry(QStringLiteral("Save Layout"))->isEnabled());
    EXPECT_FALSE(
        window->browse().navigation()->entry(QStringLiteral("Copy To Clipboard"))->isEnabled());

    clickEvent(cal, b);
    // The selection is checked in the grid and again in the table's current row, because both have
    // to follow the click.
    EXPECT_EQ(window->browse().browser()->selectedIds(), (QList<qint32>{b}));
    EXPECT_EQ(window->session().items().currentId(), b);
    EXPECT_TRUE(
        window->browse().navigation()->entry(QStringLiteral("Copy To Clipboard"))->isEnabled());
    EXPECT_TRUE(
        window->browse().navigation()->entry(QStringLiteral("Delete Selected"))->isEnabled());

    // Ctrl adds a second: only the first stays and the grid keeps it.
    clickEvent(cal, c, Qt::ControlModifier);
    EXPECT_EQ(cal->sCalendar->selectedIds(), (QList<qint32>{b}));
    EXPECT_EQ(window->browse().browser()->selectedIds(), (QList<qint32>{b}));
    clickEvent(cal, a);
    EXPECT_EQ(window->browse().browser()->selectedIds(), (QList<qint32>{a}));

    // Copy from the calendar copies the item and records its use now.
    cal->CopyToClipboard1->trigger();
    settle();
    EXPECT_EQ(window->session().items().findById(a)->TimesUsed, 1);

    // "Research" frees the calendar and the grid comes back.
    window->browse().navigation()->entry(QStringLiteral("Research"))->click();
    // The calendar is freed with a deferred delete, which processEvents() does not carry out when
    // called outside a running event loop. Without this line calendar() could still return it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_EQ(window->reminders().calendar(), nullptr);
    EXPECT_TRUE(window->window().mainSplitter->isVisible());
}

// Deletes a file item from the calendar's menu and looks for it in the table, in the working
// folder, on disk and in the calendar, then opens an address item from the same menu.
TEST_F(LogbookTest, DeleteFromTheCalendarRemovesTheRowAndItsStoredFile)
{
    start();
    const QString working = window->session().folders().workingFolder;
    // The row below is tied to this file by its name, "notes.txt", which is appended straight to
    // the working folder's path.
    QFile stored(working + "notes.txt");
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    stored.write("kept by the program");
    stored.close();
    const qint32 file = add("notes.txt", clock.now().addSecs(-300), 8);
    const qint32 other = add("other", clock.now().addSecs(-200));
    settle();
    TfrmCalendar* cal = openLogbook();
    ASSERT_NE(cal, nullptr);
    clickEvent(cal, file);
    ASSERT_EQ(window->browse().browser()->selectedIds(), (QList<qint32>{file}));
    // Prepares the menu's entries for this event; without it DeleteSelected1 would not reflect the
    // selection.
    cal->sCalendarEventPopupMenuPopup(file);
    ASSERT_TRUE(cal->DeleteSelected1->isEnabled());

    // Must be set before the trigger, because the deletion asks for confirmation while it runs.
    prompts.answers = {IPrompts::Answer::Yes};
    cal->DeleteSelected1->trigger();
    settle();
    EXPECT_EQ(window->session().items().findById(file), nullptr);
    EXPECT_FALSE(QFile::exists(working + "notes.txt"));
    EXPECT_EQ(saved(file).ID, 0) << "the container on disk agrees";
    EXPECT_EQ(saved(other).ID, other);
    ASSERT_EQ(cal->sCalendar->events().size(), 1) << "the calendar is refreshed";
    EXPECT_EQ(cal->sCalendar->events()[0].ID, other);
    EXPECT_FALSE(
        window->browse().navigation()->entry(QStringLiteral("Delete Selected"))->isEnabled());

    // Open File/Folder/URL opens the address of an address item.
    QList<QUrl> opened;
    // Replaces the call to the desktop, so no browser is started and the address can be checked.
    window->reminders().openWithDesktop = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    const qint32 address = add("https://example.org/page", clock.now().addSecs(-100), 4);
    settle();
    clickEvent(cal, address);
    cal->sCalendarEventPopupMenuPopup(address);
    ASSERT_TRUE(cal->OpenFileFolder1->isEnabled());
    cal->OpenFileFolder1->trigger();
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("https://example.org/page")}));
}

// Opening an item from the reminder window has to undo everything that hides it: the hidden main
// window, the calendar and the search.
TEST_F(LogbookTest, OpenItemInTheReminderWindowBringsTheGridBackOnTheItem)
{
    start();
    window->browse().ResearchViewClick(true);
    add("other", clock.now().addSecs(-120));
    // Due one second ahead, so that it is raised by the timer further down and not while the scene
    // is being set up.
    const qint32 due =
        add("Renew the passport", clock.now().addSecs(-60), 0, 4, clock.now().addSecs(1));
    settle();
    // A search that hides the item, the calendar in the grid's place, the
    // window out of sight.
    window->browse().navigation()->searchBox()->setText("other");
    // Applies the search text, which leaves only "other" in the grid and hides the item that will
    // be opened.
    window->browse().SearchClick();
    ASSERT_NE(openLogbook(), nullptr);
    window->window().hide();

    clock.advanceSeconds(1);
    wake.fire();
    settle();
    ReminderWindow* shown = window->reminders().reminderWindow();
    ASSERT_NE(shown, nullptr);
    shown->selectIds({due});
    QTest::mouseClick(shown->openButton(), Qt::LeftButton);
    // Frees the calendar that was replaced, so that calendar() is null when checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_TRUE(window->window().isVisible());
    EXPECT_EQ(window->reminders().calendar(), nullptr);
    EXPECT_TRUE(window->window().mainSplitter->isVisible());
    // The table view was chosen before the calendar was opened, and the grid must return in that
    // view.
    EXPECT_EQ(window->browse().browser()->activeView(), ItemBrowser::View::Table) << "as before";
    EXPECT_TRUE(window->browse().navigation()->searchBox()->text().isEmpty());
    EXPECT_EQ(window->browse().browser()->focusedId(), due);
    // The grid's focus and the table's current row must agree, since later commands may act on
    // either.
    EXPECT_EQ(window->session().items().currentId(), due);
}

} // namespace
} // namespace keepora::test
