#include "repository/retention_limits.h"

#include "repository/container_file.h"
#include "repository/container_journal.h"
#include "repository/container_packet.h"
#include "repository/content_files.h"
#include "repository/item_table.h"

#include <QFileInfo>
#include <algorithm>
#include <exception>

namespace keepora {

namespace {

// Puts the table back the way every other part of the program expects it,
// also when a deletion fails half way.
class RestoreTable
{
public:
    explicit RestoreTable(ItemTable& table) : table_(table) { table_.beginUpdate(); }
    ~RestoreTable()
    {
        table_.setIndexName(QString());
        table_.clearFilter();
        table_.endUpdate();
    }
    RestoreTable(const RestoreTable&) = delete;
    RestoreTable& operator=(const RestoreTable&) = delete;

private:
    ItemTable& table_;
};

void DeleteCurrentWithContent(ItemTable& table, bool zipFolder, const QString& workingFolder)
{
    const ItemRow& row = table.current();
    // The content goes first: a row whose file could not be deleted stays, so
    // nothing in the working folder is left without an item.
    DeleteContentFiles(row.ContentType, row.Caption, workingFolder, zipFolder);
    table.deleteCurrent();
}

} // namespace

qint64 WorkingFolderSizeKB(const ItemTable& table, const QString& workingFolder,
                           const QString& settingsFolder, qint64 limitKB)
{
    // The container and its journal on disk are counted as the container
    // alone would be written now: the journal is folded into it before it
    // grows past the container's size, and the table holds every change.
    qint64 onDiskKB = 0;
    for (const QString& file : {ContainerPath(settingsFolder), JournalPath(settingsFolder)}) {
        if (QFileInfo::exists(file)) onDiskKB += std::max<qint64>(FileSizeKB(file), 0);
    }
    // Measured to their size past the limit, so that taking their bytes on
    // disk away still leaves an answer past the limit.
    const qint64 measureLimit = limitKB > 0 ? limitKB + onDiskKB : 0;
    const qint64 folderKB = FolderSizeKB(workingFolder, measureLimit);
    const qint64 projectedKB = BytesToKB(SerializedTableSize(table));
    return std::max<qint64>(0, folderKB - onDiskKB) + projectedKB;
}

void EnforceLimits(ItemTable& table, const RetentionLimits& limits, const QString& workingFolder)
{
    const qint64 limitItems = std::max<qint64>(limits.limitItems, 0);
    const qint64 limitKB = std::max<qint64>(limits.limitKB, 0);
    if (limitItems == 0 && limitKB == 0) return;

    const auto roomForOneMore = [&] {
        if (limitItems > 0 && table.totalCount() > limitItems - 1) return false;
        // Measured anew each round: the last deletion removed content files
        // and shrank the container, both of which count.
        if (limitKB == 0) return true;
        const qint64 size =
            limits.settingsFolder.isEmpty()
                ? FolderSizeKB(workingFolder, limitKB)
                : WorkingFolderSizeKB(table, workingFolder, limits.settingsFolder, limitKB);
        return size <= limitKB;
    };

    const RestoreTable restore(table);
    // A filter (the favourites, say) would hide candidates and the true count.
    table.clearFilter();
    table.setIndexName(QStringLiteral("checklimits"));
    table.first();
    while (!table.eof() && !roomForOneMore()) {
        while (!table.eof() && table.current().Protected)
            table.next();
        if (table.eof()) break;
        DeleteCurrentWithContent(table, limits.zipFolder, workingFolder);
    }
}

void PurgeOldItems(ItemTable& table, qint64 olderThanDays, bool zipFolder,
                   const QString& workingFolder, const QDateTime& now,
                   const std::function<void()>& save)
{
    if (olderThanDays <= 0) return;
    const QDateTime threshold = now.toLocalTime().date().addDays(-olderThanDays).startOfDay();

    const bool hadTrigger = table.hasAfterDelete();
    table.setAfterDelete({});
    bool deleted = false;
    std::exception_ptr failure;
    {
        const RestoreTable restore(table);
        try {
            // A row without a last-use time is not known to be old.
            table.setFilter([threshold](const ItemRow& row) {
                return row.LastUsed.isValid() && row.LastUsed < threshold;
            });
            table.first();
            while (!table.eof()) {
                if (table.current().Protected) {
                    table.next();
                } else {
                    DeleteCurrentWithContent(table, zipFolder, workingFolder);
                    deleted = true;
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (hadTrigger) table.setAfterDelete(save);
    // Rows deleted before a failure are gone from the table; the container
    // must say so too.
    if (deleted && save) {
        if (!failure) {
            save();
        } else {
            try {
                save();
            } catch (...) {
                // The first error is the one to report.
            }
        }
    }
    if (failure) std::rethrow_exception(failure);
}

} // namespace keepora
