/*
 * Changes marks and groups on table rows and cleans group names. SetMark and SetGroup work alike:
 * locate an id, copy the current row, change the copy and post it back. Ids not found and rows
 * that already hold the value are passed over, so they cause no post and are not counted.
 */
#include "actions/marking.h"

#include "repository/item_table.h"

namespace keepora {

namespace {
constexpr int kGroupLength = 50;
} // namespace

int SetMark(ItemTable& table, const QList<qint32>& ids, Mark mark, bool value)
{
    int changed = 0;
    for (const qint32 id : ids) {
        if (!table.locate(id)) continue;
        ItemRow row = table.current();
        // A reference into the copied row, so that setting it changes what post hands back.
        bool& field = mark == Mark::Protected ? row.Protected : row.Favorite;
        if (field == value) continue;
        field = value;
        table.post(row);
        ++changed;
    }
    return changed;
}

int SetGroup(ItemTable& table, const QList<qint32>& ids, const QString& name)
{
    // One stored text for every row that gets it.
    const CompactText group(CleanGroupName(name));
    int changed = 0;
    for (const qint32 id : ids) {
        if (!table.locate(id)) continue;
        ItemRow row = table.current();
        if (row.Group == group) continue;
        row.Group = group;
        table.post(row);
        ++changed;
    }
    return changed;
}

QString CleanGroupName(const QString& name)
{
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        const bool separator = c == u',' || c.category() == QChar::Other_Control ||
                               c.category() == QChar::Other_Format || c.isSpace();
        if (separator) {
            // A separator at the start adds nothing and a run adds one space: "a,, b" becomes "a
            // b".
            if (!clean.isEmpty() && !clean.endsWith(u' ')) clean += u' ';
        } else {
            clean += c;
        }
    }
    // Trimmed again after the cut, since the fiftieth character may be a space.
    return clean.trimmed().left(kGroupLength).trimmed();
}

QStringList WithGroupName(QStringList names, const QString& name)
{
    if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive)) names << name;
    return names;
}

} // namespace keepora
