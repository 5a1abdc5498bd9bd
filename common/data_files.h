#pragma once

#include <QFile>
#include <QString>
#include <optional>

namespace keepora {

// Files of the data folder are the program's own regular files. What else
// may stand at their names (a symbolic link, a FIFO, a device, a folder) is
// never read or written through: a link could make a write land on any file
// the user may change, a FIFO would keep the program waiting for ever.

enum class DataFileOpen
{
    Opened,
    Missing,  // nothing at the path (a write mode creates the file instead)
    NotAFile, // a link, FIFO, device or folder stands there
    Failed,   // the system refused (rights, no room); see the file's errorString()
};

// Opens `file` (named) in `mode` without following a link at its name and
// without waiting on a FIFO: only a regular file is opened. WriteOnly and
// ReadWrite create a missing file, readable by the user alone; Truncate and
// Append do what they say. Anything but Opened puts the reason in `error`.
DataFileOpen OpenDataFile(QFile& file, QIODevice::OpenMode mode, QString* error = nullptr);

// True when something other than a regular file stands at `path` (a link,
// even one that leads nowhere, a FIFO, ...); false when nothing or a file does.
bool OtherThanFileAt(const QString& path);

// True when anything, even a link that leads nowhere, stands at `path`.
bool AnythingAt(const QString& path);

// Which file a name leads to, and as it was last written: a file deleted,
// or replaced by another under its name, shows as another identity (or
// none), even where the new file got the old one's inode number.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
// What stands at `path` (a link itself, not what it leads to); none when
// nothing does.
std::optional<FileIdentity> IdentityAt(const QString& path);
// The file `file` has open; none when it is not open.
std::optional<FileIdentity> IdentityOf(const QFile& file);
// A stamped name beside `path` (`path.why-yyyyMMdd-HHmmss`, numbered when
// taken) that nothing has yet.
QString FreeNameBeside(const QString& path, const QString& why);

// Renames whatever stands at `path` (a link itself, never what it leads to)
// to "<path>.<why>-<yyyyMMdd-HHmmss>" and returns that name; empty when the
// rename failed.
QString SetAside(const QString& path, const QString& why);

} // namespace keepora
