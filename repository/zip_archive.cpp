/*
 * Passes each archive call on to a function table in a separately loaded module, so that the ZIP
 * library is needed only once an archive is used.
 */
#include "repository/zip_archive.h"

#include "common/program_modules.h"
#include "repository/zip_module.h"

#include <stdexcept>

namespace keepora {

namespace {

// The module, loaded at the first archive; a failure to load it is the
// failure of whatever was to be done with the archive.
const ZipModule& Module()
{
    // Runs once: a load that gave no table is remembered, and later calls throw the same error
    // without another try.
    static const LoadedModule<ZipModule> loaded = LoadModuleTable<ZipModule>(
        QStringLiteral("keepora-zip.so"), kZipModuleEntry, kZipModuleVersion);
    if (!loaded.table)
        throw std::runtime_error(
            QStringLiteral("ZIP archives cannot be handled: %1").arg(loaded.error).toStdString());
    return *loaded.table;
}

} // namespace

QStringList ZipEntryNames(const QString& archive)
{
    return Module().entryNames(archive);
}

// kRoomOnDisk is passed on as it is; the module works out the bound.
QString UnzipFirstEntry(const QString& archive, const QString& targetFolder, qint64 maxBytes)
{
    return Module().unzipFirstEntry(archive, targetFolder, maxBytes);
}

void UnzipAll(const QString& archive, const QString& targetFolder, qint64 maxBytes)
{
    Module().unzipAll(archive, targetFolder, maxBytes);
}

std::optional<EntryDigest> DigestFirstEntry(const QString& archive, qint64 maxBytes)
{
    return Module().digestFirstEntry(archive, maxBytes);
}

ZipWriter::ZipWriter(const QString& archive, Mode mode)
    : writer_(Module().writerOpen(archive, mode == Mode::Replace))
{
}

ZipWriter::~ZipWriter()
{
    // A writer exists only if the module was loaded, so Module() does not throw here.
    if (writer_) Module().writerClose(writer_);
}

void ZipWriter::addFile(const QString& entryName, const QString& sourcePath)
{
    Module().writerAddFile(writer_, entryName, sourcePath);
}

void ZipWriter::addFolder(const QString& entryName)
{
    Module().writerAddFolder(writer_, entryName);
}

// The module gives up its archive handle here, whether writing succeeds or fails, so nothing but
// destruction may follow.
void ZipWriter::commit()
{
    Module().writerCommit(writer_);
}

} // namespace keepora
