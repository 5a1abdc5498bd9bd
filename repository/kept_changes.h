#pragma once

#include "repository/item_row.h"
#include "repository/journal_codec.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace keepora {

// Changes of the item list kept in files of their own until a start can
// take them back (see LoadItemTable):
//
// - A journal that could not be read when the program started is kept as
//   "<journal>.unreadable-<stamp>", with the container it followed beside it
//   as "<that name>.container" (the same file, linked, or a copy): the
//   program goes on from the container, and the first start that can read
//   the journal merges its changes back.
// - The changes that found no room on the disk when the program ended are
//   kept as a journal of their own, following the container on disk:
//   "<journal>.unsaved-<stamp>" in the settings folder, else, when that
//   disk has no room either, "<data folder>.keepora-unsaved-<stamp>" beside
//   the data folder, else "keepora-unsaved-<folder key>-<stamp>" in the
//   temporary folder. The next start replays them.
//
// Each is removed only once the container that holds its changes is on disk.

struct KeptJournal
{
    QString journal;
    QString container; // the container it followed
};

// Moves the journal of `settingsFolder` (or the next journal, when that is
// the one that could not be read: `unreadable`) aside with its container,
// both untouched. Returns where the journal went; empty when it could not
// be moved (and then nothing was).
QString KeepUnreadableJournal(const QString& settingsFolder, const QString& unreadable);

// The journals of `settingsFolder` kept aside that way, oldest first.
QList<KeptJournal> KeptUnreadableJournals(const QString& settingsFolder);

// Writes `journal` (the unsaved changes, see ContainerJournal) to the first
// of the places above that takes it whole, synced. Returns the file's name;
// empty when no place did.
QString WriteUnsavedChanges(const QString& settingsFolder, QByteArrayView journal);

// The files of unsaved changes of `settingsFolder` in every place, oldest first.
QStringList UnsavedChangesFiles(const QString& settingsFolder);

struct TakenBack
{
    int changes = 0;        // rows added, changed or removed
    QStringList from;       // the kept files whose changes were taken
    QStringList files;      // to remove once the container holds the changes
    QStringList unreadable; // kept changes that still cannot be read: left as they are
};

// Takes the changes kept for `settingsFolder` back into `rows` (in ID
// order), the rows of its container `container` with its journal replayed:
// unsaved changes that follow that container are replayed, every other kept
// change is merged (see MergeKeptJournal).
TakenBack TakeBackKeptChanges(const QString& settingsFolder, const JournalBase& container,
                              std::vector<ItemRow>& rows);

} // namespace keepora
