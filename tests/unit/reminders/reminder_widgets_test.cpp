// The reminder dialog, the reminder window and what "Open File/Folder/URL"
// opens.
#include "reminders/open_target.h"
#include "reminders/reminder_dialog.h"
#include "reminders/reminder_window.h"
#include "tests/unit/common/qt_print.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace keepora::test {
namespace {

// Checks the reminder widgets and the open rules on their own, with no table or storage behind
// them. The dialog gets its clock as a function and the window gets its reminders as a list, so
// each result follows from values written in the test. The window itself changes no reminder: its
// buttons send signals with the chosen ids, and the test plays the owner by handing it a new list.
TEST(ReminderDialog, ShowsTheProposalAndItsButtonsReadTheClock)
{
    // Date and time both differ from the proposal, so each button's effect can be told apart: 1
    // June 17:45 becomes 4 May 17:45 with "Today", then 4 May 9:30 with "Now".
    const QDateTime now(QDate(2026, 5, 4), QTime(9, 30, 0));
    const QDateTime proposed(QDate(2026, 6, 1), QTime(17, 45, 0));
    std::unique_ptr<TfrmReminder> dialog(
        TfrmReminder::CreateReminder(proposed, [&] { return now; }));
    EXPECT_EQ(dialog->windowTitle(), "Reminder");
    EXPECT_EQ(dialog->lblWhen->text(), "When:");
    EXPECT_EQ(dialog->deWhen->dateTime(), proposed);
    // "Today" keeps the time chosen so far; "Now" takes both.
    QTest::mouseClick(dialog->deWhen->todayButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->deWhen->dateTime(), QDateTime(now.date(), proposed.time()));
    QTest::mouseClick(dialog->deWhen->nowButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->deWhen->dateTime(), now);

    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // result() holds the outcome of the last button, so OK replaces the earlier Rejected.
    QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST(ReminderWindow, ListsDueRemindersAsNowAndAsksToDismissOrSnooze)
{
    ReminderWindow window;
    const QDateTime due(QDate(2026, 5, 4), QTime(9, 30));
    window.setReminders({{7, "Call the bank", due, {}}, {9, "Send the report", due, {}}});
    ASSERT_EQ(window.list()->topLevelItemCount(), 2);
    EXPECT_EQ(window.list()->topLevelItem(0)->text(0), "Call the bank");
    EXPECT_EQ(window.list()->topLevelItem(1)->text(1), "Now");
    EXPECT_EQ(window.selectedIds(), (QList<qint32>{7})) << "the first is selected to start with";

    QSignalSpy dismissed(&window, &ReminderWindow::dismissRequested);
    QSignalSpy snoozed(&window, &ReminderWindow::snoozeRequested);
    window.selectIds({9});
    // The entry is found by its stored value, not its label or position, and the same 60 comes
    // back as the signal's second argument.
    window.snoozeBox()->setCurrentIndex(window.snoozeBox()->findData(60));
    QTest::mouseClick(window.snoozeButton(), Qt::LeftButton);
    ASSERT_EQ(snoozed.size(), 1);
    EXPECT_EQ(snoozed[0][0].value<QList<qint32>>(), (QList<qint32>{9}));
    EXPECT_EQ(snoozed[0][1].toInt(), 60);
    // Takes every listed id, 7 and 9, although only 9 is selected.
    QTest::mouseClick(window.dismissAllButton(), Qt::LeftButton);
    ASSERT_EQ(dismissed.size(), 1);
    EXPECT_EQ(dismissed[0][0].value<QList<qint32>>(), (QList<qint32>{7, 9}));

    // The list is rebuilt: the selection stays where its reminder stays.
    window.setReminders({{9, "Send the report", due, {}}, {11, "New", due, {}}});
    EXPECT_EQ(window.selectedIds(), (QList<qint32>{9}));
    // With an empty list nothing can be selected, so both buttons must be disabled.
    window.setReminders({});
    EXPECT_FALSE(window.dismissButton()->isEnabled());
    EXPECT_FALSE(window.snoozeButton()->isEnabled());
}

TEST(OpenTarget, AddressesOpenAsTheyAreAndEverythingElseInTheWorkingFolder)
{
    const QString folder = QStringLiteral("/home/u/data/");
    // An empty expected text stands for an empty URL, meaning nothing to open. A caption with a
    // slash that is no web address gets it even when the path would stay inside the folder, as
    // "a/b.txt" would.
    const struct
    {
        QString caption;
        QString expected;
    } cases[] = {
        {"https://example.org/a?b=1", "https://example.org/a?b=1"},
        {"www.example.org", "http://www.example.org"},
        {"someone@example.org", "mailto:someone@example.org"},
        {"report.docx", "file:///home/u/data/report.docx"},
        {"Projects", "file:///home/u/data/Projects"},
        {"../../etc/passwd", ""}, // never outside the working folder
        {"a/b.txt", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenTargetFor(c.caption, folder).toString(), c.expected)
            << c.caption.toStdString();
    // Runs past both ends of the range: 0 and 5 to 7 are refused, 1 to 4 accepted.
    for (int type = 0; type <= 7; ++type)
        EXPECT_EQ(CanOpenResource(type), type >= 1 && type <= 4) << type;
}

} // namespace
} // namespace keepora::test
