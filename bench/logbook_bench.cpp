// keepora_bench_logbook [ITEMS]: opening the Logbook and moving to another
// day on a history of ITEMS items (default 100 000) spread over a year, each
// step timed until the calendar has painted. Beside it, the same day found by
// walking every row, the cost the index by time avoids.
#include "reminders/calendar_view.h"
#include "reminders/scheduler_storage.h"
#include "repository/item_table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace keepora;

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QPixmap Icon(int type)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(type == 0 ? Qt::darkBlue : Qt::darkGreen);
    return pixmap;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QDate today = QDate::currentDate();

    ItemTable table;
    std::vector<ItemRow> rows(static_cast<std::size_t>(count));
    const QDateTime end = QDateTime(today, QTime(18, 0)).toUTC();
    const qint64 span = 365LL * 86400;
    for (int i = 0; i < count; ++i) {
        ItemRow& row = rows[std::size_t(i)];
        row.ID = i + 1;
        row.Caption = QStringLiteral("Item %1 copied from the editor").arg(i);
        row.TheContent = row.Caption;
        row.ContentType = i % 7 == 0 ? 8 : 0;
        row.LastUsed = end.addSecs(-span + span * i / count);
        row.CopiedFrom = QStringLiteral("Editor");
    }
    table.replaceAll(std::move(rows));

    std::printf("Logbook on %d items over 365 days (%d a day)\n", count, count / 365);
    std::vector<double> open, reopen, move, walk;
    for (int run = 0; run < 7; ++run) {
        // A fresh storage each run: the first open also builds the index.
        SchedulerStorage storage(table);
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<TfrmCalendar> calendar(
            TfrmCalendar::CreateCal(storage, Icon, today, nullptr));
        calendar->resize(1000, 700);
        calendar->show();
        calendar->grab(); // painted
        open.push_back(timer.nsecsElapsed() / 1e6);
        // Opened again: the storage lives as long as the main window, so
        // every later open finds the index built.
        calendar.reset();
        timer.restart();
        calendar.reset(TfrmCalendar::CreateCal(storage, Icon, today, nullptr));
        calendar->resize(1000, 700);
        calendar->show();
        calendar->grab();
        reopen.push_back(timer.nsecsElapsed() / 1e6);

        for (int step = 1; step <= 5; ++step) {
            timer.restart();
            calendar->showDay(today.addDays(-7 * step - run));
            calendar->grab();
            move.push_back(timer.nsecsElapsed() / 1e6);
        }

        // The same day's items by walking the table.
        timer.restart();
        const QDate day = today.addDays(-3 - run);
        int found = 0;
        for (const ItemRow& row : table.rows())
            found += row.LastUsed.toLocalTime().date() == day;
        walk.push_back(timer.nsecsElapsed() / 1e6);
        if (found == 0) std::printf("(no items on the walked day)\n");
    }
    const double openMs = Median(open);
    const double moveMs = Median(move);
    const double walkMs = Median(walk);
    std::printf("open the Logbook (index built, first paint): median %.2f ms\n", openMs);
    std::printf("open it again (index kept):                  median %.2f ms\n", Median(reopen));
    std::printf("move to another day (query, layout, paint):  median %.2f ms\n", moveMs);
    std::printf("walk of every row for one day (no paint):    median %.2f ms\n", walkMs);
    std::printf("moving to a day costs %.2f of one walk of the table\n", moveMs / walkMs);
    return openMs <= 100 && moveMs <= 100 ? 0 : 1;
}
