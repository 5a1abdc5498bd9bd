#pragma once

// Pieces of the packet format shared by its writer and its reader.

#include "repository/item_row.h"

#include <QString>

namespace keepora::packet {

inline constexpr char kMagic[4] = {'K', 'P', 'T', 'B'};
inline constexpr quint32 kFirstVersion = 1;
// The first version with texts that stand for a prefix of the next.
inline constexpr quint32 kPrefixVersion = 3;
inline constexpr quint32 kMaxColumns = 4096;
inline constexpr quint32 kMaxNameLength = 1024; // characters

inline bool IsText(ColumnType type)
{
    return type == ColumnType::WideString || type == ColumnType::WideMemo;
}

// Bytes a value takes besides a string's characters.
inline qsizetype FixedSize(ColumnType type)
{
    switch (type) {
    case ColumnType::AutoInc:
    case ColumnType::Int32:
    case ColumnType::WideString:
    case ColumnType::WideMemo:
        return 4;
    case ColumnType::Int64:
    case ColumnType::DateTime:
    case ColumnType::Double:
        return 8;
    case ColumnType::Boolean:
        return 1;
    }
    return 0;
}

// The row member that holds a column's text, by the column's index in
// ItemColumns(); nullptr for a column that is not a string.
template <typename Row> auto* NativeText(int field, Row& row)
{
    switch (field) {
    case 1:
        return &row.Caption;
    case 2:
        return &row.TheContent;
    case 4:
        return &row.CopiedFrom;
    case 5:
        return &row.Group;
    case 10:
        return &row.ApplicationName;
    case 15:
        return &row.Notes;
    default:
        return static_cast<decltype(&row.Caption)>(nullptr);
    }
}

} // namespace keepora::packet
