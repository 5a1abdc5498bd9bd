#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace keepora {

// The kinds of change a file-change source reports, with the codes the shell
// change notifier passes on to its handlers.
namespace shcne {
inline constexpr quint32 RenameItem = 0x1;
inline constexpr quint32 Create = 0x2;
inline constexpr quint32 Delete = 0x4;
inline constexpr quint32 MkDir = 0x8;
inline constexpr quint32 RmDir = 0x10;
inline constexpr quint32 MediaInserted = 0x20;
inline constexpr quint32 MediaRemoved = 0x40;
inline constexpr quint32 DriveRemoved = 0x80;
inline constexpr quint32 DriveAdd = 0x100;
inline constexpr quint32 NetShare = 0x200;
inline constexpr quint32 NetUnshare = 0x400;
inline constexpr quint32 Attributes = 0x800;
inline constexpr quint32 UpdateDir = 0x1000;
inline constexpr quint32 UpdateItem = 0x2000;
inline constexpr quint32 ServerDisconnect = 0x4000;
inline constexpr quint32 UpdateImage = 0x8000;
inline constexpr quint32 DriveAddGui = 0x10000;
inline constexpr quint32 RenameFolder = 0x20000;
inline constexpr quint32 AssocChanged = 0x08000000;
// Set on changes reported by the file system itself rather than by a program.
inline constexpr quint32 Interrupt = 0x80000000;
} // namespace shcne

// One place to watch. An empty path stands for the whole file system.
struct WatchEntry
{
    QString path;
    bool recursive = true;
    // Below `path`, folders whose names begin with '.' are not watched, nor
    // anything below them.
    bool skipHidden = false;
    // Folders below `path` that are not watched, nor anything below them;
    // each ends with '/'.
    QStringList skipped{};
    bool operator==(const WatchEntry&) const = default;
};

// Reports changes of files and folders as they happen, on the thread that
// owns the source (the user-interface thread).
class IFileChangeSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts reporting the changes whose codes are in `mask` below `entries`,
    // replacing an earlier start. False when the system refuses: no entry
    // can be watched at all. Watches of large trees may be set up in the
    // background; `watchingStarted` tells when they are all in place.
    virtual bool start(const QList<WatchEntry>& entries, quint32 mask) = 0;
    // Ends every watch; nothing more is reported until the next start.
    virtual void stop() = 0;
    // The mount points of the local disks, in order.
    virtual QStringList localDiskMounts() const = 0;

Q_SIGNALS:
    // One change: `path2` is the new path of a rename and empty otherwise.
    void notification(quint32 code, const QString& path1, const QString& path2);
    // Every watch asked for by the last start is set up: `folders` are watched.
    void watchingStarted(qint64 folders);
    // Something the user should know: folders that cannot be watched, say.
    void watchProblem(const QString& message);
    // Something the user may like to know, in passing: a watched folder was
    // removed, or is watched again now that it is back.
    void watchNote(const QString& message);
};

} // namespace keepora
