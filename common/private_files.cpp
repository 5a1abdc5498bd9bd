/*
 * Restricts files and folders on disk to their owner. Creation makes missing parents first and
 * gives each new folder the private mode, while narrowing starts at a root folder and goes through
 * what lies below it. Both the root and its entries pass through one helper, whose result decides
 * what is counted.
 */
#include "common/private_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace keepora {

namespace {

constexpr QFileDevice::Permissions kOwnerRights =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOthersRights =
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

bool Narrow(const QFileInfo& entry)
{
    // Setting permissions acts on a link's target, which may lie outside the folder.
    if (entry.isSymLink()) return false;
    const QFileDevice::Permissions now = entry.permissions();
    if (!(now & kOthersRights)) return false;
    // 0755 becomes 0700; a change the system refuses returns false and is not counted.
    return QFile::setPermissions(entry.filePath(), now & kOwnerRights);
}

} // namespace

QFileDevice::Permissions PrivateCopyMode(QFileDevice::Permissions original, bool isFolder)
{
    // The owner must be able to read and replace the copy, and enter a folder.
    const QFileDevice::Permissions needed = isFolder ? kPrivateFolderMode : kPrivateFileMode;
    const QFileDevice::Permissions allowed = isFolder ? kPrivateFolderMode : kPrivateFileMode;
    // A file at 0555 gives 0500 | 0600 = 0700, and 0700 & 0600 = 0600.
    return ((original & kOwnerRights) | needed) & allowed;
}

bool MakePrivateFolder(const QString& path)
{
    // Without a trailing slash, path() yields the real parent; the recursion ends at the root,
    // which is its own parent.
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir()) return true;
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !MakePrivateFolder(parent)) return false;
    // mkdir also fails if another process has just made the folder, hence the second look.
    return QDir().mkdir(clean, kPrivateFolderMode) || QFileInfo(clean).isDir();
}

int NarrowToOwner(const QString& folder)
{
    const QFileInfo root(folder);
    if (!root.isDir() || root.isSymLink()) return 0;
    int changed = Narrow(root) ? 1 : 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (Narrow(it.fileInfo())) ++changed;
    }
    return changed;
}

} // namespace keepora
