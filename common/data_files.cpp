#include "common/data_files.h"

#include <QDateTime>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keepora {

namespace {

bool StatWithoutFollowing(const QString& path, struct stat& info)
{
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

DataFileOpen OpenDataFile(QFile& file, QIODevice::OpenMode mode, QString* error)
{
    const auto fail = [error](DataFileOpen result) {
        if (error)
            *error = result == DataFileOpen::NotAFile
                         ? QStringLiteral("not a regular file (a link, a FIFO or a folder)")
                         : QString::fromLocal8Bit(std::strerror(errno));
        return result;
    };
    if (mode & QIODevice::Append) mode |= QIODevice::WriteOnly;
    const bool reads = mode & QIODevice::ReadOnly;
    const bool writes = mode & QIODevice::WriteOnly;
    // Never waits: a FIFO opens at once (or not at all) and is then refused.
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    if (writes) flags |= O_CREAT;
    if (mode & QIODevice::Append) flags |= O_APPEND;
    int fd;
    do {
        fd = ::open(QFile::encodeName(file.fileName()).constData(), flags, S_IRUSR | S_IWUSR);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        switch (errno) {
        case ENOENT:
            return fail(DataFileOpen::Missing);
        case ELOOP:  // a link
        case ENXIO:  // a FIFO nobody reads, a device without its driver
        case EISDIR: // a folder opened for writing
            return fail(DataFileOpen::NotAFile);
        default:
            return fail(DataFileOpen::Failed);
        }
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(DataFileOpen::NotAFile);
    }
    // Now the name is known to be a regular file, Qt opens it by that name
    // (a file opened from a descriptor would have none), and it must be the
    // very file checked. Qt would cut a file opened for writing alone at
    // once: it is cut only once it is known to be this one.
    QIODevice::OpenMode qtMode = (mode & ~QIODevice::Truncate) | QIODevice::ExistingOnly;
    if (writes && !(mode & QIODevice::Append)) qtMode |= QIODevice::ReadOnly;
    const bool opened = file.open(qtMode);
    struct stat same
    {
    };
    const bool sameFile = opened && ::fstat(file.handle(), &same) == 0 &&
                          same.st_dev == info.st_dev && same.st_ino == info.st_ino;
    ::close(fd);
    if (!sameFile) {
        if (error)
            *error = opened ? QStringLiteral("the file changed while it was opened")
                            : file.errorString();
        file.close();
        return opened ? DataFileOpen::NotAFile : DataFileOpen::Failed;
    }
    if ((mode & QIODevice::Truncate) && !file.resize(0)) {
        if (error) *error = file.errorString();
        file.close();
        return DataFileOpen::Failed;
    }
    return DataFileOpen::Opened;
}

bool OtherThanFileAt(const QString& path)
{
    struct stat info
    {
    };
    return StatWithoutFollowing(path, info) && !S_ISREG(info.st_mode);
}

bool AnythingAt(const QString& path)
{
    struct stat info
    {
    };
    return StatWithoutFollowing(path, info);
}

namespace {

FileIdentity IdentityFrom(const struct stat& info)
{
    return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

} // namespace

std::optional<FileIdentity> IdentityAt(const QString& path)
{
    struct stat info
    {
    };
    if (!StatWithoutFollowing(path, info)) return std::nullopt;
    return IdentityFrom(info);
}

std::optional<FileIdentity> IdentityOf(const QFile& file)
{
    struct stat info
    {
    };
    if (file.handle() < 0 || ::fstat(file.handle(), &info) != 0) return std::nullopt;
    return IdentityFrom(info);
}

QString FreeNameBeside(const QString& path, const QString& why)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QLatin1Char('.') + why + QLatin1Char('-') + stamp;
    QString target = base;
    for (int n = 2; AnythingAt(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    return target;
}

QString SetAside(const QString& path, const QString& why)
{
    const QString target = FreeNameBeside(path, why);
    // rename() moves the link itself, never what it leads to.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) !=
        0)
        return {};
    return target;
}

} // namespace keepora
