// What browsing costs on a large history: a search through the views'
// filter beside a plain scan of the same strings, the views' share of a
// reload, and the views' share of one new capture.
#include "browse/model/item_model.h"
#include "browse/model/item_search.h"
#include "browse/preview/preview_pane.h"
#include "browse/views/card_view.h"
#include "browse/views/item_browser.h"
#include "browse/views/table_view.h"
#include "repository/item_table.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>

using namespace keepora;

namespace {

std::vector<ItemRow> Rows(int count)
{
    static const QStringList words = {
        QStringLiteral("report"), QStringLiteral("meeting"), QStringLiteral("invoice"),
        QStringLiteral("draft"),  QStringLiteral("server"),  QStringLiteral("notes"),
        QStringLiteral("budget"), QStringLiteral("release"), QStringLiteral("client")};
    QRandomGenerator generator(11);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    std::vector<CompactText> windows;
    for (int w = 0; w < 50; ++w)
        windows.emplace_back(QStringLiteral("Editor - notes %1.txt").arg(w));
    const CompactText editor(QStringLiteral("editor"));
    std::vector<ItemRow> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ItemRow& row = rows[std::size_t(i)];
        row.ID = i + 1;
        QString text;
        while (text.size() < 200)
            text += words[generator.bounded(words.size())] + QLatin1Char(' ') +
                    QString::number(generator.bounded(100000)) + QLatin1Char(' ');
        // Shared as a loaded or captured table shares them: the caption in
        // its text's block, a repeated window title and program name in one.
        row.TheContent = text;
        row.Caption = row.TheContent.prefix(CompactText(text.left(80)).byteCount());
        row.CopiedFrom = windows[std::size_t(i % 50)];
        row.ApplicationName = editor;
        row.LastUsed = start.addSecs(i - count);
        row.ItemSize = text.size() / 1024.0;
    }
    return rows;
}

// The grid panel as the main window has it (not shown): the model, the
// search and both views with their proxies.
struct Views
{
    explicit Views(ItemTable& table)
        : browser(table), search(browser.search()), cards(*browser.cardView()->model())
    {
        cards.rowCount();
        browser.tableView()->model()->rowCount();
    }
    ItemBrowser browser;
    ItemSearchFilter& search;
    QAbstractItemModel& cards;
};

// The floor: the same four fields of every row tested with the same pattern.
void BM_PlainScan(benchmark::State& state)
{
    ItemTable table;
    table.replaceAll(Rows(int(state.range(0))));
    const LikePattern pattern(QStringLiteral("%invoice 4242%"));
    for (auto _ : state) {
        int found = 0;
        for (const ItemRow& row : table.rows())
            found += pattern.matches(row.Caption) || pattern.matches(row.ApplicationName) ||
                     pattern.matches(row.CopiedFrom) || pattern.matches(row.Notes);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PlainScan)->Arg(100000)->Unit(benchmark::kMillisecond);

// A search typed into the box: the filter and both views' proxies follow.
// Each iteration searches for a different rare text, then clears.
void BM_SearchAndClear(benchmark::State& state)
{
    ItemTable table;
    table.replaceAll(Rows(int(state.range(0))));
    Views views(table);
    int n = 0;
    for (auto _ : state) {
        views.search.setSearchText(QStringLiteral("invoice %1").arg(4200 + (n++ % 50)));
        benchmark::DoNotOptimize(views.cards.rowCount());
        views.search.clearSearch();
        benchmark::DoNotOptimize(views.cards.rowCount());
    }
}
BENCHMARK(BM_SearchAndClear)->Arg(100000)->Unit(benchmark::kMillisecond);

// Only the search (without clearing), for the figure a user waits for.
void BM_Search(benchmark::State& state)
{
    ItemTable table;
    table.replaceAll(Rows(int(state.range(0))));
    Views views(table);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        views.search.clearSearch();
        views.cards.rowCount();
        state.ResumeTiming();
        views.search.setSearchText(QStringLiteral("invoice %1").arg(4200 + (n++ % 50)));
        benchmark::DoNotOptimize(views.cards.rowCount());
    }
}
BENCHMARK(BM_Search)->Arg(100000)->Unit(benchmark::kMillisecond);

// The views' share of loading the table.
void BM_ReloadWithViews(benchmark::State& state)
{
    ItemTable table;
    const std::vector<ItemRow> rows = Rows(int(state.range(0)));
    Views views(table);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ItemRow> copy = rows;
        state.ResumeTiming();
        table.replaceAll(std::move(copy));
        benchmark::DoNotOptimize(views.cards.rowCount());
    }
}
BENCHMARK(BM_ReloadWithViews)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReloadWithoutViews(benchmark::State& state)
{
    ItemTable table;
    const std::vector<ItemRow> rows = Rows(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ItemRow> copy = rows;
        state.ResumeTiming();
        table.replaceAll(std::move(copy));
        benchmark::DoNotOptimize(table.totalCount());
    }
}
BENCHMARK(BM_ReloadWithoutViews)->Arg(100000)->Unit(benchmark::kMillisecond);

// The views' share of one capture: a row appended at the end.
void BM_AppendWithViews(benchmark::State& state)
{
    ItemTable table;
    table.replaceAll(Rows(int(state.range(0))));
    Views views(table);
    ItemRow row = table.rows().back();
    for (auto _ : state) {
        row.LastUsed = row.LastUsed.addSecs(1);
        table.append(row);
        benchmark::DoNotOptimize(views.cards.rowCount());
    }
}
BENCHMARK(BM_AppendWithViews)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Scrolling the table view from top to bottom, a page at a time: the
// repaint of each page, as median, 99th percentile and slowest frame.
void BM_ScrollTableView(benchmark::State& state)
{
    ItemTable table;
    table.replaceAll(Rows(int(state.range(0))));
    ItemBrowser browser(table);
    browser.setActiveView(ItemBrowser::View::Table);
    browser.model().setIconSource([](int) {
        QPixmap icon(24, 24);
        icon.fill(Qt::darkBlue);
        return icon;
    });
    browser.resize(1000, 700);
    browser.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = browser.tableView()->verticalScrollBar();
    std::vector<double> frames;
    for (auto _ : state) {
        for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(value);
            browser.tableView()->viewport()->repaint();
            frames.push_back(frame.nsecsElapsed() / 1e6);
        }
    }
    std::sort(frames.begin(), frames.end());
    state.counters["frames"] = double(frames.size());
    state.counters["median_frame_ms"] = frames[frames.size() / 2];
    state.counters["p99_frame_ms"] = frames[frames.size() * 99 / 100];
    state.counters["max_frame_ms"] = frames.back();
}
BENCHMARK(BM_ScrollTableView)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The preview of a 20 MB text item: the time until its first screen is
// ready to paint.
void BM_Preview20MBText(benchmark::State& state)
{
    QTemporaryDir dir;
    PreviewContext context;
    context.folders.setWorkingFolder(dir.path() + QStringLiteral("/work/"));
    QDir().mkpath(context.folders.tempFolder);
    PreviewPane pane;
    pane.resize(600, 800);
    pane.show();
    ItemRow row;
    const std::vector<ItemRow> words = Rows(1);
    QString text;
    text.reserve(20 << 20);
    int line = 0;
    while (text.size() < (20 << 20))
        text += QStringLiteral("line %1: ").arg(line++) +
                words.front().TheContent.toString().left(100) + QStringLiteral("\r\n");
    row.TheContent = text;
    row.Caption = text.left(40);
    for (auto _ : state) {
        pane.showItem(row, context);
        pane.repaint(); // the first screen, painted
        benchmark::DoNotOptimize(pane.shown());
        state.PauseTiming();
        // The rest arrives between events; let it, outside the timing.
        for (int i = 0; i < 200; ++i)
            QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Preview20MBText)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Off screen unless told otherwise: QT_QPA_PLATFORM=xcb with a DISPLAY
    // times the frames as an X server receives them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
