/*
 * Carries lines of text between programs of one user over a Unix domain socket. The path functions
 * find a folder private to the user, the server binds its socket there and emits each complete
 * line its clients send, and the sending function connects, checks who is listening and writes its
 * bytes within a time limit. Both ends compare the other's user id with their own before any data
 * passes. The server's descriptors are non-blocking and driven by notifiers, so it needs a running
 * event loop.
 */
#include "platform/linux/local_socket.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace keepora {

namespace {

bool SocketAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray native = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The length counts encoded bytes, not characters, and must leave room for the closing zero:
    // sun_path has 108 bytes on Linux, so 107 is the longest path.
    if (native.isEmpty() || std::size_t(native.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
    return true;
}

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

namespace {

// True when the folder open as `fd` is this user's and no one else's.
bool PrivateFolderOfOurs(int fd, bool narrow)
{
    struct stat info
    {
    };
    // Asked of the open descriptor and not of the path, so the check and the fchmod() below
    // concern the same folder even if its name is given to another meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    // The mask picks the rights of group and others: 0700 leaves 0, while 0755 leaves 0055 and
    // passes only if it may be narrowed to 0700.
    if ((info.st_mode & 0077) == 0) return true;
    return narrow && ::fchmod(fd, S_IRWXU) == 0;
}

// Opens `path` as a folder without following a link in its last step.
int OpenFolder(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

// An unset, relative or unsuitable runtime folder is passed over silently; `problem` is written
// only when the fallback in the temporary folder fails too, and the result is then empty.
QString LocalSocketFolder(QString* problem)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime)) {
        const int fd = OpenFolder(runtime);
        const bool usable = fd >= 0 && PrivateFolderOfOurs(fd, false);
        if (fd >= 0) ::close(fd);
        if (usable) return QDir::cleanPath(runtime);
    }
    const QString own = QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/keepora-") +
                        QString::number(::getuid());
    // The folder may be there from an earlier run, so EEXIST is no failure. It does not tell who
    // made it, though, which is why owner and rights are checked next.
    if (::mkdir(QFile::encodeName(own).constData(), S_IRWXU) != 0 && errno != EEXIST) {
        if (problem) *problem = QStringLiteral("%1: %2").arg(own, SystemError());
        return {};
    }
    const int fd = OpenFolder(own);
    const bool usable = fd >= 0 && PrivateFolderOfOurs(fd, true);
    if (fd >= 0) ::close(fd);
    if (!usable) {
        if (problem)
            *problem =
                QStringLiteral(
                    "%1 is not a private folder of this user's (another user made it, or it is "
                    "a link)")
                    .arg(own);
        return {};
    }
    return own;
}

QString LocalSocketPath(const QString& name, QString* problem)
{
    const QString folder = LocalSocketFolder(problem);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

LocalLineServer::LocalLineServer(QObject* parent) : QObject(parent) {}

LocalLineServer::~LocalLineServer()
{
    close();
}

// Whatever this server listened on before is closed first, even if the new start then fails. The
// members are set only once all steps have succeeded, and `error` is written only on failure.
bool LocalLineServer::listen(const QString& path, QString* error)
{
    close();
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // Bound in a folder of the user's own and made private there, then moved
    // into place: at no moment can another user connect.
    QByteArray folder = QFile::encodeName(path) + ".XXXXXX";
    // Puts the real name in place of the X's within `folder` itself and makes the folder with mode
    // 0700.
    if (!::mkdtemp(folder.data())) return fail(SystemError());
    const QString bound = QFile::decodeName(folder) + QStringLiteral("/socket");
    sockaddr_un boundAddress{};
    sockaddr_un finalAddress{};
    // The temporary path is 14 bytes longer than the final one (7 for the suffix, 7 for
    // "/socket"), so with 107 usable bytes `path` may have at most 93.
    if (!SocketAddress(bound, boundAddress) || !SocketAddress(path, finalAddress)) {
        ::rmdir(folder.constData());
        return fail(QStringLiteral("the socket's path is too long"));
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        ::rmdir(folder.constData());
        return fail(SystemError());
    }
    // The order matters: the rename comes last, so the final path leads to a socket that already
    // has its rights and is listening. It also replaces a socket file left there by an earlier
    // run.
    const bool ready =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&boundAddress), sizeof boundAddress) == 0 &&
        ::chmod(boundAddress.sun_path, S_IRUSR | S_IWUSR) == 0 && ::listen(fd, 8) == 0 &&
        ::rename(boundAddress.sun_path, finalAddress.sun_path) == 0;
    // Taken before the clean-up below, whose calls may change errno. After a successful rename the
    // unlink finds nothing to remove.
    const QString why = ready ? QString() : SystemError();
    ::unlink(boundAddress.sun_path);
    ::rmdir(folder.constData());
    if (!ready) {
        ::close(fd);
        return fail(why);
    }
    fd_ = fd;
    path_ = path;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { accept(); });
    return true;
}

void LocalLineServer::close()
{
    while (!clients_.empty())
        drop(clients_.begin()->first);
    if (fd_ < 0) return;
    // The notifier goes before its descriptor is closed, since the system may soon give the same
    // number to something else.
    notifier_.reset();
    ::close(fd_);
    fd_ = -1;
    // The file is ours only while it is still the socket this server made.
    ::unlink(QFile::encodeName(path_).constData());
    path_.clear();
}

void LocalLineServer::accept()
{
    // One notification may stand for several waiting connections, so they are taken until
    // accept4() finds no more.
    for (;;) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) return; // none waiting (or gone already)
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            peer.uid != ::getuid()) {
            ::close(client);
            continue;
        }
        Client& entry = clients_[client];
        entry.notifier = std::make_unique<QSocketNotifier>(client, QSocketNotifier::Read);
        connect(entry.notifier.get(), &QSocketNotifier::activated, this,
                [this, client] { readFrom(client); });
    }
}

void LocalLineServer::readFrom(int client)
{
    char buffer[256];
    for (;;) {
        const ssize_t got = ::read(client, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // Zero means the other end has closed; a last line without its '\n' is discarded with the
        // client.
        if (got <= 0) {
            drop(client);
            return;
        }
        auto it = clients_.find(client);
        if (it == clients_.end()) return;
        it->second.pending.append(buffer, got);
        // Refers into the map entry and is invalid once the client is dropped, hence the lookup
        // after each signal before it is used again.
        QByteArray& pending = it->second.pending;
        qsizetype end;
        // A read may hold several lines or part of one: "ab\ncd" emits "ab" and keeps "cd" until
        // its '\n' arrives.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.size() <= kLongestLine) emit lineReceived(line);
            // The handler may have closed the server.
            if (clients_.find(client) == clients_.end()) return;
        }
        // An unfinished line this long ends the connection, so what is held never exceeds the
        // limit by more than one read of 256 bytes. A finished line that is too long is merely
        // skipped above.
        if (pending.size() > kLongestLine) {
            drop(client);
            return;
        }
    }
}

void LocalLineServer::drop(int client)
{
    const auto it = clients_.find(client);
    if (it == clients_.end()) return;
    it->second.notifier.reset();
    ::close(client);
    clients_.erase(it);
}

// Blocks the caller for up to about `timeoutMs`. Sent means the system has taken all the bytes,
// not that the listener has read them; empty `bytes` count as sent once the listener's user is
// checked.
LocalSend SendToLocalSocket(const QString& path, const QByteArray& bytes, int timeoutMs)
{
    sockaddr_un address{};
    if (!SocketAddress(path, address)) return LocalSend::NoListener;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return LocalSend::Failed;
    const QDeadlineTimer deadline(timeoutMs);
    // A local connect succeeds at once, or fails (nobody listens, or too
    // many wait to be taken).
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return LocalSend::NoListener;
    }
    // What is sent is the user's own: never to a program of another user.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
        ::close(fd);
        return LocalSend::OtherUser;
    }
    bool sent = false;
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            pollfd ready{fd, POLLOUT, 0};
            // Kept from going below 0, because poll() waits without end on a negative time.
            const int left = int(std::max<qint64>(0, deadline.remainingTime()));
            if (::poll(&ready, 1, left) <= 0 || (ready.revents & (POLLERR | POLLHUP))) break;
            // May take only part: if 600 of 1000 bytes go, the next turn sends the other 400
            // within what is left of the same deadline. MSG_NOSIGNAL turns a closed peer into an
            // error instead of a SIGPIPE, which by default ends the program.
            const ssize_t wrote = ::send(fd, bytes.constData() + done,
                                         std::size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (wrote < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                break;
            }
            done += wrote;
        }
        sent = done == bytes.size();
    }
    ::close(fd);
    return sent ? LocalSend::Sent : LocalSend::Failed;
}

} // namespace keepora
