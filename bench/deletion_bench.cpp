// Deleting 10 000 selected items of 100 000 at once, through the grid's
// views, with the one save that follows, beside the floor of that save: the
// container rewritten whole once.
#include "actions/deletion.h"
#include "browse/views/item_browser.h"
#include "repository/container_file.h"
#include "repository/item_table.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace keepora;

namespace {

constexpr int kItems = 100000;
constexpr int kDeleted = 10000;

std::vector<ItemRow> Rows(int count)
{
    QRandomGenerator generator(42);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    std::vector<ItemRow> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ItemRow& row = rows[std::size_t(i)];
        row.ID = i + 1;
        QString text(200, Qt::Uninitialized);
        for (QChar& c : text)
            c = QChar(u'a' + generator.bounded(26));
        row.TheContent = text;
        row.Caption = text.left(60);
        row.ApplicationName = QStringLiteral("editor");
        row.LastUsed = start.addSecs(i - count);
        row.ItemSize = text.size() / 1024.0;
    }
    return rows;
}

// Every tenth item: a selection spread over the whole list.
QList<qint32> Selection()
{
    QList<qint32> ids;
    for (int i = 0; i < kDeleted; ++i)
        ids << i * (kItems / kDeleted) + 1;
    return ids;
}

// The deletion as the main window makes it: the rows go with the views
// attached, then the container is saved once (a journal record, or the
// rewrite when the journal has grown).
void BM_DeleteSelectionAndSave(benchmark::State& state)
{
    const std::vector<ItemRow> rows = Rows(kItems);
    QTemporaryDir working;
    const QList<qint32> ids = Selection();
    for (auto _ : state) {
        state.PauseTiming();
        ItemTable table;
        table.replaceAll(rows);
        CompactItemTable(table, working.path());
        ItemBrowser browser(table);
        browser.tableView();
        state.ResumeTiming();
        const DeletionResult result =
            DeleteItems(table, ids, working.path() + QStringLiteral("/"), false);
        if (!SaveItemTable(table, working.path())) state.SkipWithError("save failed");
        if (result.deleted != kDeleted) state.SkipWithError("not every row was deleted");
    }
}

// The floor: the remaining table written whole once.
void BM_RewriteContainerOnce(benchmark::State& state)
{
    std::vector<ItemRow> rows = Rows(kItems);
    rows.resize(kItems - kDeleted);
    ItemTable table;
    table.replaceAll(std::move(rows));
    QTemporaryDir working;
    for (auto _ : state) {
        if (!CompactItemTable(table, working.path())) state.SkipWithError("save failed");
    }
}

BENCHMARK(BM_DeleteSelectionAndSave)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteContainerOnce)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
