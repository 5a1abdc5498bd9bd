#include "repository/container_file.h"
#include "repository/container_journal.h"
#include "repository/item_table.h"
#include "repository/journal_codec.h"
#include "tests/test_files.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace keepora;

namespace {

int MemoryMaps()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? int(maps.readAll().count('\n')) : -1;
}

ItemRow Captured(qint32 id, const QString& text, const QString& program)
{
    ItemRow row;
    row.ID = id;
    row.TheContent = text;
    row.Caption = text.left(40);
    row.ApplicationName = program;
    row.CopiedFrom = program + QStringLiteral(" - window");
    row.LastUsed = QDateTime::fromMSecsSinceEpoch(1700000000000LL + id * 1000LL, Qt::UTC);
    return row;
}

} // namespace

// A long journal, as a machine that crashed with a long history leaves it:
// each record read costs its row and no more (no memory map of its own, the
// cause of running out of them at some 65 000 records), the last record of
// each row wins whatever came before it, and the rows share their texts as
// rows read from a container do.
TEST(JournalReplay, ALongJournalCostsItsRowsAndNoMore)
{
    QTemporaryDir folder;
    QRandomGenerator generator(5);
    const QString programs[] = {QStringLiteral("editor"), QStringLiteral("browser"),
                                QStringLiteral("terminal")};
    std::map<qint32, ItemRow> expected;
    std::vector<ItemRow> rows;
    for (qint32 id = 1; id <= 2000; ++id) {
        rows.push_back(
            Captured(id, QStringLiteral("stored text %1 ").arg(id).repeated(6), programs[id % 3]));
        expected[id] = rows.back();
    }
    ItemTable stored;
    stored.replaceAll(std::move(rows));
    ASSERT_TRUE(CompactItemTable(stored, folder.path()));

    // Captures, uses of earlier rows (the same texts again), edits and
    // deletions, in the order a user makes them.
    QByteArray journal =
        EncodeJournalBegin(JournalBase::Of(test::ReadFileBytes(ContainerPath(folder.path()))));
    qint32 next = 2000;
    for (int n = 0; n < 30000; ++n) {
        const int what = generator.bounded(10);
        if (what < 6 || expected.empty()) {
            ++next;
            const ItemRow row = Captured(
                next, QStringLiteral("copy %1 ü ").arg(n).repeated(5) + QStringLiteral("🙂"),
                programs[(n / 7) % 3]);
            expected[next] = row;
            journal += EncodeJournalPut(row);
            continue;
        }
        auto it = expected.lower_bound(qint32(generator.bounded(next) + 1));
        if (it == expected.end()) it = expected.begin();
        if (what < 9) {
            ItemRow& row = it->second;
            row.TimesUsed += 1;
            if (what == 8) row.Notes = QStringLiteral("note %1").arg(n);
            journal += EncodeJournalPut(row);
        } else {
            journal += EncodeJournalRemove(it->first);
            expected.erase(it);
        }
    }
    test::WriteFileBytes(JournalPath(folder.path()), journal);

    ItemTable table;
    const int mapsBefore = MemoryMaps();
    ASSERT_EQ(LoadItemTable(table, folder.path()).status, LoadStatus::Loaded);
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer's allocator maps memory of its own
    EXPECT_LT(MemoryMaps() - mapsBefore, 40) << "memory maps taken for 30 000 records";
#else
    (void)mapsBefore;
#endif

    std::vector<ItemRow> wanted;
    for (const auto& [id, row] : expected)
        wanted.push_back(row);
    ASSERT_EQ(table.rows(), wanted);

    // A program's name repeated by the rows the journal added is stored once.
    int sharedPrograms = 0;
    const ItemRow* before = nullptr;
    for (const ItemRow& row : table.rows()) {
        ASSERT_TRUE(row.Caption.sharesBlockWith(row.TheContent)) << row.ID;
        if (before && before->ID > 2000 && before->ApplicationName == row.ApplicationName) {
            EXPECT_TRUE(row.ApplicationName.sharesBlockWith(before->ApplicationName)) << row.ID;
            ++sharedPrograms;
        }
        before = &row;
    }
    EXPECT_GT(sharedPrograms, 10000);
}
