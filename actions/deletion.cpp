/*
 * Deletes a batch of rows one id at a time, stored files first and then the row, inside a single
 * table update.
 */
#include "actions/deletion.h"

#include "repository/content_files.h"
#include "repository/item_table.h"

namespace keepora {

DeletionResult DeleteItems(ItemTable& table, const QList<qint32>& ids, const QString& workingFolder,
                           bool zipFolder)
{
    DeletionResult result;
    table.beginUpdate();
    // The destructor ends the update on every way out of the method, also when a table call
    // throws.
    struct EndUpdate
    {
        ItemTable& table;
        ~EndUpdate() { table.endUpdate(); }
    } endUpdate{table};
    for (const qint32 id : ids) {
        const ItemRow* row = table.findById(id);
        if (!row) continue;
        if (row->Protected) {
            result.kept << id;
            continue;
        }
        try {
            DeleteContentFiles(row->ContentType, row->Caption, workingFolder, zipFolder);
        } catch (const std::exception& e) {
            result.problems << QString::fromUtf8(e.what());
        }
        // deleteCurrent acts on the row that locate has made current. A failed file removal above
        // does not stop it.
        if (table.locate(id)) {
            table.deleteCurrent();
            ++result.deleted;
        }
    }
    return result;
}

} // namespace keepora
