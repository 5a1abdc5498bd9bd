#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <vector>

namespace keepora {

class ItemTable;
struct ItemRow;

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
    // Where the part of the journal from a damaged record on was kept; empty
    // when the journal was whole. The intact records after the damage were
    // replayed; what the damaged bytes held is not in the table.
    QString journalKeptAside;
    // Owning: what stood where the container or its journal belong but was
    // not a file (a link, a FIFO, a folder) and was renamed aside, never read
    // or written through: the new names.
    QStringList setAside;
    // Owning: why the journal could not be read (empty when it could), and
    // where it was kept with its container (see KeepUnreadableJournal).
    // When it could not be kept aside, nothing is written to the folder.
    QString journalUnreadable;
    QString journalKeptAs;
    // Owning: changes kept in files of their own (see kept_changes.h) that
    // were taken back, the files they came from, and kept changes that
    // still cannot be read (left as they are).
    int changesTakenBack = 0;
    QStringList takenBackFrom;
    QStringList keptUnreadable;
};

enum class LoadFor
{
    Reading, // nothing in the folder changes, but for an unreadable container
    Owning,  // the caller saves to the folder from now on: changes that the
             // journal held are folded into the container, and later saves
             // add to the journal
};

QString ContainerPath(const QString& settingsFolder);

// Reads settingsFolder's container into `table` and replays the journal of
// changes made since it was written: every whole record; a torn last record
// (a crash while writing it) is dropped. An unreadable container is never
// left where the next save would overwrite it with an empty table.
LoadResult LoadItemTable(ItemTable& table, const QString& settingsFolder,
                         LoadFor purpose = LoadFor::Reading);

// Starts reading the table of `settingsFolder` on a thread of its own, so that
// the program can make its window meanwhile. The next LoadItemTable of that
// folder takes what was read, unless the container or its journal changed
// since (then it reads them again).
void PreloadItemTable(const QString& settingsFolder);
// Waits until a table being read ahead has been read.
void WaitForPreloadedItemTable();

enum class ReadStatus
{
    Read,
    Missing,
    OlderLayout,
    JournalDamaged,    // the rows up to the damaged journal record
    JournalUnreadable, // the container's rows: the journal could not be read
    Unreadable,        // the table is left as it was
};

// The rows of settingsFolder's container and journal, for a reader that never
// writes (nothing is moved aside, migrated or folded in).
ReadStatus ReadItemTable(ItemTable& table, const QString& settingsFolder);

// The same rows, in ID order, handed to `take` one at a time without ever
// holding the table: for readers of large folders. Unreadable: nothing was
// handed on.
ReadStatus ForEachItemRow(const QString& settingsFolder,
                          const std::function<void(const ItemRow&)>& take);

// The rows of the container file at `path` alone, and which container it is
// for a journal. False when it cannot be read.
struct JournalBase;
bool ReadContainerFile(const QString& path, std::vector<ItemRow>& rows, JournalBase& base);

// Makes every change since the last save durable, normally by adding the
// changed rows to the journal (see ContainerJournal), else by writing the
// whole container, in one attempt (HistorySaver decides when to try again).
// False when nothing could be written; the table is untouched either way.
bool SaveItemTable(const ItemTable& table, const QString& settingsFolder);

// Writes the whole table into the container (atomically) and empties the
// journal. With `onlyWhenJournalled`, does nothing when the journal holds no
// change and nothing is unsaved.
bool CompactItemTable(const ItemTable& table, const QString& settingsFolder,
                      bool onlyWhenJournalled = false);

// Fills `table` from an (unscrambled) packet. A packet of the table's own
// layout is taken as it is; one of another layout is copied row by row by
// column name, with new IDs, and `*migrated` is set so the caller saves it
// anew. False, leaving the table untouched, when the packet is not valid.
bool LoadTableFromStream(QByteArrayView packet, ItemTable& table, bool* migrated = nullptr);

} // namespace keepora
