#include "repository/zip_archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <stdexcept>

#include "repository/zip_module.h"

namespace keepora {

namespace {

struct Loaded
{
    const ZipModule* module = nullptr;
    QString error;
};

Loaded Load()
{
    QStringList folders{QCoreApplication::applicationDirPath()};
#ifdef KEEPORA_ZIP_MODULE_DIR
    // A program copied out of its build (benchmarks, tests) still finds the
    // module its build made.
    folders << QStringLiteral(KEEPORA_ZIP_MODULE_DIR);
#endif
    QStringList errors;
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(QStringLiteral("keepora-zip.so"));
        if (!QFile::exists(path)) continue;
        auto* library = new QLibrary(path); // never unloaded
        using Entry = const ZipModule* (*)();
        const auto entry = reinterpret_cast<Entry>(library->resolve(kZipModuleEntry));
        const ZipModule* module = entry ? entry() : nullptr;
        if (module && module->version == kZipModuleVersion) return {module, {}};
        errors << (entry ? QStringLiteral("%1: made for another version of the program").arg(path)
                         : library->errorString());
        library->unload();
        delete library;
    }
    return {nullptr, errors.isEmpty() ? QStringLiteral("keepora-zip.so is not beside the program")
                                      : errors.join(QStringLiteral("; "))};
}

// The module, loaded at the first archive; a failure to load it is the
// failure of whatever was to be done with the archive.
const ZipModule& Module()
{
    static const Loaded loaded = Load();
    if (!loaded.module)
        throw std::runtime_error(
            QStringLiteral("ZIP archives cannot be handled: %1").arg(loaded.error).toStdString());
    return *loaded.module;
}

} // namespace

QStringList ZipEntryNames(const QString& archive)
{
    return Module().entryNames(archive);
}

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

void ZipWriter::commit()
{
    Module().writerCommit(writer_);
}

} // namespace keepora
