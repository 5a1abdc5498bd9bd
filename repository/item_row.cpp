/*
 * Defines the item table's columns and gives access to an ItemRow by column number. A name goes
 * through ItemColumnIndex() to a position in ItemColumns(), and ItemValue() and SetItemValue() use
 * that same number as their case label. The list and both switches must therefore change together:
 * a column inserted in the middle shifts the number of each one after it.
 */
#include "repository/item_row.h"

namespace keepora {

const QList<ColumnDef>& ItemColumns()
{
    // Built at the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const QList<ColumnDef> columns = {
        {QStringLiteral("ID"), ColumnType::AutoInc, 0},
        {QStringLiteral("Caption"), ColumnType::WideString, 255},
        {QStringLiteral("TheContent"), ColumnType::WideMemo, 0},
        {QStringLiteral("LastUsed"), ColumnType::DateTime, 0},
        {QStringLiteral("CopiedFrom"), ColumnType::WideString, 255},
        {QStringLiteral("Group"), ColumnType::WideString, 50},
        {QStringLiteral("ContentType"), ColumnType::Int32, 0},
        {QStringLiteral("Protected"), ColumnType::Boolean, 0},
        {QStringLiteral("Favorite"), ColumnType::Boolean, 0},
        {QStringLiteral("TimesUsed"), ColumnType::Int64, 0},
        {QStringLiteral("ApplicationName"), ColumnType::WideString, 100},
        {QStringLiteral("ReminderDate"), ColumnType::DateTime, 0},
        {QStringLiteral("ItemSize"), ColumnType::Double, 0},
        {QStringLiteral("WithReminder"), ColumnType::Int32, 0},
        {QStringLiteral("EventType"), ColumnType::Int32, 0},
        {QStringLiteral("Notes"), ColumnType::WideString, 1000},
    };
    return columns;
}

// Scans in list order; "lastused" gives 3, as LastUsed is the fourth entry.
int ItemColumnIndex(const QString& name)
{
    const auto& columns = ItemColumns();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QVariant ItemValue(const ItemRow& row, int column)
{
    switch (column) {
    case 0:
        return row.ID;
    case 1:
        return row.Caption.toString();
    case 2:
        return row.TheContent.toString();
    case 3:
        return row.LastUsed;
    case 4:
        return row.CopiedFrom.toString();
    case 5:
        return row.Group.toString();
    case 6:
        return row.ContentType;
    case 7:
        return row.Protected;
    case 8:
        return row.Favorite;
    case 9:
        return row.TimesUsed;
    case 10:
        return row.ApplicationName.toString();
    case 11:
        return row.ReminderDate;
    case 12:
        return row.ItemSize;
    case 13:
        return row.WithReminder;
    case 14:
        return row.EventType;
    case 15:
        return row.Notes.toString();
    // Also taken for the -1 of ItemColumnIndex(): the result is an invalid QVariant, while
    // SetItemValue() leaves the row as it was.
    default:
        return {};
    }
}

// Relies on QVariant's own conversions and reports no failure: a text that is no number becomes 0,
// and one that is no date becomes an invalid date-time. Neither the column's size limit nor UTC is
// enforced here; ItemTable brings the times to UTC when it takes a row in.
void SetItemValue(ItemRow& row, int column, const QVariant& value)
{
    switch (column) {
    case 0:
        row.ID = value.toInt();
        break;
    case 1:
        row.Caption = value.toString();
        break;
    case 2:
        row.TheContent = value.toString();
        break;
    case 3:
        row.LastUsed = value.toDateTime();
        break;
    case 4:
        row.CopiedFrom = value.toString();
        break;
    case 5:
        row.Group = value.toString();
        break;
    case 6:
        row.ContentType = value.toInt();
        break;
    case 7:
        row.Protected = value.toBool();
        break;
    case 8:
        row.Favorite = value.toBool();
        break;
    case 9:
        row.TimesUsed = value.toLongLong();
        break;
    case 10:
        row.ApplicationName = value.toString();
        break;
    case 11:
        row.ReminderDate = value.toDateTime();
        break;
    case 12:
        row.ItemSize = value.toDouble();
        break;
    case 13:
        row.WithReminder = value.toInt();
        break;
    case 14:
        row.EventType = value.toInt();
        break;
    case 15:
        row.Notes = value.toString();
        break;
    default:
        break;
    }
}

} // namespace keepora
