#include "common/atomic_file.h"

#include "common/data_files.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace keepora {

namespace {

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool WriteAll(int fd, QByteArrayView data)
{
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, std::size_t(data.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        written += n;
    }
    return true;
}

} // namespace

bool WriteFileAtomically(const QString& path, QByteArrayView data, QString* error)
{
    // A new file of the user's alone beside the target, renamed over it: the
    // rename replaces whatever stood at the name (a link included, never
    // what it leads to), and a crash leaves the old file or the new one.
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = SystemError();
        return false;
    }
    int result;
    bool ok = WriteAll(fd, data);
    if (ok) {
        do {
            result = ::fdatasync(fd);
        } while (result != 0 && errno == EINTR);
        ok = result == 0;
    }
    const QString why = ok ? QString() : SystemError();
    if (::close(fd) != 0 && ok) {
        ok = false;
    }
    if (ok && std::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        ok = false;
    if (!ok) {
        if (error) *error = why.isEmpty() ? SystemError() : why;
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

bool RenameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString MoveFileAside(const QString& path)
{
    return SetAside(path, QStringLiteral("unreadable"));
}

} // namespace keepora
