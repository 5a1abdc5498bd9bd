#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <stdexcept>

namespace keepora {

// Size measures. KB are bytes / 1024 rounded to the nearest whole number, a
// half going to the even neighbour.

qint64 BytesToKB(qint64 bytes);
// -1 when the file's attributes cannot be read.
qint64 FileSizeKB(const QString& path);
// Sum of FileSizeKB over every file below `folder`, all levels deep. With a
// `limit` above 0 the sum stops as soon as it exceeds the limit, so the answer
// is then only known to be above it. Links are skipped: they are not content
// of the folder, and following one could count the whole disk.
qint64 FolderSizeKB(const QString& folder, qint64 limit);

// Compares byte by byte without holding either file in memory. Throws
// std::runtime_error when a file cannot be read.
bool FilesEqual(const QString& path1, const QString& path2);

// Deletes everything below `folder` (and `folder` too with `removeSelf`)
// without following links. A missing folder is already empty. Throws
// std::runtime_error when something cannot be removed.
void EmptyFolder(const QString& folder, bool removeSelf);

// Where an item's content lives, from its kind and caption alone. Empty for
// text kinds (0, 4, 5, 6), which keep their content in the row, and for a
// caption that is not a plain file name, so a caption never leads outside
// `workingFolder`.
QString ContentFilePath(const QString& workingFolder, int kind, const QString& caption);
// The packed form: caption + "-File.zip" for files and images, caption +
// "-Folder.zip" for folders.
QString ContentArchivePath(const QString& workingFolder, int kind, const QString& caption);

// Removes an item's content file and its version files (in the versions
// folder below `workingFolder`). With `zipFolder` the archive is removed and
// so is any unpacked copy beside it; without, only the unpacked form is
// looked for. Throws std::runtime_error on a file that exists but cannot be
// deleted.
void DeleteContentFiles(int kind, const QString& caption, const QString& workingFolder,
                        bool zipFolder);

// Packs the file at `path`, which lies directly in `workingFolder`, into
// workingFolder + its name + "-File.zip" (extending an existing archive),
// then deletes the file.
void ZipItemFile(const QString& path, const QString& workingFolder);
// Packs every file below `folder` into a new `archivePath`, entries named
// relative to `folder`.
void ZipFolderContent(const QString& folder, const QString& archivePath);

// A file that was written while it was copied: the copy would hold parts of
// two contents, or a content cut short, so there is none. Copying it again
// once it is quiet gives a whole one.
class SourceChangedError : public std::runtime_error
{
public:
    SourceChangedError(const QString& path, const QString& message)
        : std::runtime_error(message.toStdString()), path_(path)
    {
    }
    const QString& path() const { return path_; }

private:
    QString path_;
};

// Copies complete or not at all: the copy is built under a temporary name
// beside `to` and renamed over it at the end, so a failure leaves `to` as it
// was. Throws std::runtime_error on failure, SourceChangedError when `from`
// was written during the copy. `progress` (may be empty) is
// called now and then so that the caller can keep its window responsive.
void CopyFileOverwriting(const QString& from, const QString& to);
// Replaces the folder `to` with a copy of `from` and everything below it.
// Links below `from` are not copied.
void CopyFolderOverwriting(const QString& from, const QString& to,
                           const std::function<void()>& progress);

} // namespace keepora
