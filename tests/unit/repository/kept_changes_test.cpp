// Changes kept in files of their own until a start takes them back: a
// journal that could not be read, and changes the disk had no room for.
#include "repository/container_file.h"
#include "repository/container_journal.h"
#include "repository/item_table.h"
#include "repository/journal_recovery.h"
#include "repository/kept_changes.h"
#include "tests/small_disk.h"
#include "tests/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using keepora::test::ReadFileBytes;
using keepora::test::SmallDisk;

using namespace keepora;

namespace {

ItemRow Row(const QString& text, qint32 id = 0)
{
    ItemRow row;
    row.ID = id;
    row.TheContent = text;
    row.Caption = text.left(30);
    row.LastUsed = QDateTime::fromMSecsSinceEpoch(1700000000000LL + text.size(), Qt::UTC);
    return row;
}

JournalRecord Put(const ItemRow& row)
{
    JournalRecord record;
    record.op = JournalOp::Put;
    record.id = row.ID;
    record.row = row;
    return record;
}

JournalRecord Remove(qint32 id)
{
    JournalRecord record;
    record.op = JournalOp::Remove;
    record.id = id;
    return record;
}

QStringList Contents(const std::vector<ItemRow>& rows)
{
    QStringList contents;
    for (const ItemRow& row : rows)
        contents << QStringLiteral("%1:%2").arg(row.ID).arg(row.TheContent.toString());
    return contents;
}

std::vector<ItemRow> Loaded(const QString& folder, LoadResult* result = nullptr)
{
    ItemTable table;
    const LoadResult loaded = LoadItemTable(table, folder, LoadFor::Owning);
    if (result) *result = loaded;
    return table.rows();
}

} // namespace

// The merge of a journal that followed `base` into rows that went on
// without it: IDs given since name other rows, later changes win.
TEST(KeptChanges, AKeptJournalIsMergedWithoutOverwritingLaterChanges)
{
    const std::vector<ItemRow> base{Row(QStringLiteral("a"), 1), Row(QStringLiteral("b"), 2),
                                    Row(QStringLiteral("c"), 3)};
    ItemRow changedB = base[1];
    changedB.TimesUsed = 7;
    ItemRow changedC = base[2];
    changedC.Notes = QStringLiteral("journal's note");
    ItemRow laterC = base[2];
    laterC.Notes = QStringLiteral("later note");
    struct Case
    {
        const char* what;
        std::vector<ItemRow> rows;
        std::vector<JournalRecord> records;
        QStringList expected;
        int added, changed, removed;
    };
    const std::vector<Case> cases{
        {"an added row gets a new ID past the rows made since",
         {base[0], base[1], base[2], Row(QStringLiteral("made since"), 4)},
         {Put(Row(QStringLiteral("journalled"), 4))},
         {"1:a", "2:b", "3:c", "4:made since", "5:journalled"},
         1,
         0,
         0},
        {"a change and a removal of untouched rows are taken",
         base,
         {Put(changedB), Remove(1)},
         {"2:b", "3:c"},
         0,
         1,
         1},
        {"a row changed since keeps its later change, a removed one stays removed",
         {base[0], laterC},
         {Put(changedC), Remove(2), Put(changedB)},
         {"1:a", "3:c"},
         0,
         0,
         0},
        {"the last record of a row counts",
         base,
         {Remove(3), Put(changedC)},
         {"1:a", "2:b", "3:c"},
         0,
         1,
         0},
        {"a row added and removed in the journal leaves nothing",
         base,
         {Put(Row(QStringLiteral("gone again"), 9)), Remove(9)},
         {"1:a", "2:b", "3:c"},
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ItemRow> rows = c.rows;
        std::vector<JournalRecord> records = c.records;
        const MergedChanges merged = MergeKeptJournal(rows, base, records);
        EXPECT_EQ(Contents(rows), c.expected);
        EXPECT_EQ(merged.added, c.added);
        EXPECT_EQ(merged.changed, c.changed);
        EXPECT_EQ(merged.removed, c.removed);
        // Merging the same journal again changes nothing.
        const std::vector<ItemRow> once = rows;
        records = c.records;
        EXPECT_EQ(MergeKeptJournal(rows, base, records).total(), 0);
        EXPECT_EQ(rows, once);
    }
    // Not knowing the container it followed, only what is missing comes in.
    std::vector<ItemRow> rows = base;
    std::vector<JournalRecord> records{Put(Row(QStringLiteral("a"), 8)),
                                       Put(Row(QStringLiteral("new"), 2)), Remove(1)};
    EXPECT_EQ(MergeKeptJournal(rows, {}, records).added, 1);
    EXPECT_EQ(Contents(rows), (QStringList{"1:a", "2:b", "3:c", "4:new"}));
}

// A journal kept aside (it could not be read at a start) while the program
// went on from its container: the next start takes its changes back, and
// removes it once the container holds them.
TEST(KeptChanges, AJournalKeptAsideComesBackAtTheNextStart)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    ItemTable table;
    table.append(Row(QStringLiteral("first")));
    table.append(Row(QStringLiteral("second")));
    ASSERT_TRUE(CompactItemTable(table, folder));
    for (const char* text : {"journalled one", "journalled two"}) {
        table.append(Row(QString::fromUtf8(text)));
        ASSERT_TRUE(SaveItemTable(table, folder));
    }
    ASSERT_TRUE(table.locate(1)); // "first"
    table.deleteCurrent();
    ASSERT_TRUE(SaveItemTable(table, folder));
    const QByteArray journal = ReadFileBytes(JournalPath(folder));

    const QString kept = KeepUnreadableJournal(folder, JournalPath(folder));
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(JournalPath(folder)));
    EXPECT_EQ(ReadFileBytes(kept), journal);
    ASSERT_EQ(KeptUnreadableJournals(folder).size(), 1);
    EXPECT_EQ(KeptUnreadableJournals(folder).front().container,
              kept + QStringLiteral(".container"));

    // The run that could not read it goes on from the container alone (the
    // kept files are out of its reach), and gives its next row ID 3.
    QTemporaryDir away;
    for (const QString& path : {kept, kept + QStringLiteral(".container")})
        ASSERT_TRUE(QFile::rename(path, away.filePath(QFileInfo(path).fileName())));
    {
        ItemTable run;
        ASSERT_EQ(LoadItemTable(run, folder, LoadFor::Owning).changesTakenBack, 0);
        EXPECT_EQ(Contents(run.rows()), (QStringList{"1:first", "2:second"}));
        run.append(Row(QStringLiteral("copied meanwhile")));
        ASSERT_TRUE(SaveItemTable(run, folder));
    }
    for (const QString& path : {kept, kept + QStringLiteral(".container")})
        ASSERT_TRUE(QFile::rename(away.filePath(QFileInfo(path).fileName()), path));

    LoadResult result;
    EXPECT_EQ(
        Contents(Loaded(folder, &result)),
        (QStringList{"2:second", "3:copied meanwhile", "4:journalled one", "5:journalled two"}));
    EXPECT_EQ(result.changesTakenBack, 3);
    EXPECT_EQ(result.takenBackFrom, QStringList{kept});
    EXPECT_TRUE(KeptUnreadableJournals(folder).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(kept + QStringLiteral(".container")));
    EXPECT_EQ(Loaded(folder).size(), 4u);
}

// The changes a full disk had no room for, at the end: as many as fit go to
// the journal, the rest into a file beside the data folder, which the next
// start replays and removes once the container holds them.
TEST(KeptChanges, UnsavedChangesGoBesideTheDataFolderAndComeBack)
{
    KEEPORA_WITH_MOUNT_RIGHTS();
    QTemporaryDir outer;
    SmallDisk disk(outer.filePath(QStringLiteral("data")), QStringLiteral("1m"));
    if (!disk.isMounted()) GTEST_SKIP() << "the small file system could not be mounted";
    const QString folder = outer.filePath(QStringLiteral("data/OrvantoSettings"));
    QDir().mkpath(folder);

    ItemTable table;
    for (int i = 0; i < 20; ++i)
        table.append(Row(QString(5000, QChar(u'a' + i))));
    ASSERT_TRUE(SaveItemTable(table, folder));
    ContainerJournal& journal = ContainerJournal::For(table);
    const QByteArray container = ReadFileBytes(ContainerPath(folder));
    disk.fill();

    table.append(Row(QString(30000, u'z')));
    ASSERT_TRUE(table.locate(1));
    table.deleteCurrent();
    EXPECT_FALSE(SaveItemTable(table, folder));
    EXPECT_EQ(journal.unsavedCount(), 2);
    EXPECT_GT(journal.bytesToSave(), 30000);
    // A later save tries the same again: nothing is lost in between.
    EXPECT_FALSE(SaveItemTable(table, folder));
    EXPECT_EQ(journal.unsavedCount(), 2);
    // The removal's record is small enough for what the journal's last page
    // may still hold; the long row is not.
    journal.appendWhatFits();
    EXPECT_GE(journal.unsavedCount(), 1);

    const QString keptAs = WriteUnsavedChanges(folder, journal.unsavedAsJournal());
    EXPECT_TRUE(keptAs.startsWith(outer.filePath(QStringLiteral("data.keepora-unsaved-"))))
        << keptAs.toStdString();
    EXPECT_EQ(UnsavedChangesFiles(folder), QStringList{keptAs});
    EXPECT_EQ(ReadFileBytes(ContainerPath(folder)), container);

    // The next start, with room again.
    disk.free();
    LoadResult result;
    EXPECT_EQ(Loaded(folder, &result), table.rows());
    EXPECT_GE(result.changesTakenBack, 1);
    EXPECT_TRUE(UnsavedChangesFiles(folder).isEmpty());
    EXPECT_EQ(Loaded(folder), table.rows());
}

// Unsaved changes whose container was written anew since (a start that could
// not see them): what is not in the table comes in as new rows.
TEST(KeptChanges, UnsavedChangesOfAnEarlierContainerComeInAsNewRows)
{
    QTemporaryDir outer;
    const QString folder = outer.filePath(QStringLiteral("data/OrvantoSettings"));
    QDir().mkpath(folder);
    ItemTable table;
    table.append(Row(QStringLiteral("kept")));
    ASSERT_TRUE(SaveItemTable(table, folder));
    // Another run on the folder, which ended on a full disk.
    ItemTable unsaved;
    LoadItemTable(unsaved, folder, LoadFor::Owning);
    unsaved.append(Row(QStringLiteral("not saved")));
    const QString keptAs =
        WriteUnsavedChanges(folder, ContainerJournal::For(unsaved).unsavedAsJournal());
    ASSERT_TRUE(keptAs.contains(QStringLiteral("ClipboardContainer.stm.journal.unsaved-")));

    table.append(Row(QStringLiteral("saved after")));
    ASSERT_TRUE(CompactItemTable(table, folder));
    LoadResult result;
    EXPECT_EQ(Contents(Loaded(folder, &result)),
              (QStringList{"1:kept", "2:saved after", "3:not saved"}));
    EXPECT_EQ(result.changesTakenBack, 1);
    EXPECT_TRUE(UnsavedChangesFiles(folder).isEmpty());
}
