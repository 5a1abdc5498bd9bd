#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace keepora {

// One captured item. The table keeps every date-time in UTC so that ordering
// and saving never pay for a time-zone conversion; show them with
// toLocalTime(). A null date-time is the "none" value (e.g. no reminder).
struct ItemRow
{
    qint32 ID = 0;
    QString Caption;
    QString TheContent;
    QDateTime LastUsed;
    QString CopiedFrom;
    QString Group;
    qint32 ContentType = 0;
    bool Protected = false;
    bool Favorite = false;
    qint64 TimesUsed = 0;
    QString ApplicationName;
    QDateTime ReminderDate;
    double ItemSize = 0.0;
    qint32 WithReminder = 0;
    qint32 EventType = 0;
    QString Notes;

    friend bool operator==(const ItemRow&, const ItemRow&) = default;
};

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

// The columns of the item table, in the order of ItemRow's members.
const QList<ColumnDef>& ItemColumns();

// Index of `name` in ItemColumns() (names compare without regard to case),
// or -1 when the table has no such column.
int ItemColumnIndex(const QString& name);

// Generic access by column index, for the rare paths that cannot know the
// column at compile time (loading a container of another layout).
QVariant ItemValue(const ItemRow& row, int column);
void SetItemValue(ItemRow& row, int column, const QVariant& value);

} // namespace keepora
