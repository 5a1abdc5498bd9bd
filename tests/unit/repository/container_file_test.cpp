#include "common/scrambler.h"
#include "repository/container_file.h"
#include "repository/container_packet.h"
#include "repository/item_table.h"
#include "tests/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <limits>

using keepora::test::ReadFileBytes;
using keepora::test::WriteFileBytes;

using namespace keepora;

namespace {

QByteArray Scrambled(QByteArray bytes)
{
    ScrambleBytes(bytes.constData(), bytes.size(), bytes.data(), bytes.size(),
                  DefaultScrambleKey());
    return bytes;
}

QByteArray Unscrambled(QByteArray bytes)
{
    UnscrambleBytes(bytes.constData(), bytes.size(), bytes.data(), bytes.size(),
                    DefaultScrambleKey());
    return bytes;
}

// Every column type at its awkward values.
std::vector<ItemRow> SampleRows()
{
    std::vector<ItemRow> rows(3);
    rows[0].ID = 7;
    rows[0].Caption = QStringLiteral("Grüße, 東京, שלום, 🙂");
    rows[0].TheContent =
        QStringLiteral("line one\r\nline two\t") + QChar(0) + QStringLiteral("end");
    rows[0].LastUsed = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123), Qt::UTC);
    rows[0].CopiedFrom = QStringLiteral("https://example.org/ä");
    rows[0].Group = QStringLiteral("work");
    rows[0].ContentType = std::numeric_limits<qint32>::max();
    rows[0].Protected = true;
    rows[0].Favorite = true;
    rows[0].TimesUsed = std::numeric_limits<qint64>::max();
    rows[0].ApplicationName = QStringLiteral("editor");
    rows[0].ReminderDate = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    rows[0].ItemSize = 0.1953125;
    rows[0].WithReminder = 4;
    rows[0].EventType = -3;
    rows[0].Notes = QStringLiteral("note");

    rows[1].ID = 8; // every member at its default: empty strings, null dates

    rows[2].ID = 12;
    rows[2].TheContent = QString(3 * 1024 * 1024, QChar(0xD7FF));
    rows[2].LastUsed = QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC);
    rows[2].ContentType = std::numeric_limits<qint32>::min();
    rows[2].TimesUsed = -1;
    rows[2].ItemSize = -1e300;
    return rows;
}

// The rows of the version-1 packets in the fixtures folder, written by the
// program before texts became UTF-8.
std::vector<ItemRow> FirstVersionRows()
{
    std::vector<ItemRow> rows(2);
    rows[0].ID = 7;
    rows[0].Caption = QStringLiteral("Grüße, 東京, 🙂");
    rows[0].TheContent =
        QStringLiteral("line one\r\nline two\t") + QChar(0) + QStringLiteral("end");
    rows[0].LastUsed = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123), Qt::UTC);
    rows[0].CopiedFrom = QStringLiteral("https://example.org/ä");
    rows[0].Group = QStringLiteral("work");
    rows[0].ContentType = 5;
    rows[0].Protected = true;
    rows[0].TimesUsed = 41;
    rows[0].ApplicationName = QStringLiteral("editor");
    rows[0].ItemSize = 0.1953125;
    rows[0].WithReminder = 4;
    rows[0].Notes = QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" surrogate");
    rows[1].ID = 8;
    return rows;
}

// The rows of v2_packet.bin in the fixtures folder, written by the program
// before a caption that begins its text was stored once.
std::vector<ItemRow> SecondVersionRows()
{
    std::vector<ItemRow> rows = FirstVersionRows();
    rows[0].Caption = QStringLiteral("line one\r\nline");
    rows[1].Caption = QStringLiteral("Grüße, 東");
    rows[1].TheContent = QStringLiteral("Grüße, 東京, 🙂");
    rows[1].ApplicationName = QStringLiteral("editor");
    ItemRow third;
    third.ID = 9;
    third.Caption = QStringLiteral("not the start");
    third.TheContent = QStringLiteral("the start, not");
    rows.push_back(third);
    return rows;
}

// The packet with its checksum made right again after a change.
QByteArray Resealed(QByteArray packet)
{
    const qsizetype body = packet.size() - 4;
    qToLittleEndian(PacketChecksum(0, packet.constData(), body), packet.data() + body);
    return packet;
}

quint32 PacketVersionOf(const QByteArray& container)
{
    return qFromLittleEndian<quint32>(Unscrambled(container).constData() + 4);
}

class ContainerFile : public ::testing::Test
{
protected:
    QString path() const { return ContainerPath(dir.path()); }

    QTemporaryDir dir;
    ItemTable table;
};

} // namespace

TEST_F(ContainerFile, ContainerOfAnEmptyTableIsExactlyThePacket)
{
    ASSERT_TRUE(SaveItemTable(table, dir.path()));
    const QByteArray file = ReadFileBytes(path());
    EXPECT_EQ(file.size(), SerializeTable(table).size());
    EXPECT_EQ(Unscrambled(file), SerializeTable(table));
}

TEST_F(ContainerFile, MissingContainerGivesAnEmptyTable)
{
    table.replaceAll(SampleRows());
    EXPECT_EQ(LoadItemTable(table, dir.path()).status, LoadStatus::Missing);
    EXPECT_EQ(table.totalCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(ContainerFile, SaveAndLoadKeepEveryValue)
{
    ItemTable saved;
    saved.replaceAll(SampleRows());
    ASSERT_TRUE(SaveItemTable(saved, dir.path()));

    table.append(ItemRow());
    EXPECT_EQ(LoadItemTable(table, dir.path()).status, LoadStatus::Loaded);
    EXPECT_EQ(table.rows(), SampleRows());
    EXPECT_TRUE(table.findById(8)->LastUsed.isNull());
    EXPECT_EQ(table.append(ItemRow()), 13);
}

TEST_F(ContainerFile, OtherLayoutsAreMigratedAndRewritten)
{
    const auto without = [](const QString& name) {
        QList<ColumnDef> columns = ItemColumns();
        columns.removeIf([&](const ColumnDef& c) { return c.name == name; });
        return columns;
    };
    QList<ColumnDef> narrower = ItemColumns();
    narrower[9].type = ColumnType::Int32; // TimesUsed
    narrower[1].size = 100;               // Caption
    QList<ColumnDef> newer = ItemColumns();
    newer.insert(3, ColumnDef{QStringLiteral("Rating"), ColumnType::Double, 0});

    const struct
    {
        const char* name;
        QList<ColumnDef> columns;
        bool notesKept;
        bool originalKept; // only when the rewrite would lose a column
    } cases[] = {
        {"older, without Notes", without(QStringLiteral("Notes")), false, false},
        {"other types and sizes", narrower, true, false},
        {"newer, with a column more", newer, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        std::vector<ItemRow> rows = SampleRows();
        rows.pop_back(); // the big one adds nothing here
        rows[0].TimesUsed = 41;
        const QByteArray original = Scrambled(SerializeRows(c.columns, rows));
        WriteFileBytes(ContainerPath(folder.path()), original);

        const LoadResult result = LoadItemTable(table, folder.path());
        EXPECT_EQ(result.status, LoadStatus::Migrated);
        EXPECT_EQ(ReadFileBytes(result.movedTo) == original, c.originalKept);

        std::vector<ItemRow> expected = rows;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            expected[i].ID = qint32(i + 1);
            if (!c.notesKept) expected[i].Notes.clear();
        }
        EXPECT_EQ(table.rows(), expected);

        const auto onDisk = ParsePacket(Unscrambled(ReadFileBytes(ContainerPath(folder.path()))));
        ASSERT_TRUE(onDisk);
        EXPECT_EQ(onDisk->columns, ItemColumns());
        ItemTable reloaded;
        EXPECT_EQ(LoadItemTable(reloaded, folder.path()).status, LoadStatus::Loaded);
        EXPECT_EQ(reloaded.rows(), expected);
    }
}

// A large table is read through a window of about a megabyte: rows cut by
// its edges, texts repeated from the row before across an edge, and a row
// longer than the window (above) all come back as they were saved.
TEST_F(ContainerFile, ManyRowsAcrossTheReadingWindowComeBackExactly)
{
    std::vector<ItemRow> rows;
    QRandomGenerator generator(3);
    for (int i = 0; i < 30000; ++i) {
        ItemRow row;
        row.ID = i + 1;
        QString content =
            QString(int(generator.bounded(400)), QChar(u'a' + i % 26)) + QString::number(i);
        if (i % 5 == 0) content.prepend(QStringLiteral("🙂é"));
        row.TheContent = content;
        // Mostly the text's beginning; sometimes a caption of its own.
        row.Caption = i % 11 ? content.left(255) : QStringLiteral("Folder %1").arg(i);
        row.ApplicationName = i % 7 < 5 ? QStringLiteral("editor") : QStringLiteral("term");
        row.CopiedFrom = i % 3 ? QStringLiteral("Window") : QString();
        row.LastUsed = QDateTime::fromMSecsSinceEpoch(1700000000000 + i, Qt::UTC);
        rows.push_back(row);
    }
    ItemTable saved;
    saved.replaceAll(rows);
    ASSERT_TRUE(SaveItemTable(saved, dir.path()));
    ASSERT_GT(QFileInfo(path()).size(), 4 << 20);
    EXPECT_EQ(LoadItemTable(table, dir.path()).status, LoadStatus::Loaded);
    EXPECT_EQ(table.rows(), rows);
    // A caption that begins its text is kept in the text's storage.
    for (const ItemRow& row : table.rows())
        EXPECT_EQ(row.Caption.sharesBlockWith(row.TheContent), row.ID % 11 != 1) << row.ID;

    // A changed byte in the last window, or a row count that does not
    // match, makes the container unreadable as a whole.
    const QByteArray good = ReadFileBytes(path());
    for (const qsizetype at : {good.size() - 100, good.size() - 10}) {
        QByteArray bad = Unscrambled(good);
        bad[at] = char(bad[at] ^ 0x01);
        WriteFileBytes(path(), Scrambled(bad));
        EXPECT_EQ(LoadItemTable(table, dir.path()).status, LoadStatus::MovedAside) << at;
        EXPECT_EQ(table.totalCount(), 0);
    }
}

TEST_F(ContainerFile, UnreadableContainerIsKeptAsideAndTheTableEmpty)
{
    ItemTable saved;
    saved.replaceAll(SampleRows());
    const QByteArray good = Scrambled(SerializeTable(saved));
    QByteArray flipped = good;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x10);
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"truncated", good.left(good.size() - 10)},
        {"garbage", QByteArray(5000, '\x5A')},
        {"empty", QByteArray()},
        {"one bit changed", flipped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        WriteFileBytes(ContainerPath(folder.path()), c.bytes);
        table.replaceAll(SampleRows());

        const LoadResult result = LoadItemTable(table, folder.path());
        EXPECT_EQ(result.status, LoadStatus::MovedAside);
        EXPECT_EQ(table.totalCount(), 0);
        EXPECT_FALSE(QFileInfo::exists(ContainerPath(folder.path())));
        ASSERT_FALSE(result.movedTo.isEmpty());
        EXPECT_EQ(ReadFileBytes(result.movedTo), c.bytes);

        // The stream loader refuses the same bytes without touching the table.
        table.replaceAll(SampleRows());
        EXPECT_FALSE(LoadTableFromStream(Unscrambled(c.bytes), table));
        EXPECT_EQ(table.totalCount(), 3);
    }
}

TEST_F(ContainerFile, FailedSaveReportsFailureAndKeepsTheTable)
{
    table.replaceAll(SampleRows());
    EXPECT_FALSE(SaveItemTable(table, dir.filePath(QStringLiteral("no/such/folder"))));
    EXPECT_EQ(table.rows(), SampleRows());
}

TEST_F(ContainerFile, FirstVersionLoadsAndIsRewrittenInTheCurrentOne)
{
    std::vector<ItemRow> withoutNotes = FirstVersionRows();
    for (std::size_t i = 0; i < withoutNotes.size(); ++i) {
        withoutNotes[i].ID = qint32(i + 1);
        withoutNotes[i].Notes.clear();
    }
    const struct
    {
        const char* fixture;
        LoadStatus status;
        std::vector<ItemRow> rows;
    } cases[] = {
        {"v1_packet.bin", LoadStatus::Loaded, FirstVersionRows()},
        {"v1_packet_without_notes.bin", LoadStatus::Migrated, withoutNotes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        QTemporaryDir folder;
        const QByteArray packet = ReadFileBytes(QStringLiteral(KEEPORA_REPOSITORY_FIXTURES "/") +
                                                QLatin1String(c.fixture));
        ASSERT_FALSE(packet.isEmpty());
        WriteFileBytes(ContainerPath(folder.path()), Scrambled(packet));

        ItemTable loaded;
        EXPECT_EQ(LoadItemTable(loaded, folder.path()).status, c.status);
        EXPECT_EQ(loaded.rows(), c.rows);

        // A container of the table's own layout stays as it is until a change.
        const bool rewritten = c.status == LoadStatus::Migrated;
        EXPECT_EQ(PacketVersionOf(ReadFileBytes(ContainerPath(folder.path()))),
                  rewritten ? kPacketVersion : 1u);
        loaded.append(ItemRow());
        ASSERT_TRUE(SaveItemTable(loaded, folder.path()));
        EXPECT_EQ(PacketVersionOf(ReadFileBytes(ContainerPath(folder.path()))), kPacketVersion);

        ItemTable reloaded;
        EXPECT_EQ(LoadItemTable(reloaded, folder.path()).status, LoadStatus::Loaded);
        EXPECT_EQ(reloaded.rows(), loaded.rows());
    }
}

// Read ahead on a thread of its own at start: the next load of that folder
// takes the rows, unless the files changed meanwhile or the load is of
// another folder.
TEST_F(ContainerFile, APreloadedTableIsTakenOnlyWhileItsFilesAreUnchanged)
{
    ItemTable saved;
    saved.replaceAll(SampleRows());
    ASSERT_TRUE(SaveItemTable(saved, dir.path()));
    saved.append(ItemRow()); // a journal record too
    ASSERT_TRUE(SaveItemTable(saved, dir.path()));

    PreloadItemTable(dir.path());
    EXPECT_EQ(LoadItemTable(table, dir.path(), LoadFor::Owning).status, LoadStatus::Loaded);
    EXPECT_EQ(table.rows(), saved.rows());

    // Changed after it was read ahead: read again.
    PreloadItemTable(dir.path());
    ItemTable changed;
    changed.replaceAll({SampleRows()[1]});
    WaitForPreloadedItemTable();
    ASSERT_TRUE(SaveItemTable(changed, dir.path()));
    EXPECT_EQ(LoadItemTable(table, dir.path()).status, LoadStatus::Loaded);
    EXPECT_EQ(table.rows(), changed.rows());

    // Read ahead for one folder, loaded from another.
    QTemporaryDir other;
    PreloadItemTable(dir.path());
    EXPECT_EQ(LoadItemTable(table, other.path()).status, LoadStatus::Missing);
    EXPECT_EQ(table.totalCount(), 0);
}

// Captions that begin their item's text are stored once, as a length; the
// rest as before. A container of the version before loads as it is.
TEST_F(ContainerFile, CaptionsThatBeginTheirTextAreStoredOnce)
{
    std::vector<ItemRow> rows = SecondVersionRows();
    rows.push_back(rows[1]);
    rows.back().ID = 10;
    rows.back().Caption = rows.back().TheContent; // the whole text
    rows.push_back(rows[1]);
    rows.back().ID = 11;
    rows.back().Caption = QStringLiteral("Grüße, 東京, 🙂 and more"); // longer than its text
    table.replaceAll(rows);
    const QByteArray packet = SerializeTable(table);
    EXPECT_EQ(SerializedTableSize(table), packet.size());
    // Beside the same rows without captions, only the captions that do not
    // begin their text add bytes.
    std::vector<ItemRow> withoutCaptions = rows;
    qsizetype captionBytes = 0;
    for (ItemRow& row : withoutCaptions) {
        const QByteArray caption = row.Caption.toUtf8();
        if (!row.TheContent.toUtf8().startsWith(caption)) captionBytes += caption.size();
        row.Caption = QString();
    }
    EXPECT_EQ(captionBytes, QByteArray("not the start").size() +
                                QStringLiteral("Grüße, 東京, 🙂 and more").toUtf8().size());
    EXPECT_EQ(packet.size(), SerializeRows(ItemColumns(), withoutCaptions).size() + captionBytes);
    ASSERT_TRUE(SaveItemTable(table, dir.path()));
    ItemTable loaded;
    EXPECT_EQ(LoadItemTable(loaded, dir.path()).status, LoadStatus::Loaded);
    EXPECT_EQ(loaded.rows(), rows);
    EXPECT_TRUE(loaded.rows()[1].Caption.sharesBlockWith(loaded.rows()[1].TheContent));
    std::vector<ItemRow> read;
    ASSERT_EQ(ReadPacketRows(packet, read), PacketRows::Read);
    EXPECT_EQ(read, rows);

    // The version before: read as it is, rewritten in the current one with
    // the first change, smaller.
    const QByteArray second =
        ReadFileBytes(QStringLiteral(KEEPORA_REPOSITORY_FIXTURES "/v2_packet.bin"));
    ASSERT_EQ(qFromLittleEndian<quint32>(second.constData() + 4), 2u);
    QTemporaryDir folder;
    WriteFileBytes(ContainerPath(folder.path()), Scrambled(second));
    ItemTable old;
    EXPECT_EQ(LoadItemTable(old, folder.path()).status, LoadStatus::Loaded);
    EXPECT_EQ(old.rows(), SecondVersionRows());
    EXPECT_EQ(PacketVersionOf(ReadFileBytes(ContainerPath(folder.path()))), 2u);
    old.append(ItemRow());
    ASSERT_TRUE(SaveItemTable(old, folder.path()));
    ItemTable reloaded;
    EXPECT_EQ(LoadItemTable(reloaded, folder.path()).status, LoadStatus::Loaded);
    EXPECT_EQ(reloaded.rows(), old.rows());
    const QByteArray rewritten = ReadFileBytes(ContainerPath(folder.path()));
    EXPECT_EQ(PacketVersionOf(rewritten), kPacketVersion);
    EXPECT_LT(SerializeTable(old).size(), second.size() +
                                              SerializeRows(ItemColumns(), {ItemRow()}).size() -
                                              SerializeRows(ItemColumns(), {}).size());
}

// A length that stands for the beginning of the next text is checked like
// any other: a packet where it points past that text, into one of its
// characters, or at no whole text is refused, by the journal's reader and by
// the container's.
TEST_F(ContainerFile, PrefixLengthsThatPointAtNoWholeTextAreRefused)
{
    ItemRow row;
    row.ID = 1;
    row.Caption = QStringLiteral("ab");
    row.TheContent = QStringLiteral("ab€ and the rest");
    row.Notes = QStringLiteral("ab");
    const QByteArray good = SerializeRows(ItemColumns(), {row});
    QByteArray flagged(4, Qt::Uninitialized);
    qToLittleEndian(kPrefixOfNextText | 2u, flagged.data());
    const qsizetype caption = good.indexOf(flagged);
    ASSERT_GT(caption, 0);
    // The content's length and bytes follow the caption's length.
    ASSERT_EQ(good.mid(caption + 8, 2), QByteArray("ab"));

    auto withLength = [&](qsizetype at, quint32 length) {
        QByteArray bad = good;
        qToLittleEndian(length, bad.data() + at);
        return Resealed(bad);
    };
    const qsizetype notes = good.lastIndexOf(QByteArray("ab")) - 4;
    ASSERT_GT(notes, caption + 8);
    const struct
    {
        const char* what;
        QByteArray packet;
    } cases[] = {
        {"past the next text", withLength(caption, kPrefixOfNextText | 64)},
        {"inside a character", withLength(caption, kPrefixOfNextText | 3)},
        {"the next text a prefix too", withLength(caption + 4, kPrefixOfNextText | 2)},
        {"no text after it", withLength(notes, kPrefixOfNextText | 2)},
    };
    std::vector<ItemRow> read;
    ASSERT_EQ(ReadPacketRows(good, read), PacketRows::Read);
    EXPECT_EQ(read, std::vector<ItemRow>{row});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadPacketRows(c.packet, read), PacketRows::Invalid);
        QTemporaryDir folder;
        WriteFileBytes(ContainerPath(folder.path()), Scrambled(c.packet));
        ItemTable loaded;
        EXPECT_EQ(LoadItemTable(loaded, folder.path()).status, LoadStatus::MovedAside);
        EXPECT_EQ(loaded.totalCount(), 0);
    }
}
