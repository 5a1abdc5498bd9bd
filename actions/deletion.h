#pragma once

#include <QList>
#include <QStringList>

namespace keepora {

class ItemTable;

struct DeletionResult
{
    int deleted = 0;
    // Protected items among those asked for: they stay, and leave the selection.
    QList<qint32> kept;
    // Stored files that exist but could not be removed; their rows go anyway.
    QStringList problems;
};

// Deletes the rows with `ids` that are not protected, with their stored
// files. The table's observers see one reset for the whole batch; the table's
// delete trigger still fires per row, so the caller batches its saves around
// this call.
DeletionResult DeleteItems(ItemTable& table, const QList<qint32>& ids, const QString& workingFolder,
                           bool zipFolder);

} // namespace keepora
