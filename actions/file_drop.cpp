/*
 * Finds an item's stored copy and puts a path on the clipboard as a file drop. PrepareFileDrop
 * looks for the file and folder forms, guided by the row's kind and forceFile, and returns a path
 * in the working folder or, with zipFolder, one to a fresh copy in the unzip folder. PutFileDrop
 * then writes such a path as a URI in two formats. Failures come back as an empty path with a
 * problem text, so callers test the path first.
 */
#include "actions/file_drop.h"

#include "common/folders.h"
#include "common/paths.h"
#include "repository/content_files.h"
#include "repository/item_row.h"
#include "repository/zip_archive.h"
#include "settings/translate.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace keepora {

namespace {
constexpr int kFolderKind = 2;

bool IsStoredFile(const QString& path)
{
    // isFile follows links, so the link test is needed as well: a link under the item's name does
    // not count as stored content, wherever it leads.
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

bool IsStoredFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

FileDropSource Missing()
{
    FileDropSource source;
    source.problem =
        Translate(QStringLiteral("The stored file or folder of this item no longer exists"));
    return source;
}
} // namespace

FileDropSource PrepareFileDrop(const ItemRow& row, const Folders& folders, bool zipFolder,
                               bool forceFile)
{
    const QString& caption = row.Caption;
    // A caption is outside input: it names a child of the working folder or nothing.
    if (!IsPlainFileName(caption)) return Missing();
    const QString unpacked = ChildPath(folders.workingFolder, caption);
    const QString fileArchive =
        ChildPath(folders.workingFolder, caption + QStringLiteral("-File.zip"));
    const QString folderArchive =
        ChildPath(folders.workingFolder, caption + QStringLiteral("-Folder.zip"));

    const bool tryFolderFirst = !forceFile && row.ContentType == kFolderKind;
    bool folder = false;
    QString archive;
    bool found = false;
    // The unpacked form wins over the archive. archive then stays empty, which later tells copying
    // from unpacking.
    auto tryFile = [&] {
        if (IsStoredFile(unpacked))
            found = true;
        else if (IsStoredFile(fileArchive))
            found = true, archive = fileArchive;
        folder = false;
    };
    auto tryFolder = [&] {
        if (IsStoredFolder(unpacked))
            found = true;
        else if (IsStoredFile(folderArchive))
            found = true, archive = folderArchive;
        folder = true;
    };
    if (tryFolderFirst) {
        tryFolder();
    } else {
        tryFile();
        if (!found && !forceFile) tryFolder();
    }
    if (!found) return Missing();

    FileDropSource source;
    source.folder = folder;
    if (!zipFolder) {
        source.path = unpacked;
        return source;
    }
    // Packed content is unpacked where the drop can point at it; an unpacked
    // copy standing in the working folder (written while packing was off) is
    // copied there the same way, so the drop never points into the repository.
    const QString target = ChildPath(folders.unzipFolder(), caption);
    try {
        QDir().mkpath(folders.unzipFolder());
        EmptyFolder(folders.unzipFolder(), false);
        if (!archive.isEmpty()) {
            // A folder archive gets a folder named after the caption. A file archive goes straight
            // into the unzip folder, so its entry must itself carry the caption as its name to end
            // up at target.
            UnzipAll(archive, folder ? target : folders.unzipFolder());
        } else if (folder) {
            CopyFolderOverwriting(unpacked, target, {});
        } else {
            CopyFileOverwriting(unpacked, target);
        }
    } catch (const std::exception& e) {
        source.problem =
            Translate(QStringLiteral("The stored copy of this item cannot be unpacked")) +
            QStringLiteral(": ") + QString::fromUtf8(e.what());
        return source;
    }
    // No exception is not proof enough: the copy must stand at target and in the right form. If
    // "a.txt-File.zip" holds an entry of another name, the method ends here with a problem text.
    if (folder ? !IsStoredFolder(target) : !IsStoredFile(target)) {
        source.problem =
            Translate(QStringLiteral("The stored copy of this item cannot be unpacked"));
        return source;
    }
    source.path = target;
    return source;
}

void PutFileDrop(QMimeData& data, const QString& path)
{
    // Another program has its own current folder, so the URI must be built from an absolute path.
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    data.setUrls({url});
    // The first line names the operation, so a paste copies the file and does not move it. The URI
    // is percent-encoded: the space in "a b.txt" goes out as "%20".
    data.setData(QStringLiteral("x-special/gnome-copied-files"),
                 QByteArrayLiteral("copy\n") + url.toEncoded());
}

} // namespace keepora
