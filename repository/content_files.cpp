#include "repository/content_files.h"

#include "common/folders.h"
#include "common/paths.h"
#include "common/private_files.h"
#include "platform/file_system.h"
#include "repository/version_files.h"
#include "repository/zip_archive.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtDebug>
#include <algorithm>
#include <stdexcept>
#include <vector>

namespace keepora {

qint64 BytesToKB(qint64 bytes)
{
    const qint64 whole = bytes / 1024;
    const qint64 rest = bytes % 1024;
    if (rest > 512 || (rest == 512 && whole % 2 != 0)) return whole + 1;
    return whole;
}

namespace {

constexpr qint64 kChunkSize = 256 * 1024;
// How many bytes a folder copy moves between two progress calls.
constexpr qint64 kProgressBytes = 8 * 1024 * 1024;

[[noreturn]] void Fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

enum class ContentKind
{
    None,
    File,
    Folder
};

ContentKind KindOf(int kind)
{
    if (kind == 2) return ContentKind::Folder;
    if (kind == 1 || kind == 3 || kind >= 7) return ContentKind::File;
    return ContentKind::None;
}

const QDir::Filters kEverything =
    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

void RemoveFile(const QString& path)
{
    QFile file(path);
    if (!file.remove()) Fail(QStringLiteral("Cannot delete %1: %2").arg(path, file.errorString()));
}

void RemoveFolder(const QString& path)
{
    if (!QDir().rmdir(path)) Fail(QStringLiteral("Cannot remove the folder %1").arg(path));
}

// Whether a folder can be emptied depends on the folder itself being
// writable, which a read-only subfolder (copied from a medium, say) is not.
void MakeWritable(const QString& folder)
{
    const QFileDevice::Permissions needed =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions now = QFile::permissions(folder);
    if ((now & needed) != needed) QFile::setPermissions(folder, now | needed);
}

void ClearFolder(const QString& folder)
{
    MakeWritable(folder);
    const QFileInfoList entries = QDir(folder).entryInfoList(kEverything);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            ClearFolder(entry.filePath());
            RemoveFolder(entry.filePath());
        } else {
            RemoveFile(entry.filePath());
        }
    }
}

// When the content of a file was last written, as far as the copy can tell.
QDateTime WrittenAt(const QString& path)
{
    return QFileInfo(path).lastModified();
}

// Streams `source` into `target`, calling `tick` after each chunk. A file
// that turns out longer than it was when the copy began is still being
// written, or is no real file at all: the copy stops rather than fill the
// disk. One that ends shorter, or was written during the copy, gave a mix.
void CopyBytes(QFile& source, QFileDevice& target, const std::function<void(qint64)>& tick)
{
    const QDateTime writtenAtStart = WrittenAt(source.fileName());
    const qint64 sizeAtStart = source.size();
    qint64 copied = 0;
    std::vector<char> buffer(kChunkSize);
    for (;;) {
        const qint64 n = source.read(buffer.data(), kChunkSize);
        if (n < 0)
            Fail(QStringLiteral("Cannot read %1: %2").arg(source.fileName(), source.errorString()));
        if (n == 0) {
            if (copied != sizeAtStart || WrittenAt(source.fileName()) != writtenAtStart)
                throw SourceChangedError(
                    source.fileName(),
                    QStringLiteral("Cannot copy %1: it was written while it was copied")
                        .arg(source.fileName()));
            return;
        }
        copied += n;
        if (copied > sizeAtStart)
            throw SourceChangedError(
                source.fileName(),
                QStringLiteral("Cannot copy %1: it grew beyond its size of %2 bytes while it was "
                               "copied")
                    .arg(source.fileName())
                    .arg(sizeAtStart));
        if (target.write(buffer.data(), n) != n)
            Fail(
                QStringLiteral("Cannot write %1: %2").arg(target.fileName(), target.errorString()));
        if (tick) tick(n);
    }
}

// A stored copy is the user's history, not a shared file: never wider than private.
QFileDevice::Permissions CopyPermissions(const QString& from, bool isFolder = false)
{
    return PrivateCopyMode(QFile::permissions(from), isFolder);
}

void OpenForReading(QFile& file)
{
    if (IsOnPseudoFileSystem(file.fileName()))
        Fail(QStringLiteral("Cannot read %1: it is a system file, not content")
                 .arg(file.fileName()));
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()));
}

// Copies the tree below `from` into the existing folder `to`.
void CopyTree(const QString& from, const QString& to, const std::function<void(qint64)>& tick)
{
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        // Links are not content of the folder; neither is a system file
        // system mounted below it.
        if (entry.isSymLink() || IsOnPseudoFileSystem(entry.filePath())) continue;
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir()) {
            if (!QDir().mkdir(target, kPrivateFolderMode))
                Fail(QStringLiteral("Cannot create the folder %1").arg(target));
            CopyTree(entry.filePath(), target, tick);
            QFile::setPermissions(target, CopyPermissions(entry.filePath(), true));
        } else if (entry.isFile()) {
            QFile source(entry.filePath());
            OpenForReading(source);
            QFile out(target);
            if (!out.open(QIODevice::WriteOnly, kPrivateFileMode))
                Fail(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
            CopyBytes(source, out, tick);
            out.setPermissions(CopyPermissions(entry.filePath()));
            tick(0);
        }
    }
}

// A name beside `path` that nothing uses yet.
QString FreeSiblingName(const QString& path, const QString& tag)
{
    for (int n = 1;; ++n) {
        const QString candidate = path + tag + QString::number(n);
        const QFileInfo info(candidate);
        if (!info.exists() && !info.isSymLink()) return candidate;
    }
}

} // namespace

qint64 FileSizeKB(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) return -1;
    return BytesToKB(info.size());
}

qint64 FolderSizeKB(const QString& folder, qint64 limit)
{
    qint64 sum = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        sum += BytesToKB(it.fileInfo().size());
        if (limit > 0 && sum > limit) break;
    }
    return sum;
}

bool FilesEqual(const QString& path1, const QString& path2)
{
    QFile first(path1);
    QFile second(path2);
    OpenForReading(first);
    OpenForReading(second);
    if (first.size() != second.size()) return false;
    std::vector<char> a(kChunkSize);
    std::vector<char> b(kChunkSize);
    for (;;) {
        const qint64 n1 = first.read(a.data(), kChunkSize);
        const qint64 n2 = second.read(b.data(), kChunkSize);
        if (n1 < 0 || n2 < 0) Fail(QStringLiteral("Cannot read %1").arg(n1 < 0 ? path1 : path2));
        if (n1 != n2 || !std::equal(a.begin(), a.begin() + n1, b.begin())) return false;
        if (n1 == 0) return true;
    }
}

void EmptyFolder(const QString& folder, bool removeSelf)
{
    const QFileInfo info(folder);
    if (info.isSymLink()) {
        // Emptying the folder a link points to would delete what is not ours.
        if (!removeSelf) Fail(QStringLiteral("Refusing to empty %1: it is a link").arg(folder));
        RemoveFile(folder);
        return;
    }
    if (!info.exists()) return;
    if (!info.isDir()) Fail(QStringLiteral("Cannot empty %1: it is not a folder").arg(folder));
    ClearFolder(folder);
    if (removeSelf) RemoveFolder(folder);
}

QString ContentFilePath(const QString& workingFolder, int kind, const QString& caption)
{
    if (KindOf(kind) == ContentKind::None) return {};
    return ChildPath(workingFolder, caption);
}

QString ContentArchivePath(const QString& workingFolder, int kind, const QString& caption)
{
    const ContentKind content = KindOf(kind);
    // Checked on its own: ".." is not a plain name, but "..-File.zip" would be.
    if (content == ContentKind::None || !IsPlainFileName(caption)) return {};
    const QString suffix = content == ContentKind::Folder ? QStringLiteral("-Folder.zip")
                                                          : QStringLiteral("-File.zip");
    return ChildPath(workingFolder, caption + suffix);
}

void DeleteContentFiles(int kind, const QString& caption, const QString& workingFolder,
                        bool zipFolder)
{
    const QString unpacked = ContentFilePath(workingFolder, kind, caption);
    if (unpacked.isEmpty()) return;
    // The earlier contents first: left behind, they would be shown as the
    // versions of the next item of the same name.
    Folders folders;
    folders.setWorkingFolder(workingFolder);
    DeleteVersionFiles(folders.versionsFolder, caption);
    if (zipFolder) {
        const QString archive = ContentArchivePath(workingFolder, kind, caption);
        const QFileInfo info(archive);
        if (info.isFile() || info.isSymLink()) RemoveFile(archive);
        // An unpacked copy can stand beside the archive (a new version written
        // while packing was on); it belongs to the same item, so it goes too.
    }
    const QFileInfo info(unpacked);
    if (info.isSymLink()) {
        RemoveFile(unpacked);
    } else if (KindOf(kind) == ContentKind::Folder) {
        if (info.isDir()) EmptyFolder(unpacked, true);
    } else if (info.isFile()) {
        RemoveFile(unpacked);
    }
}

void ZipItemFile(const QString& path, const QString& workingFolder)
{
    const QFileInfo info(path);
    // The file is deleted afterwards, so it must be ours.
    if (info.absoluteDir() != QDir(workingFolder))
        Fail(QStringLiteral("Refusing to pack %1: it is not in the working folder").arg(path));
    const QString archive = ChildPath(workingFolder, info.fileName() + QStringLiteral("-File.zip"));
    ZipWriter writer(archive, ZipWriter::Mode::AddToExisting);
    writer.addFile(info.fileName(), path);
    writer.commit();
    RemoveFile(path);
}

void ZipFolderContent(const QString& folder, const QString& archivePath)
{
    if (!QFileInfo(folder).isDir())
        Fail(QStringLiteral("Cannot pack %1: no such folder").arg(folder));
    const QDir root(folder);
    const QDir::Filters filters =
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks;
    QStringList files;
    QStringList emptyFolders;
    QDirIterator it(folder, filters, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.isFile())
            files.append(entry.filePath());
        else if (entry.isDir() && QDir(entry.filePath()).isEmpty(filters))
            // Kept as folder entries so that unpacking gives back the same tree.
            emptyFolders.append(entry.filePath());
    }
    // Sorted, so that packing the same folder twice gives the same archive.
    files.sort();
    emptyFolders.sort();

    ZipWriter writer(archivePath, ZipWriter::Mode::Replace);
    for (const QString& file : std::as_const(files))
        writer.addFile(root.relativeFilePath(file), file);
    for (const QString& empty : std::as_const(emptyFolders))
        writer.addFolder(root.relativeFilePath(empty));
    writer.commit();
}

void CopyFileOverwriting(const QString& from, const QString& to)
{
    QFile source(from);
    OpenForReading(source);
    // Writing through a link at `to` would change a file that is not ours.
    if (QFileInfo(to).isSymLink()) RemoveFile(to);
    QSaveFile out(to);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()));
    CopyBytes(source, out, {});
    out.setPermissions(CopyPermissions(from));
    if (!out.commit()) Fail(QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()));
}

void CopyFolderOverwriting(const QString& from, const QString& to,
                           const std::function<void()>& progress)
{
    if (!QFileInfo(from).isDir()) Fail(QStringLiteral("Cannot copy %1: no such folder").arg(from));
    const QString target = QDir::cleanPath(QFileInfo(to).absoluteFilePath());

    QTemporaryDir staging(target + QStringLiteral(".partial-XXXXXX"));
    if (!staging.isValid())
        Fail(QStringLiteral("Cannot copy %1 to %2: %3").arg(from, to, staging.errorString()));
    qint64 sinceProgress = 0;
    const auto tick = [&](qint64 bytes) {
        sinceProgress += bytes;
        if (progress && (bytes == 0 || sinceProgress >= kProgressBytes)) {
            sinceProgress = 0;
            progress();
        }
    };
    CopyTree(from, staging.path(), tick);
    QFile::setPermissions(staging.path(), CopyPermissions(from, true));

    // The old content steps aside and is deleted only once the new one is in place.
    const QFileInfo old(target);
    QString aside;
    if (old.exists() || old.isSymLink()) {
        aside = FreeSiblingName(target, QStringLiteral(".old-"));
        if (!QDir().rename(target, aside))
            Fail(QStringLiteral("Cannot replace %1: it cannot be moved").arg(to));
    }
    if (!QDir().rename(staging.path(), target)) {
        if (!aside.isEmpty()) QDir().rename(aside, target);
        Fail(QStringLiteral("Cannot copy %1 to %2: the copy cannot be renamed").arg(from, to));
    }
    staging.setAutoRemove(false);
    if (aside.isEmpty()) return;
    try {
        const QFileInfo leftover(aside);
        if (leftover.isDir() && !leftover.isSymLink())
            EmptyFolder(aside, true);
        else
            RemoveFile(aside);
    } catch (const std::exception& error) {
        // The copy is complete; what is left of the old content is only clutter.
        qWarning("%s", error.what());
    }
}

} // namespace keepora
