#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace keepora {

class ItemTable;

// The bounds of the repository; 0 means no bound.
struct RetentionLimits
{
    qint64 limitItems = 0; // largest number of items
    qint64 limitKB = 0;    // largest size of the working folder, container included
    bool zipFolder = false;
    // The settings folder with the container, inside the working folder.
    // Saves inside one capture are made once at its end, so the container
    // on disk does not shrink while rows are deleted: it counts with the
    // size it will have. Empty: the container counts as it is on disk.
    QString settingsFolder = {};
};

// The size of the working folder in KB, with the container counted as it
// would be written for `table` now. Stops adding once past `limitKB` (> 0).
qint64 WorkingFolderSizeKB(const ItemTable& table, const QString& workingFolder,
                           const QString& settingsFolder, qint64 limitKB);

// Makes room for one new row: deletes the least recently used unprotected
// rows, with their content files, until one more row fits both limits or only
// protected rows are left. Each deletion goes through the table's after-delete
// trigger, which saves the container. Whatever happens, the table is left in
// natural order, unfiltered, with updates resumed. Throws std::runtime_error
// when a content file cannot be deleted.
void EnforceLimits(ItemTable& table, const RetentionLimits& limits, const QString& workingFolder);

// Deletes the unprotected rows last used before the start of the day
// `olderThanDays` days before `now`, with their content files. The
// after-delete trigger is held back meanwhile and `save` runs once at the end
// when anything was deleted; an attached trigger is restored as `save`. The
// table is left unfiltered with updates resumed, also when an error (a
// content file that cannot be deleted) ends the purge and is passed on.
void PurgeOldItems(ItemTable& table, qint64 olderThanDays, bool zipFolder,
                   const QString& workingFolder, const QDateTime& now,
                   const std::function<void()>& save);

} // namespace keepora
