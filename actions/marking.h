#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace keepora {

class ItemTable;

enum class Mark
{
    Protected,
    Favorite
};

// Sets the mark on every row of `ids`, in order, posting each changed row.
// Returns how many rows changed.
int SetMark(ItemTable& table, const QList<qint32>& ids, Mark mark, bool value);

// Sets `Group` on every row of `ids`. The name is cleaned first
// (CleanGroupName). Returns how many rows changed.
int SetGroup(ItemTable& table, const QList<qint32>& ids, const QString& name);

// A group name as it may be stored: line breaks, control characters and the
// list separator "," become spaces, runs of spaces one, trimmed, at most 50
// characters. The setting "Groups" is one comma-separated line: a raw name
// could break it or add names nobody typed.
QString CleanGroupName(const QString& name);

// `names` with `name` added at the end when not there yet (case kept,
// compared without regard to case); empty names are not added.
QStringList WithGroupName(QStringList names, const QString& name);

} // namespace keepora
