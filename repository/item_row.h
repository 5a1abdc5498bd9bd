#pragma once

#include "repository/compact_text.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace keepora {

// One captured item. The table keeps every date-time in UTC so that ordering
// and saving never pay for a time-zone conversion; show them with
// toLocalTime(). A null date-time is the "none" value (e.g. no reminder).
//
// Texts are CompactText (UTF-8 in a shared block, 12 bytes a field): a
// history of 100 000 rows is mostly its texts. The members are ordered to
// leave no gaps (128 bytes a row); ItemColumns() gives the table's column
// order, ItemValue() reaches a member by it.
struct ItemRow
{
    QDateTime LastUsed;
    QDateTime ReminderDate;
    qint64 TimesUsed = 0;
    double ItemSize = 0.0;
    qint32 ID = 0;
    qint32 ContentType = 0;
    qint32 WithReminder = 0;
    qint32 EventType = 0;
    CompactText Caption;
    CompactText TheContent;
    CompactText CopiedFrom;
    CompactText Group;
    CompactText ApplicationName;
    CompactText Notes;
    bool Protected = false;
    bool Favorite = false;

    friend bool operator==(const ItemRow&, const ItemRow&) = default;
};

static_assert(sizeof(ItemRow) == 128);

enum class ColumnType : quint8
{
    AutoInc,
    WideString,
    WideMemo,
    DateTime,
    Int32,
    Int64,
    Boolean,
    Double,
};

struct ColumnDef
{
    QString name;
    ColumnType type = ColumnType::Int32;
    int size = 0; // character limit of a WideString, 0 for every other type

    friend bool operator==(const ColumnDef&, const ColumnDef&) = default;
};

// The columns of the item table, in the order containers and views know.
const QList<ColumnDef>& ItemColumns();

// Index of `name` in ItemColumns() (names compare without regard to case),
// or -1 when the table has no such column.
int ItemColumnIndex(const QString& name);

// Generic access by column index, for the rare paths that cannot know the
// column at compile time (loading a container of another layout).
QVariant ItemValue(const ItemRow& row, int column);
void SetItemValue(ItemRow& row, int column, const QVariant& value);

} // namespace keepora
