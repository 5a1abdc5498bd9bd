// The three quick lists: the first rows of the "lastused" and "mostused"
// orders and every favourite, as walking the table's indexes gives them.
#include "quick/quick_lists.h"
#include "repository/item_table.h"
#include "tests/unit/common/qt_print.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace keepora::test {
namespace {

// Reduces the entries to their ids, keeping the order, so that they compare directly with a walk
// over the table.
QList<qint32> Ids(const QList<QuickEntry>& entries)
{
    QList<qint32> ids;
    for (const QuickEntry& e : entries)
        ids << e.id;
    return ids;
}

// What walking the named index from its first row gives.
QList<qint32> WalkIndex(ItemTable& table, const QString& index, int count)
{
    // The plain way to get the expected rows: set the index, start at the first row and take up to
    // `count` ids. It moves the cursor and leaves the table without an index name, so whatever a
    // test wants to know about either must be checked before this runs.
    table.setIndexName(index);
    QList<qint32> ids;
    table.first();
    for (int counter = 1; !table.eof() && counter <= count; ++counter) {
        ids << table.currentId();
        table.next();
    }
    table.setIndexName(QString());
    return ids;
}

TEST(QuickLists, EqualWalkingTheIndexesWithTiesInTableOrderAndLeaveTheCursorAlone)
{
    ItemTable table;
    const QDateTime base(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    // A fixed seed and a fixed base time give the same rows on every run.
    QRandomGenerator random(7);
    for (int i = 0; i < 300; ++i) {
        ItemRow row;
        row.Caption = QStringLiteral("item %1").arg(i);
        // Few distinct values, so that many rows tie.
        row.LastUsed = base.addSecs(random.bounded(20));
        row.TimesUsed = random.bounded(5);
        row.Favorite = random.bounded(4) == 0;
        table.append(row);
    }
    // An index and a row that the lists don't use themselves, so a cursor left somewhere else
    // would show.
    table.setIndexName(QStringLiteral("checklimits"));
    table.locate(42);

    const QuickLists lists = CollectQuickLists(table, 10, 25);
    EXPECT_EQ(table.currentId(), 42);
    EXPECT_EQ(table.indexName(), QStringLiteral("checklimits"));

    table.setIndexName(QString());
    EXPECT_EQ(Ids(lists.lastUsed), WalkIndex(table, QStringLiteral("lastused"), 10));
    EXPECT_EQ(Ids(lists.mostUsed), WalkIndex(table, QStringLiteral("mostused"), 25));
    // No index is set at this point, so the favourites are expected in table order.
    table.setFavoriteFilter(true);
    QList<qint32> favourites;
    for (table.first(); !table.eof(); table.next())
        favourites << table.currentId();
    EXPECT_EQ(Ids(lists.favorites), favourites);
    // Guards the test data: with more than 25 favourites, a list wrongly cut at either limit above
    // would be noticed.
    EXPECT_GT(favourites.size(), 25);
}

TEST(QuickLists, AShortTableGivesWhatItHasAndNoFavouritesGiveAnEmptyList)
{
    ItemTable table;
    for (int i = 0; i < 3; ++i) {
        ItemRow row;
        row.Caption = QString(80, QChar(u'a' + i));
        row.ContentType = 5;
        table.append(row);
    }
    // The limit of 10 is more than the three rows, so all of them come; a limit of 0 gives an
    // empty list.
    const QuickLists lists = CollectQuickLists(table, 10, 0);
    EXPECT_EQ(lists.lastUsed.size(), 3);
    EXPECT_TRUE(lists.mostUsed.isEmpty());
    EXPECT_TRUE(lists.favorites.isEmpty());
    // The entry keeps the whole caption of 80 characters. Only QuickCaption cuts it, here to 50.
    EXPECT_EQ(lists.lastUsed.first().caption.size(), 80);
    EXPECT_EQ(lists.lastUsed.first().contentType, 5);
    EXPECT_EQ(QuickCaption(lists.lastUsed.first().caption).size(), 50);
}

} // namespace
} // namespace keepora::test
