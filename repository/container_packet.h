#pragma once

#include "repository/item_row.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <limits>
#include <optional>
#include <vector>

namespace keepora {

class ItemTable;

// The binary packet that holds a whole table: it describes its own columns,
// so a packet written by another version of the program can still be read.
//
//   "KPTB", u32 format version
//   u32 column count; per column: u32 name length, UTF-16 name, u8 type, u32 size
//   u64 row count; per row, per column, the value by type:
//     AutoInc/Int32 i32, Int64 i64, Boolean u8, Double f64,
//     DateTime i64 milliseconds since the epoch (UTC), kNullTime for none,
//     WideString/WideMemo u32 length in UTF-16 units + the UTF-16 units
//   u32 CRC-32 of every byte before it
//
// All numbers little-endian.
inline constexpr qint64 kNullTime = std::numeric_limits<qint64>::min();
inline constexpr quint32 kPacketVersion = 1;

// The values of one column; only the member for its type is filled.
struct PacketColumn
{
    std::vector<qint64> integers; // AutoInc, Int32, Int64, Boolean
    std::vector<double> reals;    // Double
    std::vector<qint64> times;    // DateTime, as stored
    std::vector<QString> texts;   // WideString, WideMemo
};

struct TablePacket
{
    QList<ColumnDef> columns;
    std::vector<PacketColumn> values; // parallel to columns
    qsizetype rowCount = 0;

    // One value as a variant of its column's type (null date-time for none).
    QVariant value(int column, qsizetype row) const;
};

QByteArray SerializeTable(const ItemTable& table);
// The same packet written into `buffer`, whose memory is reused when it is
// large enough: touching fresh memory costs more than writing the packet.
void SerializeTableInto(const ItemTable& table, QByteArray& buffer);
// Writes `rows` under the given columns, taking each column's values from the
// row member of the same name (defaults for a name rows do not have). Lets a
// packet of an older or newer layout be produced.
QByteArray SerializeRows(const QList<ColumnDef>& columns, const std::vector<ItemRow>& rows);
void SerializeRowsInto(const QList<ColumnDef>& columns, const std::vector<ItemRow>& rows,
                       QByteArray& buffer);

// nullopt when the bytes are not one whole, intact packet.
std::optional<TablePacket> ParsePacket(QByteArrayView bytes);

} // namespace keepora
