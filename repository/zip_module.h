#pragma once
// What the ZIP module (keepora-zip.so beside the program) offers the
// program; zip_archive.h is how the program uses it.

#include "repository/zip_archive.h"

namespace keepora {

struct ZipModule
{
    int version;
    QStringList (*entryNames)(const QString& archive);
    QString (*unzipFirstEntry)(const QString& archive, const QString& targetFolder,
                               qint64 maxBytes);
    void (*unzipAll)(const QString& archive, const QString& targetFolder, qint64 maxBytes);
    std::optional<EntryDigest> (*digestFirstEntry)(const QString& archive, qint64 maxBytes);
    // An archive being built, as an opaque handle that writerClose ends.
    void* (*writerOpen)(const QString& archive, bool replace);
    void (*writerAddFile)(void* writer, const QString& entryName, const QString& sourcePath);
    void (*writerAddFolder)(void* writer, const QString& entryName);
    void (*writerCommit)(void* writer);
    void (*writerClose)(void* writer);
};

inline constexpr int kZipModuleVersion = 1;
inline constexpr const char* kZipModuleEntry = "keepora_zip_v1";

} // namespace keepora
