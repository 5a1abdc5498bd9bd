/*
 * Exercises a table of item rows that is read through a cursor, in a view ordered by a named index
 * and narrowed by filters. The tests change the view, delete and post rows, and check where the
 * cursor lands and which rows a walk then meets. They also check what hooks and observers are
 * told, with and without a suspended update, and that the look-up by content keeps up with the
 * rows. Many of them start from the four rows of FillFour, whose IDs follow the order of
 * appending.
 */
#include "repository/item_table.h"

#include <gtest/gtest.h>

using namespace keepora;

namespace {

const QDateTime kBase = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

// `minutes` counts from kBase, so a larger number means used later. The ID is left alone because
// append gives it. Equal arguments give equal texts, as for rows 1 and 3 of FillFour.
ItemRow Row(int minutes, qint64 timesUsed, bool favorite = false, bool isProtected = false)
{
    ItemRow row;
    row.TheContent = QStringLiteral("item %1 %2").arg(minutes).arg(timesUsed);
    row.LastUsed = kBase.addSecs(60 * minutes);
    row.TimesUsed = timesUsed;
    row.Favorite = favorite;
    row.Protected = isProtected;
    return row;
}

// Moves the table's own cursor and leaves it at the end. A test that needs a certain current row
// has to check it before the walk or locate it again afterwards.
QList<qint32> Walk(ItemTable& table)
{
    QList<qint32> ids;
    for (table.first(); !table.eof(); table.next())
        ids.append(table.current().ID);
    return ids;
}

// IDs 1..4; 1 and 3 tie on both keys, so ties show whether natural order holds.
void FillFour(ItemTable& table)
{
    table.append(Row(2, 5, true));
    table.append(Row(0, 1, false));
    table.append(Row(2, 5, true, true));
    table.append(Row(1, 0, true));
}

// Writes each notification down as text in the order it arrives, so one comparison checks the
// kind, the index and the sequence.
struct Recorder : ItemTableObserver
{
    QStringList calls;
    void rowsAboutToBeReset() override { calls << QStringLiteral("aboutToReset"); }
    void rowsReset() override { calls << QStringLiteral("reset"); }
    void rowInserted(int i) override { calls << QStringLiteral("inserted %1").arg(i); }
    void rowChanged(int i) override { calls << QStringLiteral("changed %1").arg(i); }
    void rowRemoved(int i) override { calls << QStringLiteral("removed %1").arg(i); }
};

} // namespace

TEST(ItemTable, IndexesOrderRowsAndKeepNaturalOrderOnTies)
{
    // Rows 1 to 4 were used at minutes 2, 0, 2, 1 and 5, 1, 5, 0 times. checklimits thus gives
    // minutes 0, 1, 2, 2, lastused gives 2, 2, 1, 0, and mostused gives 5, 5, 1, 0 uses. Row 1
    // stays before row 3 in each, so lastused is not simply checklimits reversed.
    const struct
    {
        QString index;
        QList<qint32> ids;
    } cases[] = {
        {QString(), {1, 2, 3, 4}},
        {QStringLiteral("checklimits"), {2, 4, 1, 3}},
        {QStringLiteral("lastused"), {1, 3, 4, 2}},
        {QStringLiteral("mostused"), {1, 3, 2, 4}},
    };
    ItemTable table;
    FillFour(table);
    for (const auto& c : cases) {
        table.setIndexName(c.index);
        EXPECT_EQ(Walk(table), c.ids) << qPrintable(c.index);
    }
}

TEST(ItemTable, ChangingTheViewKeepsAVisibleCurrentRowElseGoesToTheFirst)
{
    ItemTable table;
    FillFour(table);
    ASSERT_TRUE(table.locate(4));
    table.setIndexName(QStringLiteral("lastused"));
    EXPECT_EQ(table.currentId(), 4);
    table.setFavoriteFilter(true);
    EXPECT_EQ(table.currentId(), 4);
    EXPECT_FALSE(table.locate(2)) << "row 2 is no favourite";
    EXPECT_EQ(table.currentId(), 4);

    ASSERT_TRUE(table.locate(4));
    // Hides the current row itself. The cursor then goes to the first row in lastused order, which
    // is row 1.
    table.setFilter([](const ItemRow& row) { return row.ID != 4; });
    EXPECT_EQ(table.currentId(), 1);
}

TEST(ItemTable, DeletingWhileWalkingAFilteredViewVisitsEveryRowOnce)
{
    // Removing the unprotected favourites, the way old items are purged.
    for (const bool suspended : {false, true}) {
        ItemTable table;
        FillFour(table);
        table.append(Row(3, 2, true)); // 5: the last row of the view is deleted too
        int deletes = 0;
        table.setAfterDelete([&deletes] { ++deletes; });
        if (suspended) table.beginUpdate();
        table.setFavoriteFilter(true);
        QList<qint32> visited;
        table.first();
        // deleteCurrent already puts the following row under the cursor, so next is called only
        // for a row that stays; calling it after a deletion would skip one. Here 1 is deleted, 3
        // is protected and stepped over, then 4 and 5 are deleted, and the walk ends.
        while (!table.eof()) {
            visited.append(table.current().ID);
            if (table.current().Protected)
                table.next();
            else
                table.deleteCurrent();
        }
        table.clearFilter();
        if (suspended) table.endUpdate();

        EXPECT_EQ(visited, (QList<qint32>{1, 3, 4, 5})) << suspended;
        // The hook runs once for each deleted row, also between beginUpdate and endUpdate.
        EXPECT_EQ(deletes, 3);
        EXPECT_EQ(Walk(table), (QList<qint32>{2, 3}));
        ASSERT_EQ(table.rows().size(), 2u);
        // Row 3 has moved up in the table by now, so finding it by ID must still give its own
        // data, the 5 uses.
        EXPECT_EQ(table.findById(3)->TimesUsed, 5);
        EXPECT_EQ(table.findById(1), nullptr);
    }
}

TEST(ItemTable, DeletingTheLastRowOfTheViewEndsTheWalk)
{
    ItemTable table;
    FillFour(table);
    table.setIndexName(QStringLiteral("checklimits"));
    ASSERT_TRUE(table.locate(3)); // last in this order
    // The order is 2, 4, 1, 3, so no row follows to take the place of 3. The cursor falls back to
    // row 1 but reports the end, which is what stops a loop that deletes as it walks.
    table.deleteCurrent();
    EXPECT_TRUE(table.eof());
    EXPECT_EQ(table.currentId(), 1);
}

TEST(ItemTable, PostMovesTheRowWithinTheViewAndTheCursorFollows)
{
    ItemTable table;
    FillFour(table);
    table.setIndexName(QStringLiteral("lastused"));
    ASSERT_TRUE(table.locate(2));
    ItemRow used = table.current();
    // One hour after kBase is later than the two minutes of rows 1 and 3, so row 2 goes from last
    // to first in this order.
    used.LastUsed = kBase.addSecs(3600);
    used.ID = 99; // ignored: the ID is the table's
    table.post(used);
    EXPECT_EQ(table.currentId(), 2);
    EXPECT_EQ(Walk(table), (QList<qint32>{2, 1, 3, 4}));

    table.setFavoriteFilter(true);
    ASSERT_TRUE(table.locate(3));
    ItemRow unmarked = table.current();
    unmarked.Favorite = false;
    table.post(unmarked);
    EXPECT_EQ(table.currentId(), 4) << "the row after it takes its place";
    EXPECT_EQ(Walk(table), (QList<qint32>{1, 4}));
}

TEST(ItemTable, IdsAreNeverReusedAndReplaceAllTakesIdsAsGiven)
{
    ItemTable table;
    int posts = 0;
    table.setAfterPost([&posts] { ++posts; });
    FillFour(table);
    table.locate(4);
    table.deleteCurrent();
    EXPECT_EQ(table.append(Row(0, 0)), 5);
    // Four appends from FillFour and one more make five; the deletion does not count as a post. ID
    // 4 was free again, yet the new row got 5.
    EXPECT_EQ(posts, 5);

    std::vector<ItemRow> rows(3);
    rows[0].ID = 9;
    rows[1].ID = 4;
    rows[2].ID = 9; // a duplicate gets a number of its own
    // The IDs 9, 4, 9 come out as 4, 9, 10: the rows are walked by ID, the second 9 gets the
    // number past the highest, and the next append goes on from there with 11. Loading rows this
    // way does not run the post hook.
    table.replaceAll(rows);
    EXPECT_EQ(posts, 5);
    EXPECT_EQ(Walk(table), (QList<qint32>{4, 9, 10}));
    EXPECT_EQ(table.append(Row(0, 0)), 11);
}

TEST(ItemTable, ObserversGetNaturalIndexesOrOneResetWhileSuspended)
{
    ItemTable table;
    FillFour(table);
    Recorder recorder;
    table.addObserver(&recorder);
    table.setIndexName(QStringLiteral("lastused")); // view order must not leak into indexes
    table.locate(3);
    table.post(table.current());
    table.deleteCurrent();
    table.append(Row(5, 0));
    // Indexes count from 0 in natural order: row 3 is at 2, although it comes second under
    // lastused. Its removal leaves three rows, so the appended one is inserted at 3. Posting a row
    // without changes is reported too.
    EXPECT_EQ(recorder.calls, (QStringList{"changed 2", "removed 2", "inserted 3"}));

    recorder.calls.clear();
    table.beginUpdate();
    table.first();
    table.deleteCurrent();
    table.append(Row(6, 0));
    table.deleteCurrent();
    EXPECT_EQ(recorder.calls, QStringList{"aboutToReset"});
    table.endUpdate();
    EXPECT_EQ(recorder.calls, (QStringList{"aboutToReset", "reset"}));
    // Four rows before the suspended part, less two deletions and plus one append, make three.
    EXPECT_EQ(table.totalCount(), 3);
    EXPECT_EQ(static_cast<int>(table.rows().size()), 3);
}

// Repeat copies are found through the content index, which follows every
// change of the table whether it was built before the change or after.
TEST(ItemTable, IdsWithContentFollowAppendsPostsDeletionsAndLoads)
{
    for (const bool builtFirst : {true, false}) {
        SCOPED_TRACE(builtFirst ? "index built at once" : "index built at the first look-up");
        ItemTable table;
        auto text = [](const char* s) {
            ItemRow row;
            row.TheContent = QString::fromUtf8(s);
            return row;
        };
        table.replaceAll({});
        // With the index built here, the changes below have to update it. Otherwise the first
        // idsWithContent builds it from rows that have already been appended.
        if (builtFirst) table.prepareContentIndex();
        const qint32 a = table.append(text("same"));
        const qint32 b = table.append(text("other"));
        const qint32 c = table.append(text("same"));
        table.append(text("samE")); // same length, other text
        EXPECT_EQ(table.idsWithContent(QStringLiteral("same")), (QList<qint32>{a, c}));
        ASSERT_TRUE(table.locate(c));
        // The posted row carries no ID of its own; it replaces the current row, which stays c. The
        // text "same" must then lose c, and "changed" must find it.
        table.post(text("changed"));
        ASSERT_TRUE(table.locate(b));
        table.deleteCurrent();
        EXPECT_EQ(table.idsWithContent(QStringLiteral("same")), QList<qint32>{a});
        EXPECT_EQ(table.idsWithContent(QStringLiteral("changed")), QList<qint32>{c});
        EXPECT_TRUE(table.idsWithContent(QStringLiteral("other")).isEmpty());
        EXPECT_TRUE(table.idsWithContent(QStringLiteral("absent")).isEmpty());

        std::vector<ItemRow> loaded{text("x"), text("y"), text("x")};
        for (int i = 0; i < 3; ++i)
            loaded[std::size_t(i)].ID = 10 + i;
        // Replaces all the rows at once, so the look-ups must find the new IDs 10 and 12 and
        // nothing of the texts held before.
        table.replaceAll(loaded);
        if (builtFirst) table.prepareContentIndex();
        EXPECT_EQ(table.idsWithContent(QStringLiteral("x")), (QList<qint32>{10, 12}));
        EXPECT_TRUE(table.idsWithContent(QStringLiteral("same")).isEmpty());
    }
}
