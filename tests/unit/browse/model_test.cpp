// The item model's pieces that carry rules of their own: the search pattern,
// the date format, grouping and the model's follow-up of table changes.
#include "browse/model/date_format.h"
#include "browse/model/item_grouping.h"
#include "browse/model/item_model.h"
#include "browse/model/item_search.h"
#include "browse/model/newest_first.h"
#include "browse/views/table_view.h"

#include <QAbstractItemModelTester>
#include <QSortFilterProxyModel>
#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <random>

using namespace keepora;

// Checks the rules behind the item list, first those that are plain functions: search patterns,
// stored date formats and the periods of the last use. The other tests change an ItemTable and let
// the changes run through the model, the search filter and the sorting or grouping on top, then
// compare what comes out at the end. Model testers in fatal mode watch the signals on the way and
// abort at the first one that does not fit the data. Each layer keeps a reference to the one
// below, so the objects are declared from the table upwards and destroyed in reverse.
TEST(LikePattern, Matches)
{
    // A percent sign stands for any run of characters, even none, and an underscore for exactly
    // one. Letter case is ignored and the pattern must cover the whole text. So "%a_c%" finds
    // "zzaXcz" but not "ac", and "abc" does not match "abcd". For "%a%b" on "aXbYb" the matcher
    // must not settle for the first b, as "Yb" would be left over; it has to go on to the last
    // one.
    const struct
    {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"%abc%", "xxABCxx", true},
        {"%abc%", "ab c", false},
        {"%a_c%", "zzaXcz", true},
        {"%a_c%", "ac", false},
        {"%a%c%", "a long way to c", true},
        {"%%%", "", true},
        {"%100%%", "100 percent", true},
        {"abc", "abcd", false},
        {"%ä%", "BÄR", true},
        {"%a%b", "aXbYb", true},
        {"%a%b", "aXbY", false},
    };
    // Decoded from UTF-8 first, so that ä and Ä are compared as letters and not as bytes.
    for (const auto& c : cases)
        EXPECT_EQ(LikePattern(QString::fromUtf8(c.pattern))
                      .matches(QStringView(QString::fromUtf8(c.text))),
                  c.matches)
            << c.pattern << " on " << c.text;
}

TEST(DateFormat, StoredPatternsBecomeQtPatterns)
{
    // Day, month, minute and second have one digit, which shows whether a pattern pads with zeros.
    // The hour of 14 tells the 24-hour clock from the 12-hour one.
    const QDateTime when(QDate(2026, 3, 7), QTime(14, 5, 9));
    // In stored patterns "n" is always the minute, while "mm" is the month unless it follows the
    // hour: "yyyy-mm-dd hh:mm" gives 2026-03-07 14:05. With "am/pm" the 14 becomes 2, and text in
    // quotes is copied as it is.
    const struct
    {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"dd/mm/yyyy hh:nn", "07/03/2026 14:05"},
        {"d/m/yy h:nn:ss", "7/3/26 14:05:09"},
        {"yyyy-mm-dd hh:mm", "2026-03-07 14:05"}, // minutes after the hour
        {"dd.mm.yyyy h:nn am/pm", "07.03.2026 2:05 pm"},
        {"mmmm d, yyyy", "March 7, 2026"},
        {"dd \"of\" mmm", "07 of Mar"},
    };
    // Both sides are put in lower case, so the spelling of am and pm or of month names does not
    // decide the result.
    for (const auto& c : cases)
        EXPECT_EQ(
            when.toString(QtDateTimePattern(QString::fromUtf8(c.stored))).toLower().toStdString(),
            QString::fromUtf8(c.shown).toLower().toStdString())
            << c.stored;
}

TEST(LastUsedFilter, OffersNoFuturePeriods)
{
    const QDate today(2026, 12, 15); // a Tuesday
    // Takes noon in local time and converts it to UTC. Noon is far from midnight, so a small shift
    // does not move it to another day.
    const auto utc = [](const QDate& day) { return QDateTime(day, QTime(12, 0)).toUTC(); };
    for (LastUsedPeriod period : LastUsedFilterPeriods()) {
        // Nothing in the future belongs to any period but "(All)".
        EXPECT_EQ(InLastUsedPeriod(utc(today.addDays(1)), period, today),
                  period == LastUsedPeriod::All)
            << LastUsedPeriodText(period).toStdString();
    }
    EXPECT_TRUE(InLastUsedPeriod(utc(today), LastUsedPeriod::Today, today));
    // Periods follow the calendar and not a number of days. The 8th lies in the week before. The
    // 14th is the Monday of the running week and does not count as last week, although it is only
    // a day ago.
    EXPECT_TRUE(InLastUsedPeriod(utc(QDate(2026, 12, 8)), LastUsedPeriod::LastWeek, today));
    EXPECT_FALSE(InLastUsedPeriod(utc(QDate(2026, 12, 14)), LastUsedPeriod::LastWeek, today));
    // Only 15 days back, yet in the month before, so it belongs to the last month.
    EXPECT_TRUE(InLastUsedPeriod(utc(QDate(2026, 11, 30)), LastUsedPeriod::LastMonth, today));
    EXPECT_TRUE(InLastUsedPeriod(utc(QDate(2025, 6, 1)), LastUsedPeriod::LastYear, today));
    EXPECT_TRUE(InLastUsedPeriod(utc(QDate(2024, 6, 1)), LastUsedPeriod::Earlier, today));
}

// The model and the grouping stay consistent through every kind of table
// change (the model tester checks every signal against the data).
TEST(ItemModel, FollowsTableChangesThroughProxiesAndGroups)
{
    ItemTable table;
    ItemModel model(table);
    QAbstractItemModelTester modelTest(&model,
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The chain runs from the model through the search filter and the sorting proxy to the
    // grouping, so a single table change has to pass through all of them.
    ItemSearchFilter search(model);
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&search);
    sorted.setSortRole(ItemModel::SortRole);
    sorted.sort(ItemModel::ColCaption);
    ItemGrouping grouped(sorted, ItemModel::ColGroup);
    QAbstractItemModelTester groupTest(&grouped,
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Returns the ID that the table gives the new row; locate() takes it later to find the row
    // again.
    auto add = [&](const QString& caption, const QString& group) {
        ItemRow row;
        row.Caption = caption;
        row.Group = group;
        return table.append(row);
    };
    add(QStringLiteral("b"), QStringLiteral("Work"));
    add(QStringLiteral("a"), QStringLiteral("work"));
    const qint32 c = add(QStringLiteral("c"), QStringLiteral("Home"));
    EXPECT_EQ(model.rowCount(), 3);
    ASSERT_EQ(grouped.rowCount(), 2) << "groups ignore letter case";
    // Groups in the order of their values; rows sorted by caption within.
    EXPECT_TRUE(grouped.index(0, 0).data().toString().startsWith(QStringLiteral("Group: Home")));
    EXPECT_EQ(grouped.index(1, 0).data(ItemGrouping::GroupCountRole).toInt(), 2);
    // "b" was added before "a", so finding "a" as the first child of the group proves that the
    // rows are sorted within it.
    EXPECT_EQ(grouped.index(0, ItemModel::ColCaption, grouped.index(1, 0)).data().toString(),
              QStringLiteral("a"));

    // locate() makes the row current, and post() writes to the current row. The row is therefore
    // copied, changed and posted as a whole.
    ASSERT_TRUE(table.locate(c));
    ItemRow moved = table.current();
    moved.Group = QStringLiteral("Work");
    table.post(moved);
    // Home has lost its only row and must disappear, while Work grows from 2 to 3.
    ASSERT_EQ(grouped.rowCount(), 1);
    EXPECT_EQ(grouped.index(0, 0).data(ItemGrouping::GroupCountRole).toInt(), 3);

    search.setSearchText(QStringLiteral("c"));
    EXPECT_EQ(sorted.rowCount(), 1);
    search.clearSearch();
    table.deleteCurrent();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(grouped.index(0, 0).data(ItemGrouping::GroupCountRole).toInt(), 2);
    table.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(grouped.rowCount(), 0);
}

// The card view's order (newest use first, the newer ID first on a tie)
// holds through every change the table makes, and a row held by the view
// (its current card) stays the same row while others come, go and move.
TEST(NewestFirst, KeepsTheOrderOfAFullSortThroughEveryChange)
{
    ItemTable table;
    ItemModel model(table);
    ItemSearchFilter search(model);
    NewestFirst newest(model, search);
    QAbstractItemModelTester tester(&newest, QAbstractItemModelTester::FailureReportingMode::Fatal);

    const QDateTime base(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    // Few distinct moments, so ties are common; some rows never used.
    auto moment = [&](int n) { return n % 7 == 0 ? QDateTime() : base.addSecs(60 * (n % 5)); };
    // Works out the right order from scratch. Pairs of time and ID are sorted downwards, so the ID
    // settles a tie in favour of the newer row, and LLONG_MIN puts rows that were never used at
    // the end. It reads the filter's rows and so also holds during a search.
    auto expected = [&] {
        std::vector<std::pair<qint64, qint32>> rows;
        for (int r = 0; r < search.rowCount(); ++r) {
            const ItemRow& row = model.rowAt(search.modelRow(r));
            rows.push_back(
                {row.LastUsed.isValid() ? row.LastUsed.toMSecsSinceEpoch() : LLONG_MIN, row.ID});
        }
        std::sort(rows.begin(), rows.end(), std::greater<>());
        QList<qint32> ids;
        for (const auto& row : rows)
            ids << row.second;
        return ids;
    };
    // Follows each shown row down through the filter to the model and takes its ID, so both lists
    // can be compared directly.
    auto shown = [&] {
        QList<qint32> ids;
        for (int r = 0; r < newest.rowCount(); ++r)
            ids << model.rowAt(search.modelRow(newest.mapToSource(newest.index(r, 0)).row())).ID;
        return ids;
    };

    // IDs of deleted rows stay in this list. A later step may draw one of them; locate() then
    // fails and the step does nothing.
    std::vector<qint32> ids;
    for (int n = 0; n < 40; ++n) {
        ItemRow row;
        // The words are only labels for the search: multiples of 3 are called "even", all others
        // "odd".
        row.Caption = QStringLiteral("%1 item %2")
                          .arg(n % 3 ? QStringLiteral("odd") : QStringLiteral("even"))
                          .arg(n);
        row.LastUsed = moment(n);
        ids.push_back(table.append(row));
    }
    ASSERT_EQ(shown(), expected());

    // The view holds a card while the rest changes around it.
    const qint32 heldId = ids[5];
    auto heldRow = [&](const QPersistentModelIndex& held) {
        return model.rowAt(search.modelRow(newest.mapToSource(held).row())).ID;
    };
    // The second round goes on with the table as the first one left it.
    for (bool searching : {false, true}) {
        if (searching) search.setSearchText(QStringLiteral("odd"));
        int held = 0;
        for (int r = 0; r < newest.rowCount(); ++r)
            if (model.rowAt(search.modelRow(newest.mapToSource(newest.index(r, 0)).row())).ID ==
                heldId)
                held = r;
        // Only correct signals for inserted, removed and moved rows keep a persistent index on its
        // row. A model that simply reset itself would show the right order but make this index
        // invalid.
        const QPersistentModelIndex card(newest.index(held, 0));
        ASSERT_EQ(heldRow(card), heldId);

        // Fixed seeds give the same steps on every run, so a step number from a failure can be
        // reached again.
        std::mt19937 random(searching ? 7 : 3);
        for (int step = 0; step < 300; ++step) {
            const qint32 id = ids[random() % ids.size()];
            switch (random() % 4) {
            case 0: { // used again: moves to its new place
                if (id == heldId || !table.locate(id)) break;
                ItemRow row = table.current();
                // The new time may also be invalid, which sends a used row back among those never
                // used.
                row.LastUsed = moment(int(random() % 50));
                table.post(row);
                break;
            }
            case 1: { // a new copy
                ItemRow row;
                row.Caption =
                    QStringLiteral("%1 new %2")
                        .arg(random() % 2 ? QStringLiteral("odd") : QStringLiteral("even"))
                        .arg(step);
                row.LastUsed = moment(int(random() % 50));
                ids.push_back(table.append(row));
                break;
            }
            case 2: // deleted
                if (id != heldId && table.locate(id)) table.deleteCurrent();
                break;
            case 3: { // edited so that the search no longer (or again) finds it
                if (id == heldId || !table.locate(id)) break;
                ItemRow row = table.current();
                row.Caption = row.Caption.toString().startsWith(QLatin1String("odd"))
                                  ? QStringLiteral("even ") + row.Caption.toString()
                                  : QStringLiteral("odd ") + row.Caption.toString();
                table.post(row);
                break;
            }
            }
            // Compared after every step, so a failure names the change that broke the order.
            ASSERT_EQ(shown(), expected())
                << "step " << step << (searching ? " while searching" : "");
            ASSERT_TRUE(card.isValid());
            ASSERT_EQ(heldRow(card), heldId) << "step " << step;
        }
    }
    // Rows the search had hidden come back and must take their right places among the others.
    search.clearSearch();
    EXPECT_EQ(shown(), expected());
    table.clear();
    EXPECT_EQ(newest.rowCount(), 0);
}
