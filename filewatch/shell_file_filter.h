#pragma once

#include "filewatch/watch_scope.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace keepora {

// Which saved, created or renamed files become items. Built from the
// settings' checked lists; the cheap text tests come before the one look at
// the disk, so the many changes that do not qualify cost no more than that.
class ShellFileFilter
{
public:
    // `selectedFolders` and `selectedExtensions` are checked-list texts; an
    // empty folder list means every folder as `every` covers it, an empty
    // extension list the built-in one. `ownFolders` are the program's own
    // folders: nothing in them or below them qualifies. `trashFolders`
    // likewise (the user's trash); any folder named ".Trash-<uid>" or
    // ".Trash" on a mount is trash too. A file whose name begins with '.'
    // never qualifies.
    ShellFileFilter(const QString& selectedFolders, const QString& selectedExtensions,
                    const QStringList& ownFolders, const QStringList& trashFolders,
                    const EveryFolder& every = EveryFolder());

    // The file qualifies by place, name and kind, and exists now.
    bool accepts(const QString& path) const;
    // The same without the look at the disk.
    bool acceptsName(const QString& path) const;

    const QString& foldersText() const { return foldersText_; }
    const QString& extensionsText() const { return extensionsText_; }
    const EveryFolder& everyFolder() const { return every_; }
    const QStringList& ownFolders() const { return ownFoldersGiven_; }

    // The trash folders of the user whose home is `home`, when the data
    // folder is `dataHome` (XDG_DATA_HOME).
    static QStringList UserTrashFolders(const QString& dataHome);

private:
    QString foldersText_;
    QString extensionsText_;
    QSet<QString> folders_;
    QSet<QString> extensions_;
    QStringList ownFoldersGiven_;
    QStringList ownFolders_;
    QStringList trashFolders_;
    QString mountTrash_;
    EveryFolder every_;
};

// Everything up to and including the last '/' of `path`.
QString FolderPart(const QString& path);
// The lower-cased extension of the file name with its dot; empty when the
// name has no dot.
QString LowerExtension(const QString& path);

} // namespace keepora
