/*
 * Watches whole file systems through one fanotify group and turns its records into events with
 * paths. open() marks each mount and keeps a folder descriptor with the file system's id; read()
 * drains the queue and hands each folder handle to resolve(), which finds the mount by that id and
 * asks the kernel for the path. Event masks use inotify's bits.
 */
#include "platform/linux/fanotify_watch.h"

#include <QFile>
#include <cstddef>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace keepora {

namespace {

// Without FAN_ONDIR, creating, deleting or renaming folders would go unreported.
constexpr quint64 kEvents =
    FAN_CREATE | FAN_CLOSE_WRITE | FAN_DELETE | FAN_RENAME | FAN_ONDIR | FAN_EVENT_ON_CHILD;

QByteArray FsidOf(int fd)
{
    struct statfs info
    {
    };
    // An empty id on failure matches no event, since ids taken from events have a fixed, non-zero
    // length.
    if (fstatfs(fd, &info) != 0) return {};
    return QByteArray(reinterpret_cast<const char*>(&info.f_fsid), sizeof info.f_fsid);
}

} // namespace

std::unique_ptr<FanotifyWatch> FanotifyWatch::open(const QStringList& mounts, QString* why)
{
    // FAN_NONBLOCK lets read() stop at an empty queue instead of waiting.
    const int fd = fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK |
                                     FAN_REPORT_DFID_NAME | FAN_REPORT_FID,
                                 O_RDONLY | O_LARGEFILE);
    if (fd < 0) {
        if (why) *why = QString::fromLocal8Bit(strerror(errno));
        return nullptr;
    }
    std::unique_ptr<FanotifyWatch> watch(new FanotifyWatch);
    // From here the object owns the descriptor, so the early return below closes it through the
    // destructor.
    watch->fd_ = fd;
    for (const QString& mount : mounts) {
        const QByteArray path = QFile::encodeName(mount);
        if (fanotify_mark(fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, kEvents, AT_FDCWD,
                          path.constData()) != 0) {
            // One refused mount does not end the setup. `why` keeps the latest refusal, so it can
            // be filled even when a watch is returned.
            if (why) *why = QString::fromLocal8Bit(strerror(errno));
            continue;
        }
        const int mountFd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The descriptor stays open for the watch's lifetime, because resolve() needs one on the
        // same file system to open handles.
        if (mountFd >= 0) watch->mounts_.push_back(Mount{FsidOf(mountFd), mountFd});
    }
    if (watch->mounts_.empty()) return nullptr;
    return watch;
}

FanotifyWatch::~FanotifyWatch()
{
    for (const Mount& mount : mounts_)
        ::close(mount.fd);
    if (fd_ >= 0) ::close(fd_);
}

// The path of the folder `handle` names, joined with `name`. Empty when the
// folder is gone or lies where this process cannot see it.
QString FanotifyWatch::resolve(const QByteArray& fsid, const void* handle, const char* name) const
{
    for (const Mount& mount : mounts_) {
        if (mount.fsid != fsid) continue;
        // The handle may lie unaligned in the event buffer: it is read by
        // copying, never through a pointer to its type.
        unsigned int bytes = 0;
        memcpy(&bytes, static_cast<const char*>(handle) + offsetof(file_handle, handle_bytes),
               sizeof bytes);
        // The handle's length varies: with an 8-byte header and 8 handle bytes, 16 bytes are
        // copied.
        QByteArray copy(int(sizeof(file_handle) + bytes), Qt::Uninitialized);
        memcpy(copy.data(), handle, copy.size());
        const int folder = open_by_handle_at(mount.fd, reinterpret_cast<file_handle*>(copy.data()),
                                             O_PATH | O_CLOEXEC);
        if (folder < 0) return {};
        char target[4096];
        // The kernel shows an open descriptor's current path as the target of this link.
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(folder);
        const ssize_t length = readlink(link.constData(), target, sizeof target);
        ::close(folder);
        // readlink() cuts long targets silently, so a completely filled buffer counts as failure.
        if (length <= 0 || length >= ssize_t(sizeof target)) return {};
        QByteArray path(target, int(length));
        // The name "." means the folder itself. The slash check keeps a root folder "/" with name
        // "a" at "/a", not "//a".
        if (name && *name && strcmp(name, ".") != 0) {
            if (!path.endsWith('/')) path += '/';
            path += name;
        }
        return QFile::decodeName(path);
    }
    return {};
}

std::vector<FanotifyWatch::Event> FanotifyWatch::read()
{
    std::vector<Event> events;
    alignas(fanotify_event_metadata) char buffer[64 * 1024];
    for (;;) {
        ssize_t length = ::read(fd_, buffer, sizeof buffer);
        if (length <= 0) break;
        // Records follow each other at their own lengths, which keep no
        // alignment: each header is copied out before it is read.
        std::size_t offset = 0;
        while (offset + sizeof(fanotify_event_metadata) <= std::size_t(length)) {
            fanotify_event_metadata meta;
            memcpy(&meta, buffer + offset, sizeof meta);
            // A length below the header size could stall the loop, and one past the data would
            // read beyond what arrived.
            if (meta.event_len < sizeof meta || offset + meta.event_len > std::size_t(length))
                break;
            const char* record = buffer + offset;
            // Advancing before the record is handled lets the `continue` below move on to the next
            // one.
            offset += meta.event_len;
            if (meta.vers != FANOTIFY_METADATA_VERSION) return events;
            if (meta.fd >= 0) ::close(meta.fd);
            if (meta.mask & FAN_Q_OVERFLOW) {
                // The queue overflowed and events were lost; the entry has no paths, so it must be
                // recognised by its mask.
                events.push_back(Event{IN_Q_OVERFLOW, {}, {}});
                continue;
            }
            Event event;
            // These fanotify bits have the same values as their inotify counterparts, so they pass
            // through unchanged.
            event.mask = quint32(meta.mask & (FAN_CREATE | FAN_CLOSE_WRITE | FAN_DELETE)) |
                         ((meta.mask & FAN_ONDIR) ? IN_ISDIR : 0);
            const bool rename = meta.mask & FAN_RENAME;
            if (rename) event.mask |= IN_MOVED_TO; // both paths below: one rename
            const char* at = record + meta.metadata_len;
            const char* end = record + meta.event_len;
            // A rename carries two of these information records, old and new folder with name;
            // other events fill only `path`.
            while (at + sizeof(fanotify_event_info_header) <= end) {
                fanotify_event_info_header header;
                memcpy(&header, at, sizeof header);
                if (header.len == 0) break;
                const QByteArray fsid(at + offsetof(fanotify_event_info_fid, fsid),
                                      sizeof(__kernel_fsid_t));
                const char* handle = at + offsetof(fanotify_event_info_fid, handle);
                unsigned int bytes = 0;
                memcpy(&bytes, handle + offsetof(file_handle, handle_bytes), sizeof bytes);
                // The name follows the handle's variable bytes: with 8 of them it starts 16 bytes
                // after `handle`.
                const char* name = handle + sizeof(file_handle) + bytes;
                if (header.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME ||
                    header.info_type == FAN_EVENT_INFO_TYPE_OLD_DFID_NAME)
                    event.path = resolve(fsid, handle, name);
                else if (header.info_type == FAN_EVENT_INFO_TYPE_NEW_DFID_NAME)
                    event.newPath = resolve(fsid, handle, name);
                at += header.len;
            }
            // Events whose folder could not be resolved are dropped, and a rename needs both
            // paths.
            if (!event.path.isEmpty() && (!rename || !event.newPath.isEmpty()))
                events.push_back(std::move(event));
        }
    }
    return events;
}

} // namespace keepora
