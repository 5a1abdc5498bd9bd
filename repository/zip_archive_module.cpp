// ZIP archives on libzip, a module of its own: libzip and the libraries it
// needs (compression, cryptography) are loaded when the first archive is
// read or written, not at start.
#include "common/atomic_file.h"
#include "common/private_files.h"
#include "repository/zip_module.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>
#include <zip.h>

namespace keepora {

namespace zipmodule {

namespace {

// Unix file types as ZIP archives store them in the high half of the external
// attributes, whatever system reads the archive.
constexpr zip_uint32_t kUnixTypeMask = 0170000;
constexpr zip_uint32_t kUnixRegular = 0100000;
constexpr zip_uint32_t kUnixFolder = 0040000;

[[noreturn]] void Fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

QString ErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QByteArray NativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// The entry's path below the target folder, or an empty string when the name
// could leave it: absolute, with a drive, with "." or ".." parts, or empty.
QString SafeRelativePath(const QString& entryName)
{
    QString name = entryName;
    // Archives written on Windows may separate folders with backslashes.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.endsWith(QLatin1Char('/'))) name.chop(1);
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0))) return {};
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':')) return {};
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return {};
    }
    return name;
}

bool IsFolderEntry(const QString& entryName)
{
    return entryName.endsWith(QLatin1Char('/')) || entryName.endsWith(QLatin1Char('\\'));
}

// Creates the folders of `relative` below `root` and returns the path to
// write. An existing link on the way is refused, since writing through it
// could land anywhere; a link at the very end is replaced, never followed.
QString PrepareTarget(const QString& root, const QString& relative, bool isFolder)
{
    QStringList parts = relative.split(QLatin1Char('/'));
    const QString leaf = isFolder ? QString() : parts.takeLast();
    QString path = QDir::cleanPath(root);
    if (!MakePrivateFolder(path)) Fail(QStringLiteral("Cannot create the folder %1").arg(path));
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QFileInfo info(path);
        if (info.isSymLink())
            Fail(QStringLiteral("Refusing to unpack through the link %1").arg(path));
        if (info.exists() ? !info.isDir() : !QDir().mkdir(path, kPrivateFolderMode))
            Fail(QStringLiteral("Cannot create the folder %1").arg(path));
    }
    if (isFolder) return path;
    path += QLatin1Char('/') + leaf;
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        Fail(QStringLiteral("Cannot replace the link %1").arg(path));
    return path;
}

class ZipReader
{
public:
    explicit ZipReader(const QString& path) : path_(path)
    {
        // libzip takes an empty file for an empty archive; it is not one.
        const QFileInfo info(path);
        if (info.isFile() && info.size() == 0)
            Fail(QStringLiteral("%1 is not a ZIP archive").arg(path));
        int error = 0;
        archive_ = zip_open(NativePath(path).constData(), ZIP_RDONLY, &error);
        if (!archive_)
            Fail(QStringLiteral("Cannot open the ZIP archive %1: %2").arg(path, ErrorText(error)));
    }
    ~ZipReader() { zip_discard(archive_); }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    zip_uint64_t count() const
    {
        const zip_int64_t n = zip_get_num_entries(archive_, 0);
        return n < 0 ? 0 : static_cast<zip_uint64_t>(n);
    }

    QString name(zip_uint64_t index) const
    {
        const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_GUESS);
        if (!name) fail(QStringLiteral("Cannot read an entry name"));
        return QString::fromUtf8(name);
    }

    // Only regular files and folders are unpacked; a link or device entry,
    // known by its Unix mode, never is.
    bool isSpecial(zip_uint64_t index) const
    {
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive_, index, 0, &system, &attributes) != 0)
            fail(QStringLiteral("Cannot read the attributes of an entry"));
        if (system != ZIP_OPSYS_UNIX) return false;
        const zip_uint32_t type = (attributes >> 16) & kUnixTypeMask;
        return type != 0 && type != kUnixRegular && type != kUnixFolder;
    }

    // The unpacked size the entry declares; an entry that declares none
    // cannot be bounded and is refused.
    zip_uint64_t declaredSize(zip_uint64_t index) const
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive_, index, 0, &stat) != 0)
            fail(QStringLiteral("Cannot read an entry"));
        if (!(stat.valid & ZIP_STAT_SIZE))
            Fail(QStringLiteral("The entry %1 of %2 declares no size").arg(name(index), path_));
        return stat.size;
    }

    // Streams the entry to `sink`, never more than it declares.
    void read(zip_uint64_t index, const std::function<void(const char*, qint64)>& sink) const
    {
        const zip_uint64_t declared = declaredSize(index);
        const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> entry(
            zip_fopen_index(archive_, index, 0), &zip_fclose);
        if (!entry) fail(QStringLiteral("Cannot open the entry %1").arg(name(index)));
        std::vector<char> buffer(64 * 1024);
        zip_uint64_t total = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
            if (n < 0)
                Fail(QStringLiteral("Cannot unpack %1 from %2: %3")
                         .arg(name(index), path_,
                              QString::fromUtf8(zip_file_strerror(entry.get()))));
            if (n == 0) break;
            total += static_cast<zip_uint64_t>(n);
            if (total > declared)
                Fail(QStringLiteral("The entry %1 of %2 is larger than it declares")
                         .arg(name(index), path_));
            sink(buffer.data(), n);
        }
        if (total != declared)
            Fail(QStringLiteral("The entry %1 of %2 is truncated").arg(name(index), path_));
    }

    void extract(zip_uint64_t index, const QString& target) const
    {
        QSaveFile out(target);
        out.setDirectWriteFallback(false);
        if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(kPrivateFileMode))
            Fail(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
        read(index, [&](const char* data, qint64 n) {
            if (out.write(data, n) != n)
                Fail(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
        });
        if (!out.commit())
            Fail(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    }

private:
    [[noreturn]] void fail(const QString& what) const
    {
        Fail(QStringLiteral("%1 in %2: %3")
                 .arg(what, path_, QString::fromUtf8(zip_strerror(archive_))));
    }

    QString path_;
    zip_t* archive_ = nullptr;
};

struct PlannedEntry
{
    zip_uint64_t index = 0;
    QString relative;
    bool folder = false;
};

PlannedEntry CheckedEntry(const ZipReader& reader, zip_uint64_t index, const QString& archive)
{
    const QString name = reader.name(index);
    PlannedEntry planned{index, SafeRelativePath(name), IsFolderEntry(name)};
    if (planned.relative.isEmpty())
        Fail(QStringLiteral("Refusing the unsafe entry name \"%1\" in %2").arg(name, archive));
    if (reader.isSpecial(index))
        Fail(QStringLiteral("Refusing the link or special entry \"%1\" in %2").arg(name, archive));
    return planned;
}

// Refuses, before anything is written, what would unpack to more than the
// cap allows.
void CheckUnpackedSize(const ZipReader& reader, const std::vector<zip_uint64_t>& entries,
                       const QString& archive, const QString& targetFolder, qint64 maxBytes)
{
    if (maxBytes == kRoomOnDisk) {
        // Unpacking never takes the last of the disk from everything else.
        constexpr qint64 kKeepFree = 256LL * 1024 * 1024;
        const qint64 available = QStorageInfo(targetFolder).bytesAvailable();
        maxBytes = available < 0 ? -1 : qMax<qint64>(0, available - kKeepFree);
    }
    zip_uint64_t total = 0;
    for (const zip_uint64_t index : entries) {
        total += reader.declaredSize(index);
        if (maxBytes >= 0 && total > zip_uint64_t(maxBytes))
            Fail(QStringLiteral("Refusing to unpack %1: it holds more than %2 bytes")
                     .arg(archive)
                     .arg(maxBytes));
    }
}

} // namespace

QStringList ZipEntryNames(const QString& archive)
{
    const ZipReader reader(archive);
    QStringList names;
    for (zip_uint64_t i = 0; i < reader.count(); ++i)
        names.append(reader.name(i));
    return names;
}

QString UnzipFirstEntry(const QString& archive, const QString& targetFolder, qint64 maxBytes)
{
    const ZipReader reader(archive);
    if (reader.count() == 0) Fail(QStringLiteral("The ZIP archive %1 is empty").arg(archive));
    const PlannedEntry entry = CheckedEntry(reader, 0, archive);
    const QString target = PrepareTarget(targetFolder, entry.relative, entry.folder);
    if (!entry.folder) CheckUnpackedSize(reader, {entry.index}, archive, targetFolder, maxBytes);
    if (!entry.folder) reader.extract(entry.index, target);
    return target;
}

void UnzipAll(const QString& archive, const QString& targetFolder, qint64 maxBytes)
{
    const ZipReader reader(archive);
    // Unpacking an empty folder's archive gives back the empty folder.
    if (!MakePrivateFolder(targetFolder))
        Fail(QStringLiteral("Cannot create the folder %1").arg(targetFolder));
    std::vector<PlannedEntry> plan;
    plan.reserve(reader.count());
    std::vector<zip_uint64_t> files;
    for (zip_uint64_t i = 0; i < reader.count(); ++i) {
        plan.push_back(CheckedEntry(reader, i, archive));
        if (!plan.back().folder) files.push_back(i);
    }
    CheckUnpackedSize(reader, files, archive, targetFolder, maxBytes);
    for (const PlannedEntry& entry : plan) {
        const QString target = PrepareTarget(targetFolder, entry.relative, entry.folder);
        if (!entry.folder) reader.extract(entry.index, target);
    }
}

std::optional<EntryDigest> DigestFirstEntry(const QString& archive, qint64 maxBytes)
{
    const ZipReader reader(archive);
    if (reader.count() == 0) Fail(QStringLiteral("The ZIP archive %1 is empty").arg(archive));
    const zip_uint64_t declared = reader.declaredSize(0);
    if (declared > zip_uint64_t(maxBytes)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    reader.read(0, [&](const char* data, qint64 n) { hash.addData(QByteArrayView(data, n)); });
    return EntryDigest{qint64(declared), hash.result()};
}

// An archive being built: the path and libzip's handle.
struct Writer
{
    QString path_;
    zip* archive_ = nullptr;
};

void* WriterOpen(const QString& archive, bool replace)
{
    auto writer = std::make_unique<Writer>();
    writer->path_ = archive;
    const int flags = ZIP_CREATE | (replace ? ZIP_TRUNCATE : 0);
    int error = 0;
    writer->archive_ = zip_open(NativePath(archive).constData(), flags, &error);
    if (!writer->archive_)
        Fail(QStringLiteral("Cannot open the ZIP archive %1: %2").arg(archive, ErrorText(error)));
    return writer.release();
}

void WriterClose(void* handle)
{
    auto* writer = static_cast<Writer*>(handle);
    if (writer->archive_) zip_discard(writer->archive_);
    delete writer;
}

void WriterAddFile(void* handle, const QString& entryName, const QString& sourcePath)
{
    zip* const archive_ = static_cast<Writer*>(handle)->archive_;
    const QString& path_ = static_cast<Writer*>(handle)->path_;
    // libzip reads the file only when committing; a missing one should fail here.
    if (!QFileInfo(sourcePath).isFile())
        Fail(QStringLiteral("Cannot pack %1: it is not a readable file").arg(sourcePath));
    zip_source_t* source = zip_source_file(archive_, NativePath(sourcePath).constData(), 0, 0);
    if (!source)
        Fail(QStringLiteral("Cannot pack %1: %2")
                 .arg(sourcePath, QString::fromUtf8(zip_strerror(archive_))));
    const zip_int64_t index = zip_file_add(archive_, entryName.toUtf8().constData(), source,
                                           ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        Fail(QStringLiteral("Cannot add %1 to %2: %3")
                 .arg(entryName, path_, QString::fromUtf8(zip_strerror(archive_))));
    }
    if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) !=
        0)
        Fail(QStringLiteral("Cannot compress %1 in %2: %3")
                 .arg(entryName, path_, QString::fromUtf8(zip_strerror(archive_))));
}

void WriterAddFolder(void* handle, const QString& entryName)
{
    zip* const archive_ = static_cast<Writer*>(handle)->archive_;
    const QString& path_ = static_cast<Writer*>(handle)->path_;
    if (zip_dir_add(archive_, entryName.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0)
        Fail(QStringLiteral("Cannot add the folder %1 to %2: %3")
                 .arg(entryName, path_, QString::fromUtf8(zip_strerror(archive_))));
}

void WriterCommit(void* handle)
{
    Writer& writer = *static_cast<Writer*>(handle);
    const QString& path_ = writer.path_;
    if (zip_get_num_entries(writer.archive_, 0) == 0) {
        // libzip deletes an archive without entries instead of writing it, but
        // an empty folder still needs its archive to be unpacked again later.
        zip_discard(writer.archive_);
        writer.archive_ = nullptr;
        static const char kEmptyArchive[22] = {'P', 'K', 5, 6};
        QString error;
        if (!WriteFileAtomically(path_, QByteArrayView(kEmptyArchive, sizeof kEmptyArchive),
                                 &error))
            Fail(QStringLiteral("Cannot write the ZIP archive %1: %2").arg(path_, error));
        return;
    }
    if (zip_close(writer.archive_) != 0) {
        const QString error = QString::fromUtf8(zip_strerror(writer.archive_));
        zip_discard(writer.archive_);
        writer.archive_ = nullptr;
        Fail(QStringLiteral("Cannot write the ZIP archive %1: %2").arg(path_, error));
    }
    writer.archive_ = nullptr;
    // libzip gives a new archive the mode the umask allows.
    if (!QFile::setPermissions(path_, kPrivateFileMode))
        Fail(QStringLiteral("Cannot make the ZIP archive %1 private").arg(path_));
}

constexpr ZipModule kModule{kZipModuleVersion, &ZipEntryNames, &UnzipFirstEntry, &UnzipAll,
                            &DigestFirstEntry, &WriterOpen,    &WriterAddFile,   &WriterAddFolder,
                            &WriterCommit,     &WriterClose};

} // namespace zipmodule

} // namespace keepora

extern "C" Q_DECL_EXPORT const keepora::ZipModule* keepora_zip_v1()
{
    return &keepora::zipmodule::kModule;
}
