#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace keepora {

// Whole file systems watched with fanotify: every create, close after
// writing, delete and rename on them, with the paths they concern. Only a
// privileged process may do this; open() says when it may not.
class FanotifyWatch
{
public:
    struct Event
    {
        quint32 mask = 0; // in inotify's terms (IN_CREATE, IN_ISDIR, ...), which fanotify shares
        QString path;     // the old path of a rename
        QString newPath;  // the new path of a rename
    };

    // Marks the file systems holding `mounts`. Null when none could be marked
    // (not permitted, or the kernel cannot); `why` then says why.
    static std::unique_ptr<FanotifyWatch> open(const QStringList& mounts, QString* why);
    ~FanotifyWatch();
    FanotifyWatch(const FanotifyWatch&) = delete;
    FanotifyWatch& operator=(const FanotifyWatch&) = delete;

    int descriptor() const { return fd_; }
    int fileSystems() const { return int(mounts_.size()); }
    // What has arrived, without waiting.
    std::vector<Event> read();

private:
    struct Mount
    {
        QByteArray fsid; // the file system's id as fanotify reports it
        int fd = -1;     // an open folder on it, to resolve handles with
    };
    FanotifyWatch() = default;
    QString resolve(const QByteArray& fsid, const void* handle, const char* name) const;

    int fd_ = -1;
    std::vector<Mount> mounts_;
};

} // namespace keepora
