// Reminders and the Logbook in the real program: a reminder that fell due
// while the program was closed and one that falls due while it runs are
// raised in the reminder window, dismissed and saved; the Logbook shows a
// week of items. A picture of the screen is kept as logbook.png in the
// test's working folder (KEEPORA_SCREENSHOT names another place).
#include "repository/container_file.h"
#include "repository/item_table.h"
#include "tests/unit/common/qt_print.h"
#include "tests/x11/app/keepora_run.h"
#include "tests/x11/harness/accessibility.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace keepora::test {
namespace {

struct WeekItem
{
    int daysAgo;
    int hour;
    int minute;
    int type; // 0 text, 1 file, 2 folder, 3 picture, 4 address, 5 HTML, 6 rich text
    const char* caption;
    const char* from;
    const char* application;
};

// A week as a user's history looks: notes, addresses, code, files. It ends
// yesterday, so that none of it lies in the future of the test's clock.
const WeekItem kWeek[] = {
    {6, 9, 12, 0, "Standup: API freeze moved to Thursday", "Team chat - Element",
     "element-desktop"},
    {6, 10, 40, 4, "https://docs.python.org/3/library/datetime.html",
     "datetime - Python docs - Firefox", "firefox"},
    {6, 14, 5, 1, "budget-2026.ods", "Documents - File Manager", "pcmanfm"},
    {5, 8, 55, 0, "ssh deploy@build-03.internal 'systemctl restart worker'", "xterm", "xterm"},
    {5, 11, 20, 5, "Release notes 2.4 - what changed", "Release notes - Chromium", "chromium"},
    {5, 16, 45, 4, "anna.schmidt@example.org", "Inbox - Mail", "thunderbird"},
    {4, 9, 30, 6, "Invoice 2026-118 (formatted)", "invoice.odt - LibreOffice Writer",
     "soffice.bin"},
    {4, 13, 10, 3, "screenshot-login-page.png", "GNU Image Manipulation Program", "gimp"},
    {4, 15, 0, 0, "SELECT name, email FROM customers WHERE active = 1;",
     "schema.sql - Visual Studio Code", "code"},
    {3, 10, 5, 2, "Holiday photos", "Pictures - File Manager", "pcmanfm"},
    {3, 12, 30, 0, "Lunch order: 2x falafel wrap, 1x lentil soup", "Team chat - Element",
     "element-desktop"},
    {3, 17, 15, 4, "https://en.wikipedia.org/wiki/Clipboard_(computing)",
     "Clipboard - Wikipedia - Firefox", "firefox"},
    {2, 9, 0, 0, "git rebase -i HEAD~3", "xterm", "xterm"},
    {2, 9, 2, 0, "git push --force-with-lease origin feature/logbook", "xterm", "xterm"},
    {2, 14, 25, 5, "Quarterly report - summary table", "Intranet - Chromium", "chromium"},
    {1, 8, 40, 0, "Meeting notes - product review with the design team", "notes.txt - Mousepad",
     "mousepad"},
    {1, 11, 55, 1, "contract-draft-v3.pdf", "Downloads - File Manager", "pcmanfm"},
    {1, 16, 10, 4, "https://www.openstreetmap.org/#map=15/52.5200/13.4050",
     "OpenStreetMap - Firefox", "firefox"},
    {0, 8, 5, 0, "Call the bank about the standing order", "notes.txt - Mousepad", "mousepad"},
    {0, 8, 7, 0, "Quarterly figures: revenue up 4.2% on last year",
     "figures.ods - LibreOffice Calc", "soffice.bin"},
    {0, 9, 15, 4, "https://bugs.example.org/show_bug.cgi?id=48213", "Bug 48213 - Firefox",
     "firefox"},
    {0, 9, 40, 6, "Offer for the new office chairs (formatted)", "offer.odt - LibreOffice Writer",
     "soffice.bin"},
    {0, 10, 20, 3, "whiteboard-sketch.png", "Image Viewer", "ristretto"},
    {0, 11, 5, 0, "Password policy: 14 characters, no reuse of the last 5", "Wiki - Chromium",
     "chromium"},
};

// Writes the week into the folder's container, as the program saves it, and
// the stored files of its file, folder and picture items.
void WriteWeek(const ProgramFolder& folder, const QDateTime& missedDue, const QDateTime& soonDue)
{
    const QString working = folder.dataFolder() + QLatin1Char('/');
    QDir().mkpath(folder.settingsFolder());
    ItemTable table;
    const QDate today = QDate::currentDate();
    for (const WeekItem& item : kWeek) {
        ItemRow row;
        const QString caption = QString::fromUtf8(item.caption);
        row.Caption = caption;
        row.TheContent = item.type == 0 || item.type == 4 ? caption : QString();
        row.ContentType = item.type;
        row.CopiedFrom = QString::fromUtf8(item.from);
        row.ApplicationName = QString::fromUtf8(item.application);
        row.LastUsed = QDateTime(today.addDays(-item.daysAgo - 1), QTime(item.hour, item.minute));
        row.TimesUsed = 1;
        row.ItemSize = 1.5;
        if (item.type == 1 || item.type == 3) {
            QFile stored(working + row.Caption);
            if (stored.open(QIODevice::WriteOnly)) stored.write("stored content");
        } else if (item.type == 2) {
            QDir().mkpath(working + row.Caption);
        }
        if (caption.startsWith(QLatin1String("Call the bank"))) {
            row.WithReminder = 4;
            row.ReminderDate = missedDue;
        } else if (caption.startsWith(QLatin1String("Offer for"))) {
            row.WithReminder = 4;
            row.ReminderDate = soonDue;
        }
        table.append(row);
    }
    ASSERT_TRUE(SaveItemTable(table, folder.settingsFolder()));
}

QJsonObject ItemWithCaption(const QJsonArray& items, const QString& start)
{
    for (const QJsonValue& item : items)
        if (item.toObject().value(QStringLiteral("Caption")).toString().startsWith(start))
            return item.toObject();
    return {};
}

TEST(Logbook, RemindersAreRaisedAtStartAndOnTimeAndTheLogbookShowsTheWeek)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    ASSERT_TRUE(StartAccessibility(x));
    ProgramFolder folder;
    // One fell due yesterday, while the program was not running; one falls
    // due a few seconds after the start.
    const QDateTime soon = QDateTime::currentDateTime().addSecs(8);
    WriteWeek(folder, QDateTime::currentDateTime().addDays(-1), soon);
    QString window;
    QProcess* program = StartKeepora(x, folder, {}, &window);
    ASSERT_NE(program, nullptr);
    const qint64 pid = program->processId();

    ASSERT_FALSE(x.waitForWindow(QStringLiteral("^Keepora - Reminders$"), 10000).isEmpty());
    QStringList listed;
    WaitUntil(
        [&] {
            listed = AccessibleCells(AccessibleView(x, pid), QStringLiteral("Reminders"));
            return listed.contains(QStringLiteral("Call the bank about the standing order"));
        },
        10000);
    EXPECT_TRUE(listed.contains(QStringLiteral("Call the bank about the standing order")))
        << listed.join('|').toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("Offer for the new office chairs (formatted)")))
        << "not due yet";

    // The second comes on time, by the real clock.
    WaitUntil(
        [&] {
            listed = AccessibleCells(AccessibleView(x, pid), QStringLiteral("Reminders"));
            return listed.contains(QStringLiteral("Offer for the new office chairs (formatted)"));
        },
        20000);
    EXPECT_TRUE(listed.contains(QStringLiteral("Offer for the new office chairs (formatted)")));
    EXPECT_GE(QDateTime::currentDateTime(), soon);

    // Dismissed: cancelled and saved at once, the dates kept.
    ASSERT_TRUE(PressAccessible(x, pid, QStringLiteral("Dismiss All")));
    QJsonArray items;
    WaitUntil(
        [&] {
            items = Items(x, folder);
            return ItemWithCaption(items, QStringLiteral("Offer for"))
                           .value(QStringLiteral("WithReminder"))
                           .toInt() == 0 &&
                   ItemWithCaption(items, QStringLiteral("Call the bank"))
                           .value(QStringLiteral("WithReminder"))
                           .toInt() == 0;
        },
        8000);
    EXPECT_EQ(ItemWithCaption(items, QStringLiteral("Call the bank"))
                  .value(QStringLiteral("WithReminder"))
                  .toInt(),
              0);
    EXPECT_EQ(ItemWithCaption(items, QStringLiteral("Offer for"))
                  .value(QStringLiteral("WithReminder"))
                  .toInt(),
              0);
    EXPECT_FALSE(ItemWithCaption(items, QStringLiteral("Offer for"))
                     .value(QStringLiteral("ReminderDate"))
                     .toString()
                     .isEmpty());

    // Today's copy joins the week's items in the Logbook.
    QProcess* owner =
        CopyWithXclip(x, QByteArrayLiteral("Shopping list: coffee, oat milk, batteries"));
    ASSERT_NE(owner, nullptr);
    WaitForItems(x, folder, int(std::size(kWeek)) + 1);
    // The navigation pane shows one group at a time: first the "Views".
    ASSERT_TRUE(PressAccessible(x, pid, QStringLiteral("Views")));
    const bool pressed =
        WaitUntil([&] { return PressAccessible(x, pid, QStringLiteral("Logbook")); }, 5000);
    if (!pressed)
        for (const QJsonValue& object : AccessibleView(x, pid))
            fprintf(stderr, "%s %s %d\n", qPrintable(object.toObject().value("role").toString()),
                    qPrintable(object.toObject().value("name").toString()),
                    object.toObject().value("showing").toBool());
    ASSERT_TRUE(pressed);
    bool shown = false;
    WaitUntil(
        [&] {
            for (const QJsonValue& object : AccessibleView(x, pid))
                shown = shown || (object.toObject().value(QStringLiteral("name")).toString() ==
                                      QStringLiteral("Day view") &&
                                  object.toObject().value(QStringLiteral("showing")).toBool());
            return shown;
        },
        8000);
    EXPECT_TRUE(shown);
    // It opens on today, with today's copy; the navigator has the keyboard,
    // and the left arrow goes back a day. A screen reader reads the events.
    QStringList events = AccessibleCells(AccessibleView(x, pid), QStringLiteral("Day view"));
    ASSERT_EQ(events.size(), 1) << events.join('|').toStdString();
    EXPECT_TRUE(events[0].endsWith(QStringLiteral(
                    "Shopping list: coffee, oat milk, batteries  (Keepora 2.4.0)")) ||
                events[0].contains(QStringLiteral("Shopping list")))
        << events[0].toStdString();
    x.run(QStringLiteral("xdotool"),
          {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Left")});
    WaitUntil(
        [&] {
            events = AccessibleCells(AccessibleView(x, pid), QStringLiteral("Day view"));
            return events.size() == 6;
        },
        8000);
    EXPECT_EQ(events.size(), 6) << events.join('|').toStdString();
    EXPECT_TRUE(events.contains(
        QStringLiteral("08:05  Call the bank about the standing order  (notes.txt - Mousepad)")))
        << events.join('|').toStdString();
    if (events.isEmpty())
        for (const QJsonValue& object : AccessibleView(x, pid))
            if (object.toObject().value("name").toString().contains("Day"))
                fprintf(stderr, "%s\n", QJsonDocument(object.toObject()).toJson().constData());
    EXPECT_TRUE(x.waitForStillWindow(window)) << "the window was still being drawn";
    const QString picture = qEnvironmentVariableIsEmpty("KEEPORA_SCREENSHOT")
                                ? QDir::current().filePath(QStringLiteral("logbook.png"))
                                : qEnvironmentVariable("KEEPORA_SCREENSHOT");
    x.screenshot(picture);
    EXPECT_FALSE(QImage(picture).isNull());
}

} // namespace
} // namespace keepora::test
