#include "platform/linux/linux_processes.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace keepora {

namespace {

const QString kProc = QStringLiteral("/proc");

QString ProcFile(qint64 processId, QLatin1StringView name)
{
    return kProc + u'/' + QString::number(processId) + u'/' + name;
}

// The kernel keeps naming an executable that was replaced or removed while it
// runs, and marks it so; the program is still the one by that name.
QString WithoutDeletedMark(QString path)
{
    static const QString mark = QStringLiteral(" (deleted)");
    if (path.endsWith(mark)) path.chop(mark.size());
    return path;
}

QString ExecutablePath(qint64 processId)
{
    const QByteArray link = QFile::encodeName(ProcFile(processId, QLatin1StringView("exe")));
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0) return {};
    return WithoutDeletedMark(QFile::decodeName(QByteArray(target, length)));
}

QString CommandName(qint64 processId)
{
    QFile comm(ProcFile(processId, QLatin1StringView("comm")));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

QString NameOf(const QString& path, bool fullPath)
{
    return fullPath ? path : path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

bool LinuxProcesses::GetProcessList(QList<ProcessEntry>& list, bool fullPaths) const
{
    const QDir proc(kProc);
    if (!proc.exists()) return false;
    std::vector<qint64> ids;
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 id = entry.toLongLong(&numeric);
        if (numeric && id > 0) ids.push_back(id);
    }
    if (ids.empty()) return false;
    std::sort(ids.begin(), ids.end());
    list.reserve(list.size() + static_cast<qsizetype>(ids.size()));
    for (const qint64 id : ids) {
        QString name = ProcessImageName(id, fullPaths);
        if (name.isEmpty()) name = CommandName(id);
        // Gone between listing and reading: it no longer runs, so leave it out.
        if (name.isEmpty()) continue;
        list.append(ProcessEntry{name, id});
    }
    return true;
}

QString LinuxProcesses::ProcessImageName(qint64 processId, bool fullPath) const
{
    if (processId <= 0) return {};
    const QString path = ExecutablePath(processId);
    return path.isEmpty() ? QString() : NameOf(path, fullPath);
}

bool LinuxProcesses::IsRunning(qint64 processId) const
{
    if (processId <= 0 || processId > std::numeric_limits<pid_t>::max()) return false;
    // Another user's process may not be signalled, but it is there.
    return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

std::optional<bool> LinuxProcesses::HasFileOpen(qint64 processId, const QString& path) const
{
    if (processId <= 0) return false;
    struct stat wanted
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &wanted) != 0) return false;
    const QByteArray folder = QFile::encodeName(ProcFile(processId, QLatin1StringView("fd")));
    DIR* descriptors = ::opendir(folder.constData());
    if (!descriptors) {
        if (errno == ENOENT || errno == ESRCH) return false; // it has ended
        return std::nullopt;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(descriptors)) {
        if (entry->d_name[0] == '.') continue;
        struct stat open
        {
        };
        // Follows the descriptor's link to the file itself, even a file
        // renamed or removed since it was opened.
        if (::fstatat(::dirfd(descriptors), entry->d_name, &open, 0) == 0 &&
            open.st_dev == wanted.st_dev && open.st_ino == wanted.st_ino) {
            found = true;
            break;
        }
    }
    ::closedir(descriptors);
    return found;
}

} // namespace keepora
