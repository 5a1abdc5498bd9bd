/*
 * Pushes a file's data or a folder's entries to disk, repeating a sync that a signal interrupted.
 */
#include "platform/file_sync.h"

#include <QFile>
#include <QFileDevice>
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace keepora {

bool SyncFileData(QFileDevice& file)
{
    // fdatasync covers only what the kernel holds, so Qt's own buffer must be emptied first.
    if (!file.flush()) return false;
    const int fd = file.handle();
    if (fd < 0) return false;
    int result;
    do {
        result = ::fdatasync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool SyncFolder(const QString& folder)
{
    // Opened read-only, as a folder cannot be opened for writing; fsync accepts that.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    ::close(fd);
    return result == 0;
}

} // namespace keepora
