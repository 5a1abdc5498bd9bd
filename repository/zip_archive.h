#pragma once

#include <QString>
#include <QStringList>

struct zip;

namespace keepora {

// Names of the entries of `archive` as stored, folders with their trailing
// '/'. Throws std::runtime_error when the file cannot be read as a ZIP archive.
QStringList ZipEntryNames(const QString& archive);

// Unpacks the first entry of `archive` below `targetFolder` and returns the
// path written. Entry names are outside input: one that would land outside
// `targetFolder`, or a link, is refused with std::runtime_error.
QString UnzipFirstEntry(const QString& archive, const QString& targetFolder);

// Unpacks every entry below `targetFolder`, overwriting files of the same
// names. Every entry is checked before anything is written, so an archive
// with one unsafe entry writes nothing; each file appears only once complete.
void UnzipAll(const QString& archive, const QString& targetFolder);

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
    QString path_;
    zip* archive_ = nullptr;
};

} // namespace keepora
