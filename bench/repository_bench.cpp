#include "common/atomic_file.h"
#include "common/scrambler.h"
#include "repository/container_file.h"
#include "repository/container_journal.h"
#include "repository/container_packet.h"
#include "repository/item_table.h"
#include "repository/journal_codec.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <array>
#include <benchmark/benchmark.h>
#include <cstring>
#include <limits>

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
        const QString content = Text(generator, big ? 100000 : 200);
        row.TheContent = content;
        row.Caption = content.left(60);
        row.CopiedFrom = QStringLiteral("Editor - notes.txt");
        row.ApplicationName = QStringLiteral("editor");
        row.LastUsed = start.addSecs(-i);
        row.TimesUsed = i % 7;
        row.ItemSize = content.size() / 1024.0;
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

void BM_UnscrambleBytes(benchmark::State& state)
{
    const QByteArray source = RandomBytes(kScrambleBytes);
    QByteArray target(kScrambleBytes, Qt::Uninitialized);
    const ScrambleKey key = DefaultScrambleKey();
    for (auto _ : state) {
        UnscrambleBytes(source.constData(), source.size(), target.data(), target.size(), key);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kScrambleBytes);
}
BENCHMARK(BM_UnscrambleBytes)->Unit(benchmark::kMillisecond);

// In place, as the container is unscrambled where it was read.
void BM_UnscrambleBytesInPlace(benchmark::State& state)
{
    const QByteArray source = RandomBytes(kScrambleBytes);
    QByteArray target = source;
    target.detach();
    const ScrambleKey key = DefaultScrambleKey();
    for (auto _ : state) {
        UnscrambleBytes(target.constData(), target.size(), target.data(), target.size(), key);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kScrambleBytes);
}
BENCHMARK(BM_UnscrambleBytesInPlace)->Unit(benchmark::kMillisecond);

// The scrambler as it was: one table of whole successor keys, one byte at a
// time. Kept here to measure the current one against it in the same run.
template <bool Scramble> void ScrambleWithKeyTable(const QByteArray& in, QByteArray& out)
{
    const ScrambleKey key = DefaultScrambleKey();
    std::array<quint16, 256> table{};
    for (unsigned sum = 0; sum < 256; ++sum)
        table[sum] = static_cast<quint16>(sum * key.multiplier + key.addend);
    const auto* source = reinterpret_cast<const quint8*>(in.constData());
    auto* target = reinterpret_cast<quint8*>(out.data());
    quint16 running = key.start;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const quint8 byte = source[i];
        const quint8 result = byte ^ static_cast<quint8>(running >> 8);
        target[i] = result;
        running = table[static_cast<quint8>((Scramble ? byte : result) + running)];
    }
}

template <bool Scramble> void BM_KeyTableScrambler(benchmark::State& state)
{
    const QByteArray source = RandomBytes(kScrambleBytes);
    QByteArray target(kScrambleBytes, Qt::Uninitialized);
    for (auto _ : state) {
        ScrambleWithKeyTable<Scramble>(source, target);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kScrambleBytes);
}
BENCHMARK(BM_KeyTableScrambler<true>)
    ->Name("BM_ScrambleBytes_previous")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyTableScrambler<false>)
    ->Name("BM_UnscrambleBytes_previous")
    ->Unit(benchmark::kMillisecond);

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

// Fills `table`, then per iteration marks its newest row used and writes
// it with `write`.
template <typename Write>
void TimeWritesAfterAMark(benchmark::State& state, ItemTable& table, Write write)
{
    Fill(table, int(state.range(0)), int(state.range(1)));
    QTemporaryDir folder;
    write(table, folder.path());
    table.setIndexName(QString());
    table.locate(table.rows().back().ID);
    for (auto _ : state) {
        ItemRow row = table.current();
        row.TimesUsed += 1;
        table.post(row);
        if (!write(table, folder.path())) state.SkipWithError("save failed");
    }
}

// A real save after a change, as the capture cycle makes it: the newest row
// is marked used, then SaveItemTable makes that durable (a journal record
// and one sync; now and then the journal is folded into the container,
// which this includes at its real rate).
void BM_SaveItemTable(benchmark::State& state)
{
    ItemTable table;
    TimeWritesAfterAMark(state, table, [](const ItemTable& t, const QString& folder) {
        return SaveItemTable(t, folder);
    });
}

// Folding the journal into the container after a change: the whole table
// rewritten atomically (what happens at start, at close and when the journal
// has grown), from the writer's kept bytes.
void BM_CompactItemTable(benchmark::State& state)
{
    ItemTable table;
    TimeWritesAfterAMark(state, table, [](const ItemTable& t, const QString& folder) {
        return CompactItemTable(t, folder);
    });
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

// A rewrite of the container from nothing at every iteration: two folders
// taken in turn make the container writer start afresh each time.
void BM_SaveItemTableFull(benchmark::State& state)
{
    ItemTable table;
    Fill(table, int(state.range(0)), int(state.range(1)));
    QTemporaryDir folder;
    const QString folders[] = {folder.filePath(QStringLiteral("a")),
                               folder.filePath(QStringLiteral("b"))};
    for (const QString& path : folders)
        QDir().mkpath(path);
    int turn = 0;
    for (auto _ : state) {
        if (!CompactItemTable(table, folders[turn++ & 1])) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * ContainerSize(table));
}

ItemRow CapturedRow(int n)
{
    ItemRow row;
    const QString content = QStringLiteral("captured text number %1, ").arg(n).repeated(8);
    row.TheContent = content;
    row.Caption = content.left(60);
    row.CopiedFrom = QStringLiteral("Editor - notes.txt");
    row.ApplicationName = QStringLiteral("editor");
    row.LastUsed = QDateTime::currentDateTimeUtc();
    row.ItemSize = content.size() / 1024.0;
    return row;
}

void MarkUsed(ItemTable& table)
{
    ItemRow row = table.current();
    row.TimesUsed += 1;
    row.LastUsed = QDateTime::currentDateTimeUtc();
    table.post(row);
}

// What a table costs once loaded: resident memory and memory maps of the
// process, and the most it was resident with since ResetPeak(), from /proc.
struct ProcessMemory
{
    double residentMb = 0;
    double peakMb = 0;
    int maps = 0;

    static ProcessMemory Now()
    {
        ProcessMemory now;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                const auto kb = [&] {
                    return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
                };
                if (line.startsWith("VmRSS:")) now.residentMb = kb();
                if (line.startsWith("VmHWM:")) now.peakMb = kb();
            }
        }
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (maps.open(QIODevice::ReadOnly)) now.maps = int(maps.readAll().count('\n'));
        return now;
    }
    // The peak starts again from what is resident now.
    static void ResetPeak()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    }
};

// A container of 20 000 rows and a journal of `records` records after it, as
// a crash leaves them: four in five are new captures, the fifth marks an
// earlier row used again.
void WriteJournalFolder(const QString& folder, int records)
{
    ItemTable table;
    Fill(table, 20000);
    CompactItemTable(table, folder);
    QFile container(ContainerPath(folder));
    container.open(QIODevice::ReadOnly);
    QByteArray journal = EncodeJournalBegin(JournalBase::Of(container.readAll()));
    QRandomGenerator generator(11);
    qint32 next = table.rows().back().ID;
    std::vector<ItemRow> captured;
    for (int n = 0; n < records; ++n) {
        if (n % 5 != 4 || captured.empty()) {
            ItemRow row = CapturedRow(n);
            row.ID = ++next;
            captured.push_back(row);
            journal += EncodeJournalPut(row);
        } else {
            ItemRow& row = captured[std::size_t(generator.bounded(int(captured.size())))];
            row.TimesUsed += 1;
            journal += EncodeJournalPut(row);
        }
    }
    QFile file(JournalPath(folder));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(journal);
}

// {journal records} Loading a folder whose journal holds that many records
// after a container of 20 000 rows (0: the same rows from a container
// alone, as the folder holds them once the journal is folded in), with the
// memory the loaded table holds, the most the load took on the way (both
// above what was resident before it) and the memory maps it adds.
void BM_LoadWithJournal(benchmark::State& state)
{
    const int records = int(state.range(0));
    const bool fromJournal = state.range(1) != 0;
    QTemporaryDir folder;
    WriteJournalFolder(folder.path(), records);
    if (!fromJournal) {
        ItemTable table;
        LoadItemTable(table, folder.path());
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
        CompactItemTable(table, folder.path());
    }
    state.counters["journal_MB"] = QFileInfo(JournalPath(folder.path())).size() / (1024.0 * 1024.0);
    double resident = 0;
    double peak = 0;
    double maps = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ProcessMemory::ResetPeak();
        const ProcessMemory before = ProcessMemory::Now();
        state.ResumeTiming();
        ItemTable table;
        if (LoadItemTable(table, folder.path()).status != LoadStatus::Loaded)
            state.SkipWithError("load failed");
        state.PauseTiming();
        const ProcessMemory after = ProcessMemory::Now();
        resident += after.residentMb - before.residentMb;
        peak += after.peakMb - before.residentMb;
        maps += after.maps - before.maps;
        rows = table.rows().size();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    state.counters["held_MB"] = resident / double(state.iterations());
    state.counters["peak_MB"] = peak / double(state.iterations());
    state.counters["maps"] = maps / double(state.iterations());
}
BENCHMARK(BM_LoadWithJournal)
    ->ArgNames({"records", "journal"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({70000, 0})
    ->Args({70000, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// What a capture costs on disk: {append, mark used, both} then one save
// (journal records and a sync; the journal's folding in at its real rate).
enum class Change
{
    Append,
    MarkUsed,
    Capture,
};

template <Change change> void BM_SaveAfter(benchmark::State& state)
{
    ItemTable table;
    Fill(table, int(state.range(0)), int(state.range(1)));
    QTemporaryDir folder;
    SaveItemTable(table, folder.path());
    // A capture marks the row it has just added: the newest one.
    table.setIndexName(QString());
    table.locate(table.rows().back().ID);
    int n = 0;
    for (auto _ : state) {
        if (change != Change::MarkUsed) table.append(CapturedRow(++n));
        if (change != Change::Append) MarkUsed(table);
        if (!SaveItemTable(table, folder.path())) state.SkipWithError("save failed");
    }
}

// The floor for any save: the same number of bytes copied in memory, and
// written to disk atomically.
void BM_MemcpyOfContainer(benchmark::State& state)
{
    ItemTable table;
    Fill(table, int(state.range(0)), int(state.range(1)));
    const QByteArray source = RandomBytes(ContainerSize(table));
    QByteArray target(source.size(), Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(target.data(), source.constData(), std::size_t(source.size()));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * source.size());
}

void BM_WriteFileAtomicallyOfContainer(benchmark::State& state)
{
    ItemTable table;
    Fill(table, int(state.range(0)), int(state.range(1)));
    const QByteArray bytes = RandomBytes(ContainerSize(table));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("container"));
    for (auto _ : state) {
        if (!WriteFileAtomically(path, bytes)) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// {items, every n-th item is 100 000 characters (0: none)}
// Captures saved one by one until the journal outgrows the container and it
// is rewritten, then on until that rewrite is in place: the slowest single
// save, with the rewrite on the saving thread (0) or beside the saves (1).
void BM_SlowestSaveAcrossARewrite(benchmark::State& state)
{
    const bool beside = state.range(1) != 0;
    SetRewriteLimits({4 * 1024 * 1024, beside ? 0 : std::numeric_limits<qint64>::max()});
    for (auto _ : state) {
        state.PauseTiming();
        ItemTable table;
        Fill(table, int(state.range(0)));
        QTemporaryDir folder;
        if (!CompactItemTable(table, folder.path())) state.SkipWithError("save failed");
        const QString container = ContainerPath(folder.path());
        const auto inode = [&] {
            return QFileInfo(container).fileTime(QFileDevice::FileModificationTime);
        };
        const QDateTime before = inode();
        ContainerJournal& journal = ContainerJournal::For(table);
        double slowest = 0;
        int saves = 0;
        for (int n = 0; (inode() == before || journal.rewritingBeside()) && n < 200000; ++n) {
            table.append(CapturedRow(n));
            QElapsedTimer timer;
            timer.start();
            if (!SaveItemTable(table, folder.path())) state.SkipWithError("save failed");
            slowest = std::max(slowest, timer.nsecsElapsed() / 1e6);
            ++saves;
        }
        state.counters["slowest_ms"] = slowest;
        state.counters["saves"] = saves;
        state.ResumeTiming();
    }
    SetRewriteLimits({});
}
BENCHMARK(BM_SlowestSaveAcrossARewrite)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({30000, 0})
    ->Args({30000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({1000, 0})->Args({10000, 0})->Args({100000, 0})->Args({100000, 100});
    b->Unit(benchmark::kMillisecond)->MinTime(1.0);
}
BENCHMARK(BM_Serialize)->Apply(Sizes);
BENCHMARK(BM_Parse)->Apply(Sizes);
BENCHMARK(BM_SerializeAndParse)->Apply(Sizes);
BENCHMARK(BM_SaveItemTable)->Apply(Sizes);
BENCHMARK(BM_CompactItemTable)->Apply(Sizes);
BENCHMARK(BM_LoadItemTable)->Apply(Sizes);

void CaptureSizes(benchmark::internal::Benchmark* b)
{
    b->Args({1000, 0})->Args({10000, 0})->Args({100000, 0});
    b->Unit(benchmark::kMillisecond)->MinTime(1.0);
}
BENCHMARK(BM_MemcpyOfContainer)->Apply(CaptureSizes);
BENCHMARK(BM_WriteFileAtomicallyOfContainer)->Apply(CaptureSizes);
BENCHMARK(BM_SaveItemTableFull)->Apply(CaptureSizes);
BENCHMARK(BM_SaveAfter<Change::Append>)->Name("BM_SaveAfterAppend")->Apply(CaptureSizes);
BENCHMARK(BM_SaveAfter<Change::MarkUsed>)->Name("BM_SaveAfterMarkUsed")->Apply(CaptureSizes);
BENCHMARK(BM_SaveAfter<Change::Capture>)->Name("BM_SaveAfterCapture")->Apply(CaptureSizes);

} // namespace
