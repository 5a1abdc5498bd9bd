// The container and its journal on a file system that runs full (a small
// tmpfs, mounted as root).
#include "repository/container_file.h"
#include "repository/container_journal.h"
#include "repository/item_table.h"
#include "tests/test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using keepora::test::ReadFileBytes;

using namespace keepora;

namespace {

ItemRow Row(const QString& text)
{
    ItemRow row;
    row.TheContent = text;
    row.Caption = text.left(30);
    row.ApplicationName = QStringLiteral("editor");
    row.LastUsed = QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC);
    return row;
}

std::vector<ItemRow> Loaded(const QString& folder)
{
    ItemTable table;
    LoadItemTable(table, folder, LoadFor::Reading);
    return table.rows();
}

} // namespace

// A full disk while the container is rewritten, and while records are added:
// the files on disk keep every change saved before, and once there is room
// again the next save writes what could not be written.
TEST(ContainerJournal, FullDisk)
{
    QTemporaryDir outer;
    const QString mount = outer.filePath(QStringLiteral("small"));
    QDir().mkpath(mount);
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=1m"), QStringLiteral("tmpfs"), mount}) != 0)
        GTEST_SKIP() << "a small file system needs mount (root)";
    struct Unmount
    {
        QString path;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {path}); }
    } unmount{mount};

    ItemTable table;
    for (int i = 0; i < 40; ++i)
        table.append(Row(QString(5000, QChar(u'a' + i % 26)) + QString::number(i)));
    ASSERT_TRUE(SaveItemTable(table, mount));
    table.append(Row(QStringLiteral("journalled")));
    ASSERT_TRUE(SaveItemTable(table, mount));
    const std::vector<ItemRow> saved = table.rows();
    const QByteArray container = ReadFileBytes(ContainerPath(mount));
    const QByteArray journal = ReadFileBytes(JournalPath(mount));

    // Fill what is left of the disk.
    const QString filler = QDir(mount).filePath(QStringLiteral("filler"));
    {
        QFile file(filler);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const qsizetype size : {4096, 1}) {
            const QByteArray block(size, 'x');
            while (file.write(block) == block.size() && file.flush()) {
            }
            file.unsetError();
        }
    }

    // Larger than the room a last page of the journal may still have.
    table.append(Row(QString(20000, u'z')));
    EXPECT_FALSE(CompactItemTable(table, mount));
    EXPECT_EQ(ReadFileBytes(ContainerPath(mount)), container);
    EXPECT_EQ(ReadFileBytes(JournalPath(mount)), journal);
    EXPECT_EQ(Loaded(mount), saved);
    // Adding to the journal fails too, and leaves no half record behind.
    EXPECT_FALSE(SaveItemTable(table, mount));
    EXPECT_EQ(ReadFileBytes(JournalPath(mount)), journal);
    EXPECT_EQ(ContainerJournal::For(table).unsavedCount(), 1);
    EXPECT_EQ(Loaded(mount), saved);

    QFile::remove(filler);
    table.append(Row(QStringLiteral("room again")));
    ASSERT_TRUE(SaveItemTable(table, mount));
    EXPECT_EQ(Loaded(mount), table.rows());
    // No leftovers of the failed writes.
    EXPECT_EQ(QDir(mount).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 2);
}
