#include "repository/retention_limits.h"

#include "repository/content_files.h"
#include "repository/item_table.h"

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

void EnforceLimits(ItemTable& table, const RetentionLimits& limits, const QString& workingFolder)
{
    const qint64 limitItems = std::max<qint64>(limits.limitItems, 0);
    const qint64 limitKB = std::max<qint64>(limits.limitKB, 0);
    if (limitItems == 0 && limitKB == 0) return;

    const auto roomForOneMore = [&] {
        if (limitItems > 0 && table.totalCount() > limitItems - 1) return false;
        // Measured anew each round: the last deletion removed content files
        // and rewrote the container, both of which count.
        return limitKB == 0 || FolderSizeKB(workingFolder, limitKB) <= limitKB;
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
