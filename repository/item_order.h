#pragma once

#include "repository/item_row.h"

#include <QString>
#include <optional>

namespace keepora {

// The orders the table can be viewed in. Rows with equal keys keep their
// natural order, so walking an index is deterministic.
enum class ItemOrder
{
    Natural,
    CheckLimits,
    LastUsed,
    MostUsed
};

// "" (natural), "checklimits", "lastused", "mostused"; case does not matter.
std::optional<ItemOrder> ItemOrderFromName(const QString& name);

// The value a row is ordered by, already turned so that smaller comes first.
qint64 OrderKey(ItemOrder order, const ItemRow& row);

} // namespace keepora
