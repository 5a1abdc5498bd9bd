#include "common/room_probe.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace keepora {

namespace {

Room Answered(int error)
{
    if (error == 0) return {Room::Enough, {}};
    const QString text = QString::fromLocal8Bit(std::strerror(error));
    return {error == ENOSPC || error == EDQUOT ? Room::Short : Room::Failed, text};
}

} // namespace

Room ProbeRoom(const QString& folder, qint64 bytes)
{
    // Named like the temporaries of the container's saves, which a start
    // removes: a crash here leaves nothing that stays.
    QByteArray name =
        QFile::encodeName(QDir(folder).filePath(QStringLiteral("ClipboardContainer.stm"))) +
        ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return Answered(errno);
    const int error = bytes > 0 ? ::posix_fallocate(fd, 0, off_t(bytes)) : 0;
    ::close(fd);
    ::unlink(name.constData());
    return Answered(error);
}

} // namespace keepora
