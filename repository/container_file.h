#pragma once

#include <QByteArrayView>
#include <QString>
#include <mutex>

namespace keepora {

class ItemTable;

// Held for the whole of reading or writing the container file.
std::recursive_mutex& ContainerLock();

enum class LoadStatus
{
    Loaded,     // read as it was
    Missing,    // no container yet: the table is empty
    Migrated,   // written by another layout: converted and saved anew
    MovedAside, // unreadable: kept under another name, the table is empty
};

struct LoadResult
{
    LoadStatus status = LoadStatus::Missing;
    // MovedAside: where the unreadable file now is; empty when it could not be
    // kept aside, and then the caller must not save over it.
    // Migrated: the copy of the old file, made only when it held columns this
    // version cannot keep (a newer program's data); empty otherwise.
    QString movedTo;
};

QString ContainerPath(const QString& settingsFolder);

// Reads settingsFolder's container into `table`. An unreadable container is
// never left where the next save would overwrite it with an empty table.
LoadResult LoadItemTable(ItemTable& table, const QString& settingsFolder);

// Writes the whole table; up to three attempts half a second apart. False when
// all failed; the table is untouched either way.
bool SaveItemTable(const ItemTable& table, const QString& settingsFolder);

// Fills `table` from an (unscrambled) packet. A packet of the table's own
// layout is taken as it is; one of another layout is copied row by row by
// column name, with new IDs, and `*migrated` is set so the caller saves it
// anew. False, leaving the table untouched, when the packet is not valid.
bool LoadTableFromStream(QByteArrayView packet, ItemTable& table, bool* migrated = nullptr);

} // namespace keepora
