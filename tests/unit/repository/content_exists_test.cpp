/*
 * Checks that ContentExists picks the same row as a plain walk of the active view, under several
 * indexes and filters. A hit makes the found row current and a miss leaves the current row alone;
 * the first test checks both. The second test changes rows between lookups, so an answer kept from
 * before an edit would show up as wrong.
 */
#include "repository/item_ops.h"
#include "repository/item_table.h"

#include <gtest/gtest.h>

using namespace keepora;

namespace {

const QDateTime kBase = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

// IDs 1..5: two equal "Hello" rows, a "hello" that differs only in case.
void Fill(ItemTable& table)
{
    // The equal rows, IDs 1 and 3, differ in their favorite flag, so the favorite filter moves the
    // first "Hello" from 1 to 3.
    const struct
    {
        const char* content;
        int minutes;
        qint64 timesUsed;
        bool favorite;
    } rows[] = {
        {"Hello", 0, 3, false}, {"hello", 1, 0, true}, {"Hello", 2, 1, true},
        {"x", 3, 9, false},     {"", 4, 0, true},
    };
    for (const auto& r : rows) {
        ItemRow row;
        row.TheContent = QString::fromUtf8(r.content);
        row.LastUsed = kBase.addSecs(60 * r.minutes);
        row.TimesUsed = r.timesUsed;
        row.Favorite = r.favorite;
        table.append(row);
    }
}

// What walking the active view from its first row finds.
qint32 ScanView(ItemTable& table, const QString& text)
{
    for (table.first(); !table.eof(); table.next()) {
        if (table.current().TheContent == text) return table.current().ID;
    }
    // 0 can stand for no match because the IDs start at 1.
    return 0;
}

} // namespace

TEST(ContentExists, AnswersLikeAWalkOfTheActiveView)
{
    // "HELLO" and "Hello " match no row, since case and trailing space count; the empty text
    // matches row 5.
    const QStringList texts = {"Hello", "hello", "HELLO", "x", "", "Hello "};
    const auto setups = std::vector<std::function<void(ItemTable&)>>{
        [](ItemTable&) {},
        [](ItemTable& t) { t.setIndexName(QStringLiteral("lastused")); },
        [](ItemTable& t) { t.setIndexName(QStringLiteral("mostused")); },
        [](ItemTable& t) { t.setFavoriteFilter(true); },
        [](ItemTable& t) {
            t.setIndexName(QStringLiteral("checklimits"));
            t.setFilter([](const ItemRow& row) { return row.ID != 1; });
        },
    };
    for (std::size_t s = 0; s < setups.size(); ++s) {
        for (const QString& text : texts) {
            // Both lookups can move the current row, so each pair of setup and text starts with a
            // fresh table.
            ItemTable table;
            Fill(table);
            setups[s](table);
            const qint32 expected = ScanView(table, text);
            table.first();
            table.next(); // somewhere other than where a match would put it
            const qint32 before = table.currentId();

            const bool found = ContentExists(table, text);
            EXPECT_EQ(found, expected != 0) << s << " " << qPrintable(text);
            EXPECT_EQ(table.currentId(), found ? expected : before) << s << " " << qPrintable(text);
        }
    }
}

TEST(ContentExists, FollowsPostsDeletesAndReloads)
{
    ItemTable table;
    Fill(table);
    ASSERT_TRUE(ContentExists(table, QStringLiteral("Hello")));
    EXPECT_EQ(table.currentId(), 1);

    // The hit above left row 1 current, so this is the row that becomes "Bye", and only row 3
    // still holds "Hello".
    ItemRow changed = table.current();
    changed.TheContent = QStringLiteral("Bye");
    table.post(changed);
    EXPECT_TRUE(ContentExists(table, QStringLiteral("Hello")));
    EXPECT_EQ(table.currentId(), 3);
    EXPECT_TRUE(ContentExists(table, QStringLiteral("Bye")));
    EXPECT_EQ(table.currentId(), 1);

    table.locate(3);
    table.deleteCurrent();
    EXPECT_FALSE(ContentExists(table, QStringLiteral("Hello")));

    std::vector<ItemRow> rows = table.rows();
    rows.front().TheContent = QStringLiteral("Hello");
    table.replaceAll(rows);
    EXPECT_TRUE(ContentExists(table, QStringLiteral("Hello")));
    EXPECT_FALSE(ContentExists(table, QStringLiteral("Bye")));

    table.clear();
    EXPECT_FALSE(ContentExists(table, QStringLiteral("Hello")));
    ItemRow fresh;
    fresh.TheContent = QStringLiteral("Hello");
    // The ID is taken from append, so the test does not depend on where numbering goes on after a
    // clear.
    const qint32 id = table.append(fresh);
    table.first();
    EXPECT_TRUE(ContentExists(table, QStringLiteral("Hello")));
    EXPECT_EQ(table.currentId(), id);
}
