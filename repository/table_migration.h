#pragma once

#include "repository/container_packet.h"
#include "repository/item_row.h"

#include <QList>
#include <vector>

namespace keepora {

// True when the packet's columns are the table's own: the same number, and
// each packet column names a table column of the same type and size.
bool LayoutMatches(const QList<ColumnDef>& packetColumns);

// True when some packet column has no place in the table (an unknown name or
// a type that cannot be converted), so migrating would lose its values.
bool DropsColumns(const QList<ColumnDef>& packetColumns);

// The rows of a packet of the table's own layout, IDs kept.
std::vector<ItemRow> TakeRows(TablePacket&& packet);

// The rows of a packet of another layout: values copied by column name and
// converted where the types differ, defaults elsewhere, IDs numbered anew.
// Keeps the user interface responsive on large tables.
std::vector<ItemRow> MigrateRows(TablePacket&& packet);

} // namespace keepora
