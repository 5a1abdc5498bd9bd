#pragma once

#include "platform/file_changes.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace keepora {

// What file capture watches when no folder is ticked ("every folder"): the
// user's own documents below the home folder. Left out are hidden folders
// and everything below them (~/.config, ~/.cache, ~/.local, ...), the
// desktop's folders for settings, caches, data and the session wherever they
// are set to (XDG_CONFIG_HOME and the like), and the program's own data
// folder; pseudo file systems are never watched. A file whose name begins
// with '.' is never a document.
class EveryFolder
{
public:
    EveryFolder() = default; // covers nothing
    // `leftOut`: folders below `home` that are not covered.
    EveryFolder(const QString& home, const QStringList& leftOut);
    // For the user running the program, whose data folder is among `ownFolders`.
    static EveryFolder ForThisUser(const QStringList& ownFolders);

    // The file at `path` is one of the user's documents.
    bool covers(const QString& path) const;
    // The one watch that covers them.
    WatchEntry watchEntry() const;

    const QString& home() const { return home_; }
    const QStringList& leftOut() const { return leftOut_; }
    bool operator==(const EveryFolder&) const = default;

private:
    QString home_;        // ends with '/'
    QStringList leftOut_; // each ends with '/', all below home_
};

// The watches for the folders ticked in `selectedFolders` (checked-list
// text), each watched alone; every folder when none is ticked.
QList<WatchEntry> ShellWatchEntries(const QString& selectedFolders, const EveryFolder& every);

// A file name the user never sees as a document: it begins with '.'.
bool IsHiddenName(const QString& path);

} // namespace keepora
