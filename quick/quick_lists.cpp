/*
 * Builds the quick lists in memory from the rows of an item table, which it only reads. The two
 * ranked lists come from FirstInOrder, which keeps a bounded heap while it passes over the rows
 * and then turns it into a list; favourites are picked in a plain pass without a limit.
 */
#include "quick/quick_lists.h"

#include "repository/item_order.h"
#include "repository/item_table.h"

#include <algorithm>
#include <queue>
#include <vector>

namespace keepora {

namespace {

QuickEntry EntryOf(const ItemRow& row)
{
    return QuickEntry{row.ID, row.Caption, row.ContentType};
}

QList<QuickEntry> FirstInOrder(const std::vector<ItemRow>& rows, ItemOrder order, int count)
{
    // Zero would leave the heap empty when top() is called, and a negative count would become a
    // huge size_t.
    if (count <= 0) return {};
    // (key, natural position): the same order as the index walks. The heap
    // holds the best `count` seen so far with the worst on top.
    using Keyed = std::pair<qint64, std::size_t>;
    std::priority_queue<Keyed> best;
    const std::size_t wanted = static_cast<std::size_t>(count);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Keyed keyed{OrderKey(order, rows[i]), i};
        // Smaller keys rank first. With count 2 and keys 5, 3, 4 the heap fills with 5 and 3, then
        // 4 replaces 5. On equal keys the later row has the larger position and does not displace
        // the earlier one.
        if (best.size() < wanted) {
            best.push(keyed);
        } else if (keyed < best.top()) {
            best.pop();
            best.push(keyed);
        }
    }
    std::vector<Keyed> sorted;
    sorted.reserve(best.size());
    while (!best.empty()) {
        sorted.push_back(best.top());
        best.pop();
    }
    QList<QuickEntry> entries;
    entries.reserve(static_cast<qsizetype>(sorted.size()));
    // The heap gave up its worst entry first, so reading backwards puts the best in front.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        entries << EntryOf(rows[it->second]);
    return entries;
}

} // namespace

QuickLists CollectQuickLists(const ItemTable& table, int lastUsedCount, int mostUsedCount)
{
    const std::vector<ItemRow>& rows = table.rows();
    QuickLists lists;
    lists.lastUsed = FirstInOrder(rows, ItemOrder::LastUsed, lastUsedCount);
    lists.mostUsed = FirstInOrder(rows, ItemOrder::MostUsed, mostUsedCount);
    for (const ItemRow& row : rows) {
        if (row.Favorite) lists.favorites << EntryOf(row);
    }
    return lists;
}

QString QuickCaption(const QString& caption)
{
    return caption.left(kQuickCaptionLength);
}

} // namespace keepora
