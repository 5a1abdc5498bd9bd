#pragma once

#include <QString>

class QMimeData;

namespace keepora {

struct Folders;
struct ItemRow;

// Where a file, folder or picture item's stored copy can be put on the
// clipboard as a file drop. Empty `path` when nothing is stored; `problem`
// then tells why, for the status line.
struct FileDropSource
{
    QString path;
    bool folder = false;
    QString problem;
};

// Finds the item's stored file (unpacked, or as caption + "-File.zip") or,
// unless `forceFile`, its stored folder (unpacked, or caption +
// "-Folder.zip"); a folder item (kind 2) looks for the folder first. With
// `zipFolder` the archive is unpacked into the unzip folder, which is
// emptied first and then holds only this one file or folder: a file drop must
// point at real files for as long as the clipboard holds it. Never throws.
FileDropSource PrepareFileDrop(const ItemRow& row, const Folders& folders, bool zipFolder,
                               bool forceFile);

// `text/uri-list` and `x-special/gnome-copied-files` ("copy" and the URI) of
// one local path, so file managers can paste it.
void PutFileDrop(QMimeData& data, const QString& path);

} // namespace keepora
