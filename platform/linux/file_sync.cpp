#include "platform/file_sync.h"

#include <QFileDevice>
#include <cerrno>
#include <unistd.h>

namespace keepora {

bool SyncFileData(QFileDevice& file)
{
    if (!file.flush()) return false;
    const int fd = file.handle();
    if (fd < 0) return false;
    int result;
    do {
        result = ::fdatasync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace keepora
