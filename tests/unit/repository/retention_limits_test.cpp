/*
 * Fills an item table and a temporary working folder with matching rows and content files, runs
 * EnforceLimits or PurgeOldItems on them, and compares the captions and files that are left.
 * Counters show how often the container was saved: after each deletion when limits are enforced,
 * but once for a whole purge. Both functions must also leave the table without an index, a filter
 * or suspended updates, even when they throw. The failure tests point the functions at /proc,
 * where a file exists but cannot be deleted.
 */
#include "common/folders.h"
#include "common/paths.h"
#include "repository/container_file.h"
#include "repository/content_files.h"
#include "repository/item_table.h"
#include "repository/retention_limits.h"
#include "tests/unit/common/qt_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace keepora;

namespace {

// Fixed, so the day limits below do not depend on the clock. The morning hour matters: eleven
// hours earlier is already the previous calendar day.
const QDateTime kNow(QDate(2024, 3, 15), QTime(10, 0));

// The cases fill this by position, so the order of the fields must not change.
struct RowSetup
{
    // Also the name of the row's content file in the working folder.
    QString caption;
    QDateTime lastUsed;
    bool isProtected = false;
    qint64 fileKB = 1;   // size of its content file
    qint64 textKB = 0;   // size of its text, which the container holds
    bool packed = false; // content file packed into its archive
};

QString RandomText(qint64 kb)
{
    // Random letters compress badly. At about 4.7 bits a letter, 40 KB cannot shrink much below 23
    // KB, so the container stays above the 20 KB limit of the last size case even if it is
    // compressed. The seed is fixed, so equal sizes give equal texts.
    QString text(kb * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (QChar& c : text)
        c = QChar(u'a' + generator.bounded(26));
    return text;
}

class RetentionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The separator is needed because file paths are built by appending the caption directly.
        working_ = WithTrailingSeparator(dir_.path());
        settings_ = working_ + QLatin1String(kSettingsFolderName) + QLatin1Char('/');
        reset();
    }

    // Called by SetUp and again before each table-driven case, so that rows, files and save counts
    // of one case do not leak into the next.
    void reset()
    {
        table_.clear();
        EmptyFolder(working_, false);
        // The container is saved into this folder, so it has to exist before the first save,
        // whatever emptying the working folder took with it.
        QDir().mkpath(settings_);
        triggerSaves_ = 0;
        // As in the program: every deletion saves the container.
        table_.setAfterDelete([this] {
            ++triggerSaves_;
            EXPECT_TRUE(SaveItemTable(table_, settings_));
        });
    }

    void add(const RowSetup& setup)
    {
        ItemRow row;
        row.Caption = setup.caption;
        row.ContentType = 1;
        // A row without text of its own holds the path of its content file. With textKB set, the
        // text goes into the container and adds to its size.
        row.TheContent = setup.textKB ? RandomText(setup.textKB) : working_ + setup.caption;
        row.LastUsed = setup.lastUsed;
        row.Protected = setup.isProtected;
        table_.append(row);

        QFile file(working_ + setup.caption);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Gives the file its exact length without writing any data, since only the size matters
        // here.
        ASSERT_TRUE(file.resize(setup.fileKB * 1024));
        file.close();
        if (setup.packed) ZipItemFile(file.fileName(), working_);
    }

    void addAll(const QList<RowSetup>& setups)
    {
        for (const RowSetup& setup : setups)
            add(setup);
        // Puts the container on disk before the tested call, without going through the delete
        // hook, so triggerSaves_ is still zero.
        ASSERT_TRUE(SaveItemTable(table_, settings_));
    }

    QStringList captions() const
    {
        QStringList captions;
        for (const ItemRow& row : table_.rows())
            captions.append(row.Caption);
        return captions;
    }

    // Content files in the working folder, the settings folder left out.
    QStringList contentFiles() const
    {
        QStringList files = QDir(working_).entryList(QDir::Files);
        // A packed file such as packed30.png-File.zip is listed under its caption. If the loose
        // file were still there beside its archive, the name would appear twice and the comparison
        // would fail.
        for (QString& file : files)
            file.remove(QStringLiteral("-File.zip"));
        files.sort();
        return files;
    }

    // An empty index name means natural order, which captions() relies on to compare rows in the
    // order they were added.
    void expectTableRestored() const
    {
        EXPECT_EQ(table_.indexName(), QString());
        EXPECT_FALSE(table_.isFiltered());
        EXPECT_FALSE(table_.updatesSuspended());
    }

    QTemporaryDir dir_;
    QString working_;
    QString settings_;
    ItemTable table_;
    int triggerSaves_ = 0;
};

QDateTime MinutesLater(int minutes)
{
    return kNow.addSecs(60 * minutes);
}

// Natural order differs from the order of use: "a" was used longest ago.
const QList<RowSetup> kFiveUnprotected{{"c", MinutesLater(30)},
                                       {"a", MinutesLater(10)},
                                       {"e", MinutesLater(50)},
                                       {"b", MinutesLater(20)},
                                       {"d", MinutesLater(40)}};

} // namespace

TEST_F(RetentionTest, EnforceLimitsRemovesLeastRecentlyUsedUnprotectedItems)
{
    const auto protectedRow = [](const char* caption, int minutes) {
        return RowSetup{caption, MinutesLater(minutes), true};
    };
    const auto bigRow = [](const char* caption, int minutes) {
        return RowSetup{caption, MinutesLater(minutes), false, 100};
    };
    // A count limit leaves one row fewer than its number: with 5, the five rows drop to four and
    // "a", the oldest, goes; with 2, only "w" stays. For 250 KB, "x" and "z" go, because a third
    // 100 KB file would make 300. The last case stays over its limit after "x" and "y" are gone,
    // so the work must end there and leave the protected row alone.
    const struct
    {
        const char* label;
        RetentionLimits limits;
        QList<RowSetup> rows;
        // In table order, not order of use. It serves for the captions and, once sorted, for the
        // files too.
        QStringList left;
        bool favouritesShown = false;
    } cases[] = {
        {"no limits", {0, 0}, kFiveUnprotected, {"c", "a", "e", "b", "d"}},
        {"5 items, 5 unprotected", {5, 0}, kFiveUnprotected, {"c", "e", "b", "d"}},
        {"5 items, favourites shown", {5, 0}, kFiveUnprotected, {"c", "e", "b", "d"}, true},
        {"5 items, 5 protected",
         {5, 0},
         {protectedRow("p1", 1), protectedRow("p2", 2), protectedRow("p3", 3),
          protectedRow("p4", 4), protectedRow("p5", 5)},
         {"p1", "p2", "p3", "p4", "p5"}},
        {"1 item",
         {1, 0},
         {{"x", MinutesLater(5)},
          protectedRow("p1", 1),
          {"y", MinutesLater(9)},
          protectedRow("p2", 7),
          {"z", MinutesLater(3)}},
         {"p1", "p2"}},
        {"size",
         {0, 250},
         {bigRow("w", 4), bigRow("x", 1), bigRow("y", 3), bigRow("z", 2)},
         {"w", "y"}},
        {"size within count",
         {10, 250},
         {bigRow("w", 4), bigRow("x", 1), bigRow("y", 3), bigRow("z", 2)},
         {"w", "y"}},
        {"count within size",
         {2, 1000},
         {bigRow("w", 4), bigRow("x", 1), bigRow("y", 3), bigRow("z", 2)},
         {"w"}},
        {"size below the container alone",
         {0, 20},
         {{"x", MinutesLater(1)},
          {"old note", MinutesLater(0), true, 1, 40},
          {"y", MinutesLater(2)}},
         {"old note"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        reset();
        addAll(c.rows);
        // The result must be the same as without the filter, and afterwards the filter is expected
        // to be off, not switched back on.
        if (c.favouritesShown) table_.setFavoriteFilter(true);

        EnforceLimits(table_, c.limits, working_);

        EXPECT_EQ(captions(), c.left);
        QStringList files = c.left;
        files.sort();
        EXPECT_EQ(contentFiles(), files);
        // One save for each deleted row: the "1 item" case drops three of five rows and so saves
        // three times.
        EXPECT_EQ(triggerSaves_, c.rows.size() - c.left.size());
        expectTableRestored();
    }
}

TEST_F(RetentionTest, EnforceLimitsStopsAtAContentFileThatCannotBeDeleted)
{
    // Even root cannot delete /proc/self/status.
    const QString folder = QStringLiteral("/proc/self/");
    if (!QFileInfo(folder + QStringLiteral("status")).isFile()) GTEST_SKIP() << "no /proc";
    ItemRow row;
    row.ContentType = 1;
    for (const char* caption : {"no such file", "status", "later"}) {
        row.Caption = QString::fromLatin1(caption);
        // The count grows with each append, so the rows are used at minutes 0, 1 and 2 and are
        // tried in the order listed.
        row.LastUsed = MinutesLater(static_cast<int>(table_.totalCount()));
        table_.append(row);
    }
    // Set so that the check at the end proves the index is cleared even when the call throws.
    table_.setIndexName(QStringLiteral("lastused"));

    EXPECT_THROW(EnforceLimits(table_, {1, 0}, folder), std::runtime_error);

    // A missing file does not stop the first row from being deleted. The row whose file cannot be
    // removed stays, and the one after it is not reached.
    EXPECT_EQ(captions(), (QStringList{"status", "later"}));
    expectTableRestored();
}

TEST_F(RetentionTest, PurgeOldItemsRemovesUnprotectedItemsUnusedSinceTheThreshold)
{
    // With kNow on 15 March at 10:00, day7.txt was used on 8 March at 10:00 and day7-night.txt on
    // 7 March at 23:00. The 7-day purge keeps the first and removes the second.
    const QList<RowSetup> rows{
        {"old8.txt", kNow.addDays(-8)},
        {"protected8.txt", kNow.addDays(-8), true},
        {"packed30.png", kNow.addDays(-30), false, 1, 0, true},
        {"day7.txt", kNow.addDays(-7)},
        {"day7-night.txt", kNow.addDays(-7).addSecs(-11 * 3600)},
        {"yesterday.txt", kNow.addDays(-1)},
        {"never.txt", QDateTime()},
    };
    // Zero days switches the purge off, and 60 days reaches back past the oldest row. The row
    // without a date stays in every case, since no date does not count as old.
    const struct
    {
        qint64 days;
        QStringList left;
    } cases[] = {
        {0,
         {"old8.txt", "protected8.txt", "packed30.png", "day7.txt", "day7-night.txt",
          "yesterday.txt", "never.txt"}},
        {7, {"protected8.txt", "day7.txt", "yesterday.txt", "never.txt"}},
        {1, {"protected8.txt", "yesterday.txt", "never.txt"}},
        {60,
         {"old8.txt", "protected8.txt", "packed30.png", "day7.txt", "day7-night.txt",
          "yesterday.txt", "never.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        reset();
        addAll(rows);
        int purgeSaves = 0;

        PurgeOldItems(table_, c.days, true, working_, kNow, [&] { ++purgeSaves; });

        EXPECT_EQ(captions(), c.left);
        QStringList files = c.left;
        files.sort();
        EXPECT_EQ(contentFiles(), files);
        EXPECT_EQ(triggerSaves_, 0);
        // The callback runs once however many rows went, and not at all when nothing was deleted.
        EXPECT_EQ(purgeSaves, c.left.size() < rows.size() ? 1 : 0);
        // The delete hook must be silent during the purge, as triggerSaves_ shows, yet be in place
        // again afterwards.
        EXPECT_TRUE(table_.hasAfterDelete());
        expectTableRestored();
    }
}

TEST_F(RetentionTest, PurgeOldItemsSavesWhatWasDeletedBeforeAFailure)
{
    const QString folder = QStringLiteral("/proc/self/");
    if (!QFileInfo(folder + QStringLiteral("status")).isFile()) GTEST_SKIP() << "no /proc";
    ItemRow row;
    row.ContentType = 1;
    row.LastUsed = kNow.addDays(-10);
    for (const char* caption : {"no such file", "status", "later"}) {
        row.Caption = QString::fromLatin1(caption);
        table_.append(row);
    }
    int purgeSaves = 0;

    EXPECT_THROW(PurgeOldItems(table_, 7, false, folder, kNow, [&] { ++purgeSaves; }),
                 std::runtime_error);

    EXPECT_EQ(captions(), (QStringList{"status", "later"}));
    // The first row was already gone when the second failed, so the purge must still save before
    // the exception leaves it. Otherwise the stored container would keep a row the table no longer
    // has.
    EXPECT_EQ(purgeSaves, 1);
    EXPECT_EQ(triggerSaves_, 0);
    EXPECT_TRUE(table_.hasAfterDelete());
    expectTableRestored();
}
