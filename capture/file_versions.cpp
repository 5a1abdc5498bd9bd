#include "capture/file_versions.h"

#include "capture/content_staging.h"
#include "common/folders.h"
#include "common/paths.h"
#include "common/private_files.h"
#include "repository/content_files.h"
#include "repository/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

namespace keepora {

namespace {

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

QString versionFileName(int number, const QString& name)
{
    return QString::number(number) + QLatin1Char(';') + name;
}

void removeFile(const QString& path)
{
    if (!QFile::remove(path)) fail(QStringLiteral("Cannot delete %1").arg(path));
}

// Makes room for a new "0;" version: each older one moves up a number, and
// those past the number to keep go.
void shiftVersionFiles(const QString& versionsFolder, const QString& name, int versionsToKeep)
{
    for (const auto& [number, path] : VersionFiles(versionsFolder, name)) {
        if (number < versionsToKeep - 2)
            ReplaceFile(path, versionsFolder + versionFileName(number + 1, name));
        else
            removeFile(path);
    }
}

// The stored content (packed or not) holds exactly the bytes of `file`.
bool sameAsStored(const QString& file, const QString& target, const QString& archive, bool packed,
                  bool unpacked, const Folders& folders)
{
    if (packed) {
        const ContentStaging former(folders.tempFolder);
        return FilesEqual(file, UnzipFirstEntry(archive, former.folder()));
    }
    return unpacked && FilesEqual(file, target);
}

bool storeFileVersion(const QString& source, const QString& name, const VersionOptions& options,
                      const Folders& folders)
{
    const QString target = ChildPath(folders.workingFolder, name);
    const QString archiveName = name + QStringLiteral("-File.zip");
    const QString archive = target + QStringLiteral("-File.zip");
    const bool packed = options.zipFolder && QFileInfo(archive).isFile();
    const bool unpacked = QFileInfo(target).isFile();

    ContentStaging staging(folders.tempFolder);
    CopyFileOverwriting(source, staging.path(name));
    // Saved again without a change, or reported twice for one save: the
    // stored copy already is this content, and no version is made of it.
    if (sameAsStored(staging.path(name), target, archive, packed, unpacked, folders)) return false;
    if (options.zipFolder) ZipItemFile(staging.path(name), staging.folder());

    const QString versionsFolder = folders.versionsFolder;
    if (options.versionsToKeep < 2) {
        for (const auto& version : VersionFiles(versionsFolder, name))
            removeFile(version.second);
    } else {
        if (!MakePrivateFolder(versionsFolder))
            fail(QStringLiteral("Cannot make %1").arg(versionsFolder));
        shiftVersionFiles(versionsFolder, name, options.versionsToKeep);
        // Content deleted behind the program's back has nothing to keep.
        const QString newest = versionsFolder + versionFileName(0, name);
        if (packed) {
            const ContentStaging former(folders.tempFolder);
            ReplaceFile(UnzipFirstEntry(archive, former.folder()), newest);
        } else if (unpacked)
            CopyFileOverwriting(target, newest);
    }

    if (options.zipFolder) {
        ReplaceFile(staging.path(archiveName), archive);
        // An unpacked copy left from before packing would shadow nothing but
        // waste space; its content is in the versions folder by now.
        if (unpacked) removeFile(target);
    } else {
        ReplaceFile(staging.path(name), target);
    }
    return true;
}

void storeFolderVersion(const QString& source, const QString& name, const VersionOptions& options,
                        const Folders& folders)
{
    const QString target = ChildPath(folders.workingFolder, name);
    if (!options.zipFolder) {
        CopyFolderOverwriting(source, target, options.progress);
        return;
    }
    const QString archiveName = name + QStringLiteral("-Folder.zip");
    ContentStaging staging(folders.tempFolder);
    CopyFolderOverwriting(source, staging.path(name), options.progress);
    ZipFolderContent(staging.path(name), staging.path(archiveName));
    ReplaceFile(staging.path(archiveName), target + QStringLiteral("-Folder.zip"));
    if (QFileInfo(target).isDir()) EmptyFolder(target, true);
}

} // namespace

bool StoreNewVersion(const QString& source, const QString& name, const VersionOptions& options,
                     const Folders& folders)
{
    if (ChildPath(folders.workingFolder, name).isEmpty())
        fail(QStringLiteral("Not a plain file name: %1").arg(name));
    if (!QFileInfo(source).isDir()) return storeFileVersion(source, name, options, folders);
    storeFolderVersion(source, name, options, folders);
    return true;
}

} // namespace keepora
