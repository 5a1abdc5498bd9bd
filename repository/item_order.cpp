#include "repository/item_order.h"

#include <limits>

namespace keepora {

std::optional<ItemOrder> ItemOrderFromName(const QString& name)
{
    if (name.isEmpty()) return ItemOrder::Natural;
    if (name.compare(QLatin1String("checklimits"), Qt::CaseInsensitive) == 0)
        return ItemOrder::CheckLimits;
    if (name.compare(QLatin1String("lastused"), Qt::CaseInsensitive) == 0)
        return ItemOrder::LastUsed;
    if (name.compare(QLatin1String("mostused"), Qt::CaseInsensitive) == 0)
        return ItemOrder::MostUsed;
    return std::nullopt;
}

namespace {

// A row without a time sorts before every real time, as an empty date field
// does in a table ordered by date.
qint64 TimeKey(const QDateTime& time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min() + 1;
}

// Negation that cannot overflow: keys are never the minimum itself.
qint64 Descending(qint64 key)
{
    return -key;
}

} // namespace

qint64 OrderKey(ItemOrder order, const ItemRow& row)
{
    switch (order) {
    case ItemOrder::Natural:
        return 0;
    case ItemOrder::CheckLimits:
        return TimeKey(row.LastUsed);
    case ItemOrder::LastUsed:
        return Descending(TimeKey(row.LastUsed));
    case ItemOrder::MostUsed:
        return row.TimesUsed == std::numeric_limits<qint64>::min()
                   ? std::numeric_limits<qint64>::max()
                   : Descending(row.TimesUsed);
    }
    return 0;
}

} // namespace keepora
