#include "common/data_files.h"
#include "common/scrambler.h"
#include "repository/container_file.h"
#include "repository/container_journal.h"
#include "repository/container_packet.h"
#include "repository/item_table.h"
#include "repository/journal_codec.h"
#include "tests/poll.h"
#include "tests/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using keepora::test::PollUntil;
using keepora::test::ReadFileBytes;
using keepora::test::WriteFileBytes;

using namespace keepora;

namespace {

ItemRow Row(const QString& text, qint32 id = 0)
{
    ItemRow row;
    row.ID = id;
    row.TheContent = text;
    row.Caption = text.left(30);
    row.ApplicationName = QStringLiteral("editor");
    row.LastUsed = QDateTime::fromMSecsSinceEpoch(1700000000000LL + id, Qt::UTC);
    return row;
}

ItemRow RandomRow(QRandomGenerator& generator)
{
    const int length =
        generator.bounded(12) == 0 ? 5000 + generator.bounded(20000) : generator.bounded(300);
    ItemRow row =
        Row(QString(length, QChar(u'a' + generator.bounded(26))) + QStringLiteral("ü🙂"));
    row.TimesUsed = generator.bounded(5);
    return row;
}

void GoTo(ItemTable& table, QRandomGenerator& generator)
{
    table.first();
    for (int steps = generator.bounded(table.recordCount()); steps > 0; --steps)
        table.next();
}

QByteArray FullContainer(const ItemTable& table)
{
    QByteArray bytes = SerializeTable(table);
    ScrambleBytes(bytes.constData(), bytes.size(), bytes.data(), bytes.size(),
                  DefaultScrambleKey());
    return bytes;
}

// The container and journal of `from`, as a crash would leave them, in a
// folder of their own, so loading it cannot disturb the table that saves.
QString CopyOfFolder(const QString& from, const QTemporaryDir& into)
{
    const QString to = into.filePath(QStringLiteral("copy"));
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const QString& file : {ContainerPath(from), JournalPath(from)}) {
        if (QFileInfo::exists(file))
            QFile::copy(file, QDir(to).filePath(QFileInfo(file).fileName()));
    }
    return to;
}

std::vector<ItemRow> Loaded(const QString& folder, LoadResult* result = nullptr,
                            LoadFor purpose = LoadFor::Reading)
{
    ItemTable table;
    const LoadResult loaded = LoadItemTable(table, folder, purpose);
    if (result) *result = loaded;
    return table.rows();
}

// Offsets at which each record of a journal starts, then its end.
std::vector<qsizetype> RecordStarts(const QByteArray& journal)
{
    std::vector<qsizetype> starts;
    qsizetype at = 0;
    while (at + 12 <= journal.size()) {
        starts.push_back(at);
        at += 12 + qFromLittleEndian<quint32>(journal.constData() + at);
    }
    starts.push_back(at);
    return starts;
}

} // namespace

// The codec alone: each kind of record comes back, and each way a journal
// can end is told apart.
TEST(JournalCodec, RecordsAndDamage)
{
    const JournalBase base{1234, QByteArray("0123456789abcdef")};
    ItemRow put = Row(QStringLiteral("first line\nsecond ü 東 🙂"), 7);
    put.Notes = QStringLiteral("note");
    put.Protected = true;
    put.ReminderDate = QDateTime::fromMSecsSinceEpoch(1800000000000LL, Qt::UTC);
    const QByteArray whole = EncodeJournalBegin(base) + EncodeJournalPut(put) +
                             EncodeJournalRemove(3) +
                             EncodeJournalPut(Row(QStringLiteral("last"), 9));
    const std::vector<qsizetype> starts = RecordStarts(whole);
    ASSERT_EQ(starts.size(), 5u);

    {
        const JournalScan scan = ScanJournal(whole);
        EXPECT_EQ(scan.end, JournalEnd::Clean);
        ASSERT_TRUE(scan.base);
        EXPECT_EQ(*scan.base, base);
        ASSERT_EQ(scan.records.size(), 3u);
        EXPECT_EQ(scan.records[0].op, JournalOp::Put);
        EXPECT_EQ(scan.records[0].row, put);
        EXPECT_EQ(scan.records[1].op, JournalOp::Remove);
        EXPECT_EQ(scan.records[1].id, 3);
        EXPECT_EQ(scan.records[2].row.TheContent, QStringLiteral("last"));
        EXPECT_EQ(scan.validBytes, whole.size());
        // Scrambled: no text of the row is readable in the file.
        EXPECT_FALSE(whole.contains("second"));
    }

    // Every cut inside the last record, and garbage or zeros where a crash
    // left the file longer than its last write: a torn tail.
    for (qsizetype cut = starts[3] + 1; cut < whole.size(); ++cut) {
        const JournalScan scan = ScanJournal(whole.left(cut));
        ASSERT_EQ(scan.end, JournalEnd::Torn) << cut;
        ASSERT_EQ(scan.records.size(), 2u) << cut;
        ASSERT_EQ(scan.validBytes, starts[3]) << cut;
    }
    struct Case
    {
        const char* what;
        QByteArray bytes;
        JournalEnd end;
        std::vector<qint32> ids; // of the records read
        qsizetype validBytes;
    };
    auto flipped = [&](qsizetype at) {
        QByteArray bytes = whole;
        bytes[at] = char(bytes[at] ^ 0x20);
        return bytes;
    };
    QByteArray garbage(64, Qt::Uninitialized);
    QRandomGenerator random(64);
    for (char& c : garbage)
        c = char(random.bounded(256));
    // A whole frame that fails its checksum is damage even at the end: a
    // crash leaves a record short, or zeros, never a frame of wrong bytes.
    const std::vector<Case> cases = {
        {"zeros after the end",
         whole + QByteArray(300, '\0'),
         JournalEnd::Torn,
         {7, 3, 9},
         whole.size()},
        {"last record's payload bad",
         flipped(whole.size() - 3),
         JournalEnd::Damaged,
         {7, 3},
         starts[3]},
        {"last record's payload bad, zeros after it",
         flipped(whole.size() - 3) + QByteArray(50, '\0'),
         JournalEnd::Damaged,
         {7, 3},
         starts[3]},
        {"a middle record's payload bad",
         flipped(starts[1] + 20),
         JournalEnd::Damaged,
         {3, 9},
         starts[1]},
        {"a middle record's length bad",
         flipped(starts[2]),
         JournalEnd::Damaged,
         {7, 9},
         starts[2]},
        {"a middle record's checksum bad",
         flipped(starts[2] + 9),
         JournalEnd::Damaged,
         {7, 9},
         starts[2]},
        {"garbage between two records",
         QByteArray(whole).insert(starts[2], garbage),
         JournalEnd::Damaged,
         {7, 3, 9},
         starts[2]},
        {"garbage, then a torn record",
         QByteArray(whole).insert(starts[2], garbage).chopped(5),
         JournalEnd::Damaged,
         {7, 3},
         starts[2]},
        {"the beginning bad", flipped(5), JournalEnd::Damaged, {}, 0},
        {"no beginning", whole.mid(starts[1]), JournalEnd::Damaged, {}, 0},
        {"two beginnings",
         whole + EncodeJournalBegin(base),
         JournalEnd::Damaged,
         {7, 3, 9},
         whole.size()},
        {"empty", QByteArray(), JournalEnd::Clean, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JournalScan scan = ScanJournal(c.bytes);
        EXPECT_EQ(scan.end, c.end);
        std::vector<qint32> ids;
        for (const JournalRecord& record : scan.records)
            ids.push_back(record.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(scan.validBytes, c.validBytes);
    }
}

// Random edits, each saved: after every save the folder, copied as a crash
// would leave it, loads as exactly the table; a save of one change writes a
// few hundred bytes however large the table; a rewrite leaves the journal
// empty and the container as a full save writes it.
TEST(ContainerJournal, EverySaveLoadsAsTheTable)
{
    QTemporaryDir dir;
    QTemporaryDir scratch;
    for (quint32 seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        QRandomGenerator generator(seed);
        ItemTable table;
        for (int i = 0; i < 200; ++i)
            table.append(RandomRow(generator));
        ASSERT_TRUE(SaveItemTable(table, dir.path()));
        for (int step = 0; step < 150; ++step) {
            const qint64 journalBefore = QFileInfo(JournalPath(dir.path())).size();
            bool single = false;
            qsizetype rowBytes = 0; // the text of the one row changed
            switch (generator.bounded(10)) {
            case 0:
            case 1:
            case 2: {
                ItemRow row = Row(QStringLiteral("capture %1").arg(step));
                table.append(row);
                single = true;
                break;
            }
            case 3:
            case 4: {
                if (table.recordCount() == 0) break;
                if (generator.bounded(2)) GoTo(table, generator);
                ItemRow row = table.current();
                row.TimesUsed += 1;
                table.post(row);
                single = true;
                rowBytes = row.TheContent.toUtf8().size() + row.Caption.toUtf8().size();
                break;
            }
            case 5:
                if (table.recordCount() == 0) break;
                GoTo(table, generator);
                table.deleteCurrent();
                single = true;
                break;
            case 6: { // a batch inside suspended updates, saved once
                table.beginUpdate();
                for (int n = generator.bounded(5); n >= 0 && table.recordCount() > 0; --n) {
                    GoTo(table, generator);
                    table.deleteCurrent();
                }
                table.append(RandomRow(generator));
                table.endUpdate();
                break;
            }
            case 7:
                if (generator.bounded(10) == 0) {
                    std::vector<ItemRow> rows = table.rows();
                    if (!rows.empty()) rows.pop_back();
                    table.replaceAll(std::move(rows));
                }
                break;
            case 8:
                ASSERT_TRUE(CompactItemTable(table, dir.path()));
                EXPECT_EQ(ReadFileBytes(ContainerPath(dir.path())), FullContainer(table));
                EXPECT_EQ(ScanJournal(ReadFileBytes(JournalPath(dir.path()))).records.size(), 0u);
                break;
            default:
                break;
            }
            ASSERT_TRUE(SaveItemTable(table, dir.path())) << step;
            if (single) {
                const qint64 grew = QFileInfo(JournalPath(dir.path())).size() - journalBefore;
                // That one row and a few hundred bytes around it; the other
                // rows (up to 25 KB each) are never written again.
                EXPECT_GT(grew, 0) << step;
                EXPECT_LT(grew, 1000 + rowBytes) << step;
            }
            const QString copy = CopyOfFolder(dir.path(), scratch);
            ASSERT_EQ(Loaded(copy), table.rows()) << step;
            // A reader that streams the rows sees the same, in the same order.
            std::vector<ItemRow> streamed;
            ASSERT_EQ(ForEachItemRow(copy, [&](const ItemRow& row) { streamed.push_back(row); }),
                      ReadStatus::Read);
            ASSERT_EQ(streamed, table.rows()) << step;
        }
    }
}

// Loading for good folds the journal into the container; the next changes go
// to a fresh journal and survive a reload.
TEST(ContainerJournal, StartFoldsTheJournalIn)
{
    QTemporaryDir dir;
    ItemTable table;
    for (int i = 0; i < 20; ++i)
        table.append(Row(QStringLiteral("item %1").arg(i)));
    ASSERT_TRUE(SaveItemTable(table, dir.path()));
    const QByteArray containerBefore = ReadFileBytes(ContainerPath(dir.path()));
    table.append(Row(QStringLiteral("after the rewrite")));
    ASSERT_TRUE(SaveItemTable(table, dir.path()));
    EXPECT_EQ(ReadFileBytes(ContainerPath(dir.path())), containerBefore);

    ItemTable owner;
    ASSERT_EQ(LoadItemTable(owner, dir.path(), LoadFor::Owning).status, LoadStatus::Loaded);
    EXPECT_EQ(owner.rows(), table.rows());
    EXPECT_EQ(ReadFileBytes(ContainerPath(dir.path())), FullContainer(table));
    EXPECT_EQ(ScanJournal(ReadFileBytes(JournalPath(dir.path()))).records.size(), 0u);

    const qint64 containerSize = QFileInfo(ContainerPath(dir.path())).size();
    owner.append(Row(QStringLiteral("next run")));
    ASSERT_TRUE(SaveItemTable(owner, dir.path()));
    EXPECT_EQ(QFileInfo(ContainerPath(dir.path())).size(), containerSize);
    EXPECT_EQ(Loaded(dir.path()), owner.rows());
    // At close only a journal with changes costs a rewrite.
    ASSERT_TRUE(CompactItemTable(owner, dir.path(), true));
    EXPECT_EQ(ReadFileBytes(ContainerPath(dir.path())), FullContainer(owner));
}

// What a crash can leave: a torn last record, a journal of an older container
// (the crash came between the container's rewrite and the journal's new
// beginning), and damage with records after it.
TEST(ContainerJournal, CrashRemains)
{
    QTemporaryDir dir;
    QTemporaryDir scratch;
    ItemTable table;
    for (int i = 0; i < 10; ++i)
        table.append(Row(QStringLiteral("item %1").arg(i)));
    ASSERT_TRUE(SaveItemTable(table, dir.path()));
    std::vector<std::vector<ItemRow>> after; // the table after each save
    for (int i = 0; i < 4; ++i) {
        table.append(Row(QStringLiteral("captured %1").arg(i)));
        ASSERT_TRUE(SaveItemTable(table, dir.path()));
        after.push_back(table.rows());
    }
    const QByteArray journal = ReadFileBytes(JournalPath(dir.path()));
    const std::vector<qsizetype> starts = RecordStarts(journal);
    ASSERT_EQ(starts.size(), 6u); // Begin, four puts, the end

    {
        SCOPED_TRACE("torn tail");
        const QString copy = CopyOfFolder(dir.path(), scratch);
        WriteFileBytes(JournalPath(copy), journal.left(starts[4] + 7));
        LoadResult result;
        EXPECT_EQ(Loaded(copy, &result, LoadFor::Owning), after[2]);
        EXPECT_TRUE(result.journalKeptAside.isEmpty());
        // Folded in at once: the next start sees the same without a journal.
        EXPECT_EQ(ScanJournal(ReadFileBytes(JournalPath(copy))).records.size(), 0u);
        EXPECT_EQ(Loaded(copy), after[2]);
    }
    {
        SCOPED_TRACE("journal of the container before the last rewrite");
        const QString copy = CopyOfFolder(dir.path(), scratch);
        ItemTable later;
        ASSERT_EQ(LoadItemTable(later, copy, LoadFor::Owning).status, LoadStatus::Loaded);
        ItemRow removed = later.rows().back();
        later.locate(removed.ID);
        later.deleteCurrent();
        ASSERT_TRUE(CompactItemTable(later, copy));
        WriteFileBytes(JournalPath(copy), journal); // as if the new one never began
        // Replaying the old journal would bring the deleted row back.
        EXPECT_EQ(Loaded(copy), later.rows());
    }
    {
        SCOPED_TRACE("damage in the middle");
        const QString copy = CopyOfFolder(dir.path(), scratch);
        QByteArray damaged = journal;
        damaged[starts[2] + 14] = char(damaged[starts[2] + 14] ^ 0x01);
        WriteFileBytes(JournalPath(copy), damaged);
        // Only the damaged record's row is missing: those after it are read.
        std::vector<ItemRow> expected = after[3];
        expected.erase(expected.begin() + qsizetype(after[1].size()) - 1);
        LoadResult result;
        EXPECT_EQ(Loaded(copy, &result, LoadFor::Owning), expected);
        ASSERT_FALSE(result.journalKeptAside.isEmpty());
        EXPECT_TRUE(QFileInfo(result.journalKeptAside)
                        .fileName()
                        .startsWith(QStringLiteral("ClipboardContainer.stm.journal.damaged-")));
        // The records from the damaged one on, as they were.
        EXPECT_EQ(ReadFileBytes(result.journalKeptAside), damaged.mid(starts[2]));
        // The folder is whole again, and a second start keeps nothing aside.
        LoadResult again;
        EXPECT_EQ(Loaded(copy, &again, LoadFor::Owning), expected);
        EXPECT_TRUE(again.journalKeptAside.isEmpty());
    }
}

// A link or a FIFO where the container's files belong: set aside at once
// (a FIFO would hold the start for ever), what a link leads to never read or
// written, and the history goes on in files of its own.
TEST(ContainerJournal, NoFileWhereAFileBelongsIsSetAside)
{
    QTemporaryDir dir;
    QTemporaryDir scratch;
    ItemTable table;
    table.append(Row(QStringLiteral("in the container")));
    ASSERT_TRUE(SaveItemTable(table, dir.path()));
    const QString target = scratch.filePath(QStringLiteral("precious"));
    WriteFileBytes(target, "someone else's bytes");
    const struct
    {
        const char* what;
        std::function<bool(const QString&)> make;
    } cases[] = {
        {"a link", [&](const QString& path) { return QFile::link(target, path); }},
        {"a FIFO",
         [](const QString& path) {
             return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Everything in the container, so that the journal holds nothing.
        std::vector<ItemRow> before;
        {
            ItemTable current;
            LoadItemTable(current, dir.path(), LoadFor::Owning);
            ASSERT_TRUE(CompactItemTable(current, dir.path()));
            before = current.rows();
        }
        ASSERT_FALSE(before.empty());
        for (const QString& path : {JournalPath(dir.path()), NextJournalPath(dir.path())}) {
            QFile::remove(path);
            ASSERT_TRUE(c.make(path));
        }
        LoadResult result;
        EXPECT_EQ(Loaded(dir.path(), &result, LoadFor::Owning), before);
        ASSERT_EQ(result.setAside.size(), 2);
        for (const QString& aside : result.setAside) {
            EXPECT_TRUE(aside.contains(QStringLiteral(".journal.not-a-file-")) ||
                        aside.contains(QStringLiteral(".journal.next.not-a-file-")))
                << aside.toStdString();
            EXPECT_TRUE(OtherThanFileAt(aside));
            QFile::remove(aside);
        }
        EXPECT_FALSE(OtherThanFileAt(JournalPath(dir.path())));
        // A save adds to a journal of its own.
        ItemTable loaded;
        ASSERT_EQ(LoadItemTable(loaded, dir.path(), LoadFor::Owning).setAside.size(), 0);
        loaded.append(Row(QStringLiteral("after")));
        ASSERT_TRUE(SaveItemTable(loaded, dir.path()));
        EXPECT_EQ(Loaded(dir.path()), loaded.rows());
        EXPECT_EQ(ReadFileBytes(target), QByteArray("someone else's bytes"));
    }

    // The container itself: kept aside, as one that cannot be read.
    QFile::remove(ContainerPath(dir.path()));
    ASSERT_TRUE(QFile::link(target, ContainerPath(dir.path())));
    LoadResult result;
    EXPECT_TRUE(Loaded(dir.path(), &result, LoadFor::Owning).empty());
    ASSERT_EQ(result.setAside.size(), 1);
    EXPECT_TRUE(QFileInfo(result.setAside.front()).isSymLink());
    EXPECT_EQ(ReadFileBytes(target), QByteArray("someone else's bytes"));
}

// The files of the last save deleted or replaced under the program: noticed
// before anything is added to a journal nobody reads, and written anew.
TEST(ContainerJournal, FilesGoneAreNoticedAndWrittenAnew)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("settings"));
    QDir().mkpath(folder);
    ItemTable table;
    table.append(Row(QStringLiteral("one")));
    ASSERT_TRUE(SaveItemTable(table, folder));
    table.append(Row(QStringLiteral("two")));
    ASSERT_TRUE(SaveItemTable(table, folder));
    ContainerJournal& journal = ContainerJournal::For(table);
    EXPECT_FALSE(journal.filesGone());

    const std::vector<std::pair<const char*, std::function<void()>>> losses{
        {"the journal deleted", [&] { QFile::remove(JournalPath(folder)); }},
        {"the container replaced by a copy",
         [&] {
             const QByteArray bytes = ReadFileBytes(ContainerPath(folder));
             QFile::remove(ContainerPath(folder));
             WriteFileBytes(ContainerPath(folder), bytes);
         }},
        {"the folder deleted and made again",
         [&] {
             QDir(folder).removeRecursively();
             QDir().mkpath(folder);
         }},
    };
    int copies = 2;
    for (const auto& [what, lose] : losses) {
        SCOPED_TRACE(what);
        lose();
        EXPECT_TRUE(journal.filesGone());
        table.append(Row(QStringLiteral("copy %1").arg(++copies)));
        ASSERT_TRUE(SaveItemTable(table, folder));
        EXPECT_FALSE(journal.filesGone());
        EXPECT_EQ(journal.unsavedCount(), 0);
        EXPECT_EQ(Loaded(folder), table.rows());
    }
    // Without the folder nothing can be saved, and nothing is lost in memory.
    QDir(folder).removeRecursively();
    table.append(Row(QStringLiteral("while the folder is gone")));
    EXPECT_FALSE(SaveItemTable(table, folder));
    EXPECT_EQ(journal.unsavedCount(), int(table.rows().size()));
    QDir().mkpath(folder);
    ASSERT_TRUE(SaveItemTable(table, folder));
    EXPECT_EQ(Loaded(folder), table.rows());
}

// A large container that the journal outgrew is rewritten on a thread while
// the saves go on; a later save puts it in place with the records added
// meanwhile. The limits are lowered so that a small table takes this path.
TEST(ContainerJournal, ALargeContainerIsRewrittenBesideTheSaves)
{
    SetRewriteLimits({/*journalBytes*/ 2000, /*besideFromBytes*/ 0});
    const auto restore = qScopeGuard([] { SetRewriteLimits({}); });
    QTemporaryDir dir;
    ItemTable table;
    for (int i = 0; i < 20; ++i)
        table.append(Row(QStringLiteral("item %1").arg(i)));
    ASSERT_TRUE(SaveItemTable(table, dir.path()));
    ContainerJournal& journal = ContainerJournal::For(table);

    // Saves until the journal outgrows the container: a rewrite begins.
    int added = 0;
    while (!journal.rewritingBeside()) {
        table.append(Row(QStringLiteral("captured %1 ").arg(added++) + QString(200, u'x')));
        ASSERT_TRUE(SaveItemTable(table, dir.path()));
        ASSERT_LT(added, 200);
    }
    const std::vector<ItemRow> copied = table.rows();
    // More changes while it runs: a row added, one deleted.
    table.append(Row(QStringLiteral("while it runs")));
    table.locate(copied.front().ID);
    table.deleteCurrent();
    ASSERT_TRUE(SaveItemTable(table, dir.path()));
    // Every save holds everything, whether the rewrite is in place or not.
    EXPECT_EQ(Loaded(dir.path()), table.rows());
    // The saves go on until one of them puts the finished rewrite in place.
    PollUntil(
        [&] {
            EXPECT_TRUE(SaveItemTable(table, dir.path()));
            return !journal.rewritingBeside();
        },
        5000);
    ASSERT_FALSE(journal.rewritingBeside());

    // In place: the container holds the rows as they were copied, the journal
    // the two changes since, and nothing of the rewrite is left beside them.
    ItemTable atCopy;
    atCopy.replaceAll(copied);
    EXPECT_EQ(ReadFileBytes(ContainerPath(dir.path())), FullContainer(atCopy));
    EXPECT_EQ(ScanJournal(ReadFileBytes(JournalPath(dir.path()))).records.size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(NextJournalPath(dir.path())));
    EXPECT_FALSE(QFileInfo::exists(RewritePath(dir.path())));
    EXPECT_EQ(Loaded(dir.path()), table.rows());
    table.append(Row(QStringLiteral("after it")));
    ASSERT_TRUE(SaveItemTable(table, dir.path()));
    EXPECT_EQ(Loaded(dir.path()), table.rows());

    // A close while one runs waits for it and rewrites everything itself.
    while (!journal.rewritingBeside()) {
        table.append(Row(QStringLiteral("more %1 ").arg(added++) + QString(200, u'y')));
        ASSERT_TRUE(SaveItemTable(table, dir.path()));
        ASSERT_LT(added, 400);
    }
    ASSERT_TRUE(CompactItemTable(table, dir.path()));
    EXPECT_FALSE(journal.rewritingBeside());
    EXPECT_EQ(ReadFileBytes(ContainerPath(dir.path())), FullContainer(table));
    EXPECT_FALSE(QFileInfo::exists(RewritePath(dir.path())));
    EXPECT_EQ(Loaded(dir.path()), table.rows());
}

// What a crash while a rewrite beside the saves is put in place can leave:
// the new container with the next journal that names it (between the two
// renames), or the old container with its whole journal and the new files
// beside it (before the first). Either loads every saved change, and an
// owning load leaves one container and its journal.
TEST(ContainerJournal, CrashWhileARewriteBesideIsPutInPlace)
{
    QTemporaryDir dir;
    ItemTable table;
    for (int i = 0; i < 10; ++i)
        table.append(Row(QStringLiteral("item %1").arg(i)));
    ASSERT_TRUE(SaveItemTable(table, dir.path()));
    table.append(Row(QStringLiteral("copied with the rows")));
    ASSERT_TRUE(SaveItemTable(table, dir.path()));
    ItemTable atCopy;
    atCopy.replaceAll(table.rows());
    const ItemRow since = Row(QStringLiteral("added since the copy"), 500);
    table.replaceAll([&] {
        std::vector<ItemRow> rows = atCopy.rows();
        rows.push_back(since);
        return rows;
    }());
    const QByteArray oldContainer = ReadFileBytes(ContainerPath(dir.path()));
    const QByteArray oldJournal = ReadFileBytes(JournalPath(dir.path())) + EncodeJournalPut(since);
    const QByteArray newContainer = FullContainer(atCopy);
    const QByteArray nextJournal =
        EncodeJournalBegin(JournalBase::Of(newContainer)) + EncodeJournalPut(since);

    QTemporaryDir scratch;
    {
        SCOPED_TRACE("between the renames");
        const QString copy = scratch.filePath(QStringLiteral("between"));
        QDir().mkpath(copy);
        WriteFileBytes(ContainerPath(copy), newContainer);
        WriteFileBytes(JournalPath(copy), oldJournal);
        WriteFileBytes(NextJournalPath(copy), nextJournal);
        EXPECT_EQ(Loaded(copy), table.rows());
        EXPECT_EQ(Loaded(copy, nullptr, LoadFor::Owning), table.rows());
        EXPECT_FALSE(QFileInfo::exists(NextJournalPath(copy)));
        EXPECT_EQ(Loaded(copy), table.rows());
    }
    {
        SCOPED_TRACE("before the first rename");
        const QString copy = scratch.filePath(QStringLiteral("before"));
        QDir().mkpath(copy);
        WriteFileBytes(ContainerPath(copy), oldContainer);
        WriteFileBytes(JournalPath(copy), oldJournal);
        WriteFileBytes(NextJournalPath(copy), nextJournal);
        WriteFileBytes(RewritePath(copy), newContainer);
        EXPECT_EQ(Loaded(copy), table.rows());
        EXPECT_EQ(Loaded(copy, nullptr, LoadFor::Owning), table.rows());
        EXPECT_FALSE(QFileInfo::exists(NextJournalPath(copy)));
        EXPECT_FALSE(QFileInfo::exists(RewritePath(copy)));
        EXPECT_EQ(Loaded(copy), table.rows());
    }
}

// At start a large container whose journal holds changes (after a crash) is
// rewritten beside the saves, not before the window: the journal, a torn end
// cut off, is added to meanwhile, and the first save after the rewrite puts
// it in place.
TEST(ContainerJournal, AtStartALargeContainerIsRewrittenBesideTheSaves)
{
    SetRewriteLimits({/*journalBytes*/ 1 << 20, /*besideFromBytes*/ 0});
    const auto restore = qScopeGuard([] { SetRewriteLimits({}); });
    QTemporaryDir dir;
    ItemTable table;
    for (int i = 0; i < 10; ++i)
        table.append(Row(QStringLiteral("item %1").arg(i)));
    ASSERT_TRUE(SaveItemTable(table, dir.path()));
    for (int i = 0; i < 3; ++i) {
        table.append(Row(QStringLiteral("captured %1").arg(i)));
        ASSERT_TRUE(SaveItemTable(table, dir.path()));
    }
    const QByteArray container = ReadFileBytes(ContainerPath(dir.path()));
    const QByteArray journal = ReadFileBytes(JournalPath(dir.path()));
    const std::vector<qsizetype> starts = RecordStarts(journal);
    // The crash tore the last record.
    WriteFileBytes(JournalPath(dir.path()), journal.left(starts[3] + 9));
    std::vector<ItemRow> saved = table.rows();
    saved.pop_back();

    ItemTable owner;
    ASSERT_EQ(LoadItemTable(owner, dir.path(), LoadFor::Owning).status, LoadStatus::Loaded);
    EXPECT_EQ(owner.rows(), saved);
    // Nothing rewritten before the window; the torn end is gone.
    EXPECT_EQ(ReadFileBytes(ContainerPath(dir.path())), container);
    EXPECT_EQ(ReadFileBytes(JournalPath(dir.path())), journal.left(starts[3]));
    ContainerJournal& state = ContainerJournal::For(owner);
    owner.append(Row(QStringLiteral("first copy after the start")));
    ASSERT_TRUE(SaveItemTable(owner, dir.path()));
    EXPECT_EQ(Loaded(dir.path()), owner.rows());
    PollUntil(
        [&] {
            EXPECT_TRUE(SaveItemTable(owner, dir.path()));
            return !state.rewritingBeside();
        },
        5000);
    ASSERT_FALSE(state.rewritingBeside());
    ItemTable atStart;
    atStart.replaceAll(saved);
    EXPECT_EQ(ReadFileBytes(ContainerPath(dir.path())), FullContainer(atStart));
    EXPECT_EQ(ScanJournal(ReadFileBytes(JournalPath(dir.path()))).records.size(), 1u);
    EXPECT_EQ(Loaded(dir.path()), owner.rows());
}
