/*
 * Runs random edits and container rewrites on an item table and compares the file, byte for byte,
 * with one built from the whole table in memory. FullContainer gives that reference from the rows
 * alone, so it depends on no earlier save. Rows, positions and the choice of edits all come from
 * one seeded generator, which makes a run repeatable. A second test lets a rewrite fail and checks
 * that the next one is complete and loads back.
 */
#include "common/scrambler.h"
#include "repository/container_file.h"
#include "repository/container_packet.h"
#include "repository/item_table.h"
#include "tests/test_files.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using keepora::test::ReadFileBytes;

using namespace keepora;

namespace {

// What a save from nothing writes.
QByteArray FullContainer(const ItemTable& table)
{
    QByteArray bytes = SerializeTable(table);
    ScrambleBytes(bytes.constData(), bytes.size(), bytes.data(), bytes.size(),
                  DefaultScrambleKey());
    return bytes;
}

ItemRow RandomRow(QRandomGenerator& generator)
{
    ItemRow row;
    // Now and then a long one, so that changes land on both sides of the
    // writer's checkpoints and rows straddle them.
    const int length =
        generator.bounded(10) == 0 ? 20000 + generator.bounded(50000) : generator.bounded(300);
    QString content = QString(length, QChar(u'a' + generator.bounded(26)));
    // These take two, three and four bytes in UTF-8 but four UTF-16 units in all, so character and
    // byte counts differ.
    if (generator.bounded(3) == 0) content += QStringLiteral("ü東🙂");
    row.TheContent = content;
    row.Caption = content.left(40);
    row.ApplicationName = QStringLiteral("editor");
    // A fixed base keeps the times independent of the clock, so a seed gives the same rows on each
    // run.
    row.LastUsed =
        QDateTime::fromMSecsSinceEpoch(1700000000000LL + generator.bounded(100000), Qt::UTC);
    row.TimesUsed = generator.bounded(5);
    return row;
}

// Needs at least one row. It takes 0 to recordCount() - 1 steps from the first row, so with 3 rows
// at most 2, and does not run off the end.
void GoTo(ItemTable& table, QRandomGenerator& generator)
{
    table.first();
    for (int steps = generator.bounded(table.recordCount()); steps > 0; --steps)
        table.next();
}

} // namespace

// Random edits with rewrites of the container in between, at times inside
// suspended updates: after every rewrite the file must be exactly what a
// rewrite from nothing writes.
TEST(ContainerWriter, EverySaveEqualsAFullSave)
{
    // Both folders outlive the seed loop, so from the second seed on a new table meets the
    // container the last one left.
    QTemporaryDir dir;
    QTemporaryDir otherDir;
    for (quint32 seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        QRandomGenerator generator(seed);
        ItemTable table;
        for (int step = 0; step < 160; ++step) {
            switch (generator.bounded(14)) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4:
                table.append(RandomRow(generator));
                break;
            case 5:
            case 6: { // marking used, mostly the newest row
                if (table.recordCount() == 0) break;
                if (generator.bounded(2)) GoTo(table, generator);
                ItemRow row = table.current();
                row.TimesUsed += 1;
                if (generator.bounded(4) == 0)
                    row.Notes = QStringLiteral("longer note than before");
                table.post(row);
                break;
            }
            case 7:
            case 8:
                if (table.recordCount() == 0) break;
                GoTo(table, generator);
                table.deleteCurrent();
                break;
            case 9:
                if (generator.bounded(8) == 0) table.clear();
                break;
            case 10: {
                std::vector<ItemRow> rows = table.rows();
                if (!rows.empty()) rows.erase(rows.begin());
                rows.push_back(RandomRow(generator));
                // The new row follows the former last one: IDs 3, 4, 5 become 4, 5, 6. With no row
                // before it, it gets 1.
                rows.back().ID = rows.size() > 1 ? rows[rows.size() - 2].ID + 1 : 1;
                table.replaceAll(std::move(rows));
                break;
            }
            case 11: { // a bulk change that saves in the middle of it
                // The save comes while updates are suspended; the delete and append after it must
                // still reach the next save.
                table.beginUpdate();
                table.append(RandomRow(generator));
                ASSERT_TRUE(CompactItemTable(table, dir.path()));
                ASSERT_EQ(ReadFileBytes(ContainerPath(dir.path())), FullContainer(table));
                if (table.recordCount() > 1) {
                    table.first();
                    table.deleteCurrent();
                }
                table.append(RandomRow(generator));
                table.endUpdate();
                break;
            }
            case 12: // another folder now and then
                // The file here may be many edits behind the one in dir, so a writer that went by
                // what it last wrote elsewhere would leave wrong bytes.
                ASSERT_TRUE(CompactItemTable(table, otherDir.path()));
                ASSERT_EQ(ReadFileBytes(ContainerPath(otherDir.path())), FullContainer(table));
                break;
            default:
                break;
            }
            // One step in three goes unsaved, so several edits can pile up before a rewrite.
            if (generator.bounded(3) != 0) {
                ASSERT_TRUE(CompactItemTable(table, dir.path())) << step;
                ASSERT_EQ(ReadFileBytes(ContainerPath(dir.path())), FullContainer(table)) << step;
            }
        }
    }
}

TEST(ContainerWriter, AFailedSaveIsMadeGoodByTheNext)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("not/yet"));
    QRandomGenerator generator(3);
    ItemTable table;
    for (int i = 0; i < 40; ++i)
        table.append(RandomRow(generator));
    ASSERT_TRUE(SaveItemTable(table, dir.path()));

    table.append(RandomRow(generator));
    // The folder does not exist yet, so this rewrite fails. The rows added just before and just
    // after it must both be in the next file: 42 in all.
    EXPECT_FALSE(CompactItemTable(table, missing));
    ASSERT_TRUE(QDir().mkpath(missing));
    table.append(RandomRow(generator));
    ASSERT_TRUE(CompactItemTable(table, missing));
    EXPECT_EQ(ReadFileBytes(ContainerPath(missing)), FullContainer(table));

    // Equal bytes alone would not show that the file can be read, so it is loaded into a fresh
    // table too.
    ItemTable loaded;
    ASSERT_EQ(LoadItemTable(loaded, missing).status, LoadStatus::Loaded);
    EXPECT_EQ(loaded.rows(), table.rows());
}
