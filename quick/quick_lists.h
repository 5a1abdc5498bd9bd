#pragma once

#include <QList>
#include <QString>

namespace keepora {

class ItemTable;

// One item as the quick menu and the sidebar list it.
struct QuickEntry
{
    qint32 id = 0;
    QString caption;     // the whole caption
    int contentType = 0; // also the index of the item's icon
};

struct QuickLists
{
    QList<QuickEntry> lastUsed;  // most recently used first
    QList<QuickEntry> mostUsed;  // most often copied first
    QList<QuickEntry> favorites; // every favourite, in the table's order
};

// The first `lastUsedCount` rows of the "lastused" index, the first
// `mostUsedCount` of "mostused" and every favourite, exactly as walking those
// orders would give them (ties in the table's order), without moving the
// table's cursor, its index or its filter. One pass over the rows, keeping
// only the best few, so a large table is not sorted for ten entries.
QuickLists CollectQuickLists(const ItemTable& table, int lastUsedCount, int mostUsedCount);

// The shown part of a caption in a quick list.
inline constexpr int kQuickCaptionLength = 50;
QString QuickCaption(const QString& caption);

} // namespace keepora
