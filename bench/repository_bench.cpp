#include "common/scrambler.h"
#include "repository/container_file.h"
#include "repository/container_packet.h"
#include "repository/item_table.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

using namespace keepora;

namespace {

constexpr qsizetype kScrambleBytes = 40 << 20;

QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QString Text(QRandomGenerator& generator, qsizetype length)
{
    QString text(length, Qt::Uninitialized);
    for (QChar& c : text)
        c = QChar(u'a' + generator.bounded(26));
    return text;
}

// `count` items of about 200 characters; every `bigEvery`-th one (0: none)
// holds 100 000 characters instead.
void Fill(ItemTable& table, int count, int bigEvery = 0)
{
    QRandomGenerator generator(42);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    std::vector<ItemRow> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ItemRow& row = rows[std::size_t(i)];
        row.ID = i + 1;
        const bool big = bigEvery > 0 && i % bigEvery == 0;
        row.TheContent = Text(generator, big ? 100000 : 200);
        row.Caption = row.TheContent.left(60);
        row.CopiedFrom = QStringLiteral("Editor - notes.txt");
        row.ApplicationName = QStringLiteral("editor");
        row.LastUsed = start.addSecs(-i);
        row.TimesUsed = i % 7;
        row.ItemSize = row.TheContent.size() / 1024.0;
    }
    table.replaceAll(std::move(rows));
}

qint64 ContainerSize(const ItemTable& table)
{
    return SerializeTable(table).size();
}

void BM_Memcpy(benchmark::State& state)
{
    const QByteArray source = RandomBytes(kScrambleBytes);
    QByteArray target(kScrambleBytes, Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(target.data(), source.constData(), std::size_t(kScrambleBytes));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kScrambleBytes);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// Writing the same bytes into memory the process has not touched yet: the
// floor for anything that allocates a buffer of this size.
void BM_FreshMemory(benchmark::State& state)
{
    for (auto _ : state) {
        QByteArray target(kScrambleBytes, Qt::Uninitialized);
        std::memset(target.data(), 1, std::size_t(kScrambleBytes));
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(state.iterations() * kScrambleBytes);
}
BENCHMARK(BM_FreshMemory)->Unit(benchmark::kMillisecond);

void BM_ScrambleBytes(benchmark::State& state)
{
    const QByteArray source = RandomBytes(kScrambleBytes);
    QByteArray target(kScrambleBytes, Qt::Uninitialized);
    const ScrambleKey key = DefaultScrambleKey();
    for (auto _ : state) {
        ScrambleBytes(source.constData(), source.size(), target.data(), target.size(), key);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kScrambleBytes);
}
BENCHMARK(BM_ScrambleBytes)->Unit(benchmark::kMillisecond);

// Into a buffer kept between saves, as SaveItemTable does.
void BM_Serialize(benchmark::State& state)
{
    ItemTable table;
    Fill(table, int(state.range(0)), int(state.range(1)));
    QByteArray packet;
    SerializeTableInto(table, packet);
    for (auto _ : state) {
        SerializeTableInto(table, packet);
        benchmark::DoNotOptimize(packet.data());
    }
    state.SetBytesProcessed(state.iterations() * packet.size());
}

void BM_Parse(benchmark::State& state)
{
    ItemTable table;
    Fill(table, int(state.range(0)), int(state.range(1)));
    const QByteArray packet = SerializeTable(table);
    for (auto _ : state) {
        auto parsed = ParsePacket(packet);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(state.iterations() * packet.size());
}

void BM_SerializeAndParse(benchmark::State& state)
{
    ItemTable table;
    Fill(table, int(state.range(0)), int(state.range(1)));
    QByteArray packet;
    SerializeTableInto(table, packet);
    for (auto _ : state) {
        SerializeTableInto(table, packet);
        auto parsed = ParsePacket(packet);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(state.iterations() * packet.size());
}

void BM_SaveItemTable(benchmark::State& state)
{
    ItemTable table;
    Fill(table, int(state.range(0)), int(state.range(1)));
    QTemporaryDir folder;
    SaveItemTable(table, folder.path());
    for (auto _ : state) {
        if (!SaveItemTable(table, folder.path())) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * ContainerSize(table));
}

void BM_LoadItemTable(benchmark::State& state)
{
    ItemTable source;
    Fill(source, int(state.range(0)), int(state.range(1)));
    QTemporaryDir folder;
    SaveItemTable(source, folder.path());
    ItemTable table;
    for (auto _ : state) {
        if (LoadItemTable(table, folder.path()).status != LoadStatus::Loaded)
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(state.iterations() * ContainerSize(source));
}

// {items, every n-th item is 100 000 characters (0: none)}
void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({1000, 0})->Args({10000, 0})->Args({100000, 0})->Args({100000, 100});
    b->Unit(benchmark::kMillisecond)->MinTime(1.0);
}
BENCHMARK(BM_Serialize)->Apply(Sizes);
BENCHMARK(BM_Parse)->Apply(Sizes);
BENCHMARK(BM_SerializeAndParse)->Apply(Sizes);
BENCHMARK(BM_SaveItemTable)->Apply(Sizes);
BENCHMARK(BM_LoadItemTable)->Apply(Sizes);

} // namespace
