#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace keepora {

// Names of the entries of `archive` as stored, folders with their trailing
// '/'. Throws std::runtime_error when the file cannot be read as a ZIP archive.
QStringList ZipEntryNames(const QString& archive);

// Unpacking is bounded: an archive whose entries declare more bytes than
// `maxBytes` (by default, the room left on the target's disk but 256 MiB) is refused
// before anything is written, and an entry that unpacks to more than it
// declared is refused as soon as it does. A small archive can hold
// gigabytes of zeros.
inline constexpr qint64 kRoomOnDisk = -1;

// Unpacks the first entry of `archive` below `targetFolder` and returns the
// path written. Entry names are outside input: one that would land outside
// `targetFolder`, or a link, is refused with std::runtime_error.
QString UnzipFirstEntry(const QString& archive, const QString& targetFolder,
                        qint64 maxBytes = kRoomOnDisk);

// Unpacks every entry below `targetFolder`, overwriting files of the same
// names. Every entry is checked before anything is written, so an archive
// with one unsafe entry writes nothing; each file appears only once complete.
void UnzipAll(const QString& archive, const QString& targetFolder, qint64 maxBytes = kRoomOnDisk);

// The size and SHA-256 of the first entry's content, read in memory without
// writing anything; nothing when the entry declares more than `maxBytes`.
// Throws std::runtime_error when the archive or entry cannot be read, or the
// entry is not what it declares.
struct EntryDigest
{
    qint64 size = 0;
    QByteArray sha256;
};
std::optional<EntryDigest> DigestFirstEntry(const QString& archive, qint64 maxBytes);

// ZIP archives are handled by the module keepora-zip.so beside the program,
// loaded with the first archive; without it every function here throws
// std::runtime_error saying so.

// Builds or extends an archive. Nothing reaches the disk before commit(),
// which writes beside the archive and renames over it, so a failure at any
// point leaves the earlier archive (or none) as it was.
class ZipWriter
{
public:
    enum class Mode
    {
        AddToExisting, // opens the archive when it exists, creates it otherwise
        Replace,       // starts from an empty archive
    };

    ZipWriter(const QString& archive, Mode mode);
    ~ZipWriter(); // discards everything not committed
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds the file at `sourcePath` as `entryName`, deflated; an entry of the
    // same name is replaced. The file is read during commit().
    void addFile(const QString& entryName, const QString& sourcePath);
    // Adds a folder entry; `entryName` without the trailing '/'.
    void addFolder(const QString& entryName);
    void commit();

private:
    void* writer_ = nullptr; // the module's
};

} // namespace keepora
