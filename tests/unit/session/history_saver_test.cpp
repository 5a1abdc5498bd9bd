// The saver of the item table on a disk that fails it: a full disk, and the
// folder deleted under it.
#include "repository/container_file.h"
#include "repository/container_journal.h"
#include "repository/item_table.h"
#include "repository/kept_changes.h"
#include "session/history_saver.h"
#include "tests/small_disk.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using keepora::test::SmallDisk;
using namespace keepora;

namespace {

ItemRow Row(const QString& text)
{
    ItemRow row;
    row.TheContent = text;
    row.Caption = text.left(30);
    row.LastUsed = QDateTime::currentDateTimeUtc();
    return row;
}

// Runs the event loop until `condition` holds, for at most ten seconds.
bool WaitFor(const std::function<bool()>& condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// As the next start reads the folder (`Owning`: taking back kept changes and
// writing the container anew), or as another reader would.
std::vector<ItemRow> Loaded(const QString& folder, LoadFor purpose = LoadFor::Reading)
{
    ItemTable table;
    LoadItemTable(table, folder, purpose);
    return table.rows();
}

} // namespace

TEST(HistorySaver, AFullDiskLeavesTheWindowFreeAndWhatFindsNoRoomIsKeptElsewhere)
{
    KEEPORA_WITH_MOUNT_RIGHTS();
    QTemporaryDir outer;
    SmallDisk disk(outer.filePath(QStringLiteral("data")), QStringLiteral("1m"));
    if (!disk.isMounted()) GTEST_SKIP() << "the small file system could not be mounted";
    const QString folder = outer.filePath(QStringLiteral("data/OrvantoSettings/"));
    QDir().mkpath(folder);
    ItemTable table;
    HistorySaver saver(table);
    QString status;
    QObject::connect(&saver, &HistorySaver::statusChanged,
                     [&](const QString& text) { status = text; });
    for (int i = 0; i < 20; ++i)
        table.append(Row(QString(5000, QChar(u'a' + i))));
    ASSERT_TRUE(saver.save(folder));

    disk.fill();
    // Each save returns at once, never waiting for the disk: a copy before
    // this cost the window a second.
    for (int i = 0; i < 5; ++i) {
        table.append(Row(QString(30000, QChar(u'k' + i))));
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(saver.save(folder));
        EXPECT_LT(took.elapsed(), 300);
    }
    EXPECT_TRUE(saver.behind());
    EXPECT_EQ(saver.unsavedCount(), 5);
    ASSERT_TRUE(WaitFor([&] { return status.contains(QStringLiteral("the disk is full")); }))
        << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("could not save 5 items")));

    // Room again: the retry saves without another change.
    disk.free();
    ASSERT_TRUE(WaitFor([&] { return !saver.behind(); }));
    EXPECT_EQ(status, QStringLiteral("Keepora saved the item list again."));
    EXPECT_EQ(saver.unsavedCount(), 0);
    EXPECT_EQ(Loaded(folder), table.rows());

    // Full again at the end: the rest goes beside the data folder.
    disk.fill();
    table.append(Row(QString(40000, u'z')));
    EXPECT_FALSE(saver.save(folder));
    const auto question = saver.exitQuestion(folder);
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(*question,
              QStringLiteral("1 items could not be saved: the disk is full. Exit anyway?"));
    const HistorySaver::Closing closing = saver.close(folder, true);
    EXPECT_EQ(closing.unsaved, 1);
    EXPECT_TRUE(closing.keptAs.startsWith(outer.filePath(QStringLiteral("data.keepora-unsaved-"))))
        << closing.keptAs.toStdString();
    disk.free();
    EXPECT_EQ(Loaded(folder, LoadFor::Owning), table.rows());
    EXPECT_TRUE(UnsavedChangesFiles(folder).isEmpty());
}

TEST(HistorySaver, AFolderDeletedUnderItIsWrittenAnewAtOnce)
{
    QTemporaryDir outer;
    const QString data = outer.filePath(QStringLiteral("data"));
    const QString folder = data + QStringLiteral("/OrvantoSettings/");
    QDir().mkpath(folder);
    ItemTable table;
    HistorySaver saver(table);
    int remade = 0;
    saver.remakeFolders = [&] {
        ++remade;
        QDir().mkpath(folder);
    };
    int rewritten = -1;
    QObject::connect(&saver, &HistorySaver::historyRewritten, [&](int items, bool written) {
        if (written) rewritten = items;
    });
    for (const char* text : {"one", "two", "three"}) {
        table.append(Row(QString::fromUtf8(text)));
        ASSERT_TRUE(saver.save(folder));
    }

    // No save follows: the folder's watch finds it gone.
    ASSERT_TRUE(QDir(data).removeRecursively());
    ASSERT_TRUE(WaitFor([&] { return rewritten >= 0; }));
    EXPECT_EQ(rewritten, 3);
    EXPECT_EQ(remade, 1);
    EXPECT_EQ(Loaded(folder), table.rows());

    // And again, the journal alone this time; then the next copy follows.
    rewritten = -1;
    ASSERT_TRUE(QFile::remove(JournalPath(folder)));
    ASSERT_TRUE(WaitFor([&] { return rewritten >= 0; }));
    table.append(Row(QStringLiteral("four")));
    ASSERT_TRUE(saver.save(folder));
    EXPECT_EQ(Loaded(folder), table.rows());
}
