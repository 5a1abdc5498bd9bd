#include "capture/file_items.h"

#include "capture/capture_host.h"
#include "capture/clipboard_capture.h"
#include "capture/content_staging.h"
#include "capture/file_versions.h"
#include "capture/text_items.h"
#include "common/folders.h"
#include "common/paths.h"
#include "common/png_header.h"
#include "common/private_files.h"
#include "common/text_lines.h"
#include "platform/file_system.h"
#include "platform/prompts.h"
#include "repository/content_files.h"
#include "repository/icon_list.h"
#include "repository/item_table.h"
#include "repository/zip_archive.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/translate.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtDebug>
#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace keepora {

namespace {

constexpr int kCaptionLength = 255;
constexpr int kCopiedFromLength = 255;
constexpr qint64 kKBPerMB = 1024;
// Often enough that the window repaints and the clipboard keeps answering
// while a big folder is copied; rarely enough not to slow the copy.
constexpr int kResponsiveIntervalMs = 100;
// Numbered names tried before a copy gives up with an error: far more
// copies of one name than anyone makes, few enough to answer at once.
constexpr int kMaxNameNumber = 100000;

const QString kFileArchiveSuffix = QStringLiteral("-File.zip");
const QString kFolderArchiveSuffix = QStringLiteral("-Folder.zip");

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

QString fileNamePart(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// With its trailing '/', like every folder path of the program.
QString folderPart(const QString& path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The real location of an existing path, ending with '/', so that one
// startsWith tells "the same or below"; empty when it does not exist.
QString canonicalWithSeparator(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QString() : WithTrailingSeparator(canonical);
}

bool isBelowOrSame(const QString& path, const QString& folder)
{
    return !path.isEmpty() && !folder.isEmpty() && path.startsWith(folder);
}

// Lets the window repaint and other programs get their clipboard answers
// while a long copy runs; the user's clicks and keys wait until it is done,
// so nothing can change the items under the copy.
// Lets the program handle its events during a long copy. A copy into a
// staging folder may stop there when a close came in (its staging folder
// goes with it); a copy over stored content runs to its end, so that no
// stored item is left half old, half new.
std::function<void()> keepResponsive(const ICaptureHost* cancelOnClose)
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer, cancelOnClose] {
        if (timer->elapsed() < kResponsiveIntervalMs) return;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        timer->restart();
        if (cancelOnClose) cancelOnClose->checkNotClosing();
    };
}

// Pictures above this size are stored but never compared: reading one
// would cost more than keeping a second copy.
constexpr qint64 kMaxComparedPictureBytes = 256LL * 1024 * 1024;

QByteArray Sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

int toSettingValue(qint64 value)
{
    return static_cast<int>(std::min<qint64>(value, INT_MAX));
}

void writeNewFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFileMode) ||
        file.write(bytes) != bytes.size() || !file.flush())
        fail(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

QByteArray encodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) return QByteArray();
    return bytes;
}

// Used only to undo a store whose row could not be made; the original error
// is the one to report, so a failure here is only logged.
void removeContent(const QString& path)
{
    try {
        if (QFileInfo(path).isDir())
            EmptyFolder(path, true);
        else if (QFileInfo::exists(path) && !QFile::remove(path))
            qWarning("Cannot remove %s", qPrintable(path));
    } catch (const std::exception& error) {
        qWarning("Cannot remove %s: %s", qPrintable(path), error.what());
    }
}

qint32 lastRowId(const ItemTable& table)
{
    const std::vector<ItemRow>& rows = table.rows();
    return rows.empty() ? 0 : rows.back().ID;
}

} // namespace

FileItemBuilder::FileItemBuilder(ClipboardCapture& capture, ItemTable& table,
                                 std::function<Settings*()> settings,
                                 const FileItemServices& services)
    : capture_(capture), table_(table), settings_(std::move(settings)), services_(services)
{
}

Settings& FileItemBuilder::settings() const
{
    Settings* settings = settings_();
    if (!settings) fail(QStringLiteral("The settings are gone"));
    return *settings;
}

bool FileItemBuilder::AddFileOrFolderItem(const QString& path)
{
    if (!settings_() || !QDir::isAbsolutePath(path)) return false;
    const QString source = QDir::cleanPath(path);
    const QFileInfo info(source);
    const bool isFile = info.isFile();
    const bool isFolder = info.isDir();
    const QString name = fileNamePart(source);
    const QString from = folderPart(source);
    // Gone already, or something that is neither (a device, a pipe), or a
    // file the kernel makes up as it is read: nothing to keep.
    if ((!isFile && !isFolder) || name.isEmpty() || IsOnPseudoFileSystem(source)) return false;
    // A row's first line is its path; a path with a line break in it would
    // name another file there and leave the copy without its item.
    if (source.contains(QLatin1Char('\n')) || source.contains(QLatin1Char('\r'))) return false;
    if ((isFile && !settings().boolValue(keys::CopyFiles)) ||
        (isFolder && !settings().boolValue(keys::CopyFolders)))
        return false;
    if (refusedAsOwnData(source, isFolder, name) || !sizeAccepted(source, isFolder, name) ||
        !settings_())
        return false;

    const ItemRow* named = rowWith(name);
    if (!named && nameFree(name, isFolder, {}))
        return addNewItem(source, name, isFolder, source, QString());

    if (named) {
        table_.locate(named->ID);
        if (services_.host.copyFromWithin()) return true;
    }
    // The item's own content file, copied in a file manager: nothing new.
    if (canonicalWithSeparator(from) == canonicalWithSeparator(services_.folders.workingFolder))
        return false;
    const QString copiedFrom = from.left(kCopiedFromLength);
    if (const ItemRow* same = rowWith(name, &copiedFrom)) {
        storeVersion(source, name, same->ID);
        return true;
    }
    return addNumberedCopy(source, name, from, isFolder);
}

// The program's own folders are never items: copying the working folder (or
// a folder holding it) into itself would never end, and the settings folder
// holds the settings, the icon list, the version files and the staging area.
bool FileItemBuilder::refusedAsOwnData(const QString& source, bool isFolder,
                                       const QString& name) const
{
    if (name.compare(QLatin1String(kSettingsFolderName), Qt::CaseInsensitive) == 0) return true;
    const Folders& folders = services_.folders;
    const QString canonical = canonicalWithSeparator(source);
    if (isBelowOrSame(canonical, canonicalWithSeparator(folders.settingsFolder))) return true;
    return isFolder && isBelowOrSame(canonicalWithSeparator(folders.workingFolder), canonical);
}

bool FileItemBuilder::sizeAccepted(const QString& source, bool isFolder, const QString& name)
{
    const int fileLimit = settings().intValue(keys::FileSize);
    const int folderLimit = settings().intValue(keys::FolderSize);
    // The limit doubles as the stop of the sum: above it is all that matters.
    if (isFolder && folderLimit > 0 && FolderSizeKB(source, folderLimit) > folderLimit)
        return false;
    if (!isFolder && fileLimit > 0 && FileSizeKB(source) > fileLimit) return false;

    const int warnLimitMB = settings().intValue(keys::WarnLimit);
    const qint64 warnKB = qint64(warnLimitMB) * kKBPerMB;
    bool warn = false;
    if (warnKB <= 0)
        warn = false; // a warning above nothing would come for every file
    else if (!isFolder && fileLimit == 0)
        warn = FileSizeKB(source) > warnKB;
    else if (isFolder && folderLimit == 0)
        warn = FolderSizeKB(source, warnKB) > warnKB;
    if (!warn) return true;

    services_.host.bringToFront();
    const QString question =
        name + QStringLiteral(": ") + Translate(QStringLiteral("size is more than")) +
        QLatin1Char(' ') + QString::number(warnLimitMB) +
        Translate(QStringLiteral("MB, keep anyway")) + QStringLiteral("?\r\n") +
        Translate(QStringLiteral("Clicking \"No\" will set this size as a limit from now on")) +
        QStringLiteral("\r\n") +
        Translate(QStringLiteral(
            "Clicking \"Cancel\" will cancel the operation without setting a limit"));
    const IPrompts::Answer answer = services_.prompts.ask(question, IPrompts::Buttons::YesNoCancel);
    // The question let other events run; a close that came meanwhile ends the copy.
    services_.host.checkNotClosing();
    switch (answer) {
    case IPrompts::Answer::Yes:
        return true;
    case IPrompts::Answer::No:
        // The question let other events run; the settings may have gone.
        if (Settings* settings = settings_()) {
            settings->setInt(keys::FileSize, toSettingValue(warnKB));
            settings->setInt(keys::FolderSize, toSettingValue(warnKB));
            services_.host.SaveSettings();
        }
        return false;
    default:
        return false;
    }
}

bool FileItemBuilder::addNewItem(const QString& source, const QString& name, bool isFolder,
                                 const QString& content, const QString& extra)
{
    const QString placed = placeContent(source, name, isFolder);
    int kind = IconList::Folder;
    try {
        if (!isFolder)
            kind = IconIndexForFile(source, services_.icons, services_.contentTypeItems,
                                    services_.shell, services_.folders.settingsFolder);
    } catch (...) {
        removeContent(placed);
        throw;
    }
    if (!addRow(content, kind, extra, placed)) return false;
    // Versions under this name belong to no item (one deleted before its
    // versions went with it, or files put there by hand): never this one's.
    try {
        DeleteVersionFiles(services_.folders.versionsFolder, name);
    } catch (const std::exception& error) {
        qWarning("%s", error.what());
    }
    return true;
}

// The name is taken by an item from another folder. A file gets the first
// number whose copy is free, unless the copy under some number came from this
// same folder: then this is a new version of that copy. A folder always gets
// the first free number.
bool FileItemBuilder::addNumberedCopy(const QString& source, const QString& name,
                                      const QString& from, bool isFolder)
{
    const QString copiedFrom = from.left(kCopiedFromLength);
    const QSet<QByteArrayView> captions = captionSet();
    for (int number = 1; number <= kMaxNameNumber; ++number) {
        const QString numbered = NumberedName(name, number, isFolder);
        if (nameFree(numbered, isFolder, captions))
            return addNewItem(source, numbered, isFolder, from + numbered, source);
        if (isFolder) continue;
        if (const ItemRow* same = rowWith(numbered, &copiedFrom)) {
            storeVersion(source, numbered, same->ID);
            return true;
        }
    }
    fail(QStringLiteral("No free name for a copy of %1 in %2")
             .arg(name, services_.folders.workingFolder));
}

void FileItemBuilder::storeVersion(const QString& source, const QString& name, qint32 rowId)
{
    table_.locate(rowId);
    VersionOptions options;
    options.versionsToKeep = settings().intValue(keys::FileVersionsToKeep);
    options.zipFolder = settings().boolValue(keys::ZipFolder);
    options.progress = keepResponsive(nullptr);
    StoreNewVersion(source, name, options, services_.folders);
}

// Copies (and packs) in a staging folder first, so that the working folder
// gets the finished content in one rename or nothing at all.
QString FileItemBuilder::placeContent(const QString& source, const QString& name,
                                      bool isFolder) const
{
    const Folders& folders = services_.folders;
    const bool zip = settings().boolValue(keys::ZipFolder);
    ContentStaging staging(folders.tempFolder);
    const QString staged = staging.path(name);
    if (isFolder)
        CopyFolderOverwriting(source, staged, keepResponsive(&services_.host));
    else
        CopyFileOverwriting(source, staged);

    QString finished = staged;
    QString target = ChildPath(folders.workingFolder, name);
    if (zip) {
        if (isFolder) {
            finished = staged + kFolderArchiveSuffix;
            ZipFolderContent(staged, finished);
        } else {
            ZipItemFile(staged, staging.folder());
            finished = staged + kFileArchiveSuffix;
        }
        target += isFolder ? kFolderArchiveSuffix : kFileArchiveSuffix;
    }
    MoveIntoPlace(finished, target);
    return target;
}

// Posts the row for content already placed; takes the content away again
// when no row could be made, so that no file is left without its item.
bool FileItemBuilder::addRow(const QString& content, int kind, const QString& extra,
                             const QString& placed)
{
    const qint32 lastId = lastRowId(table_);
    try {
        capture_.AddClipboardItem(content, kind, true, extra);
    } catch (...) {
        removeContent(placed);
        throw;
    }
    // AddClipboardItem drops rows silently (an excluded source program).
    if (lastRowId(table_) > lastId) return true;
    removeContent(placed);
    return false;
}

bool FileItemBuilder::nameFree(const QString& name, bool isFolder,
                               const QSet<QByteArrayView>& captions) const
{
    const QString path = ChildPath(services_.folders.workingFolder, name);
    if (path.isEmpty() || captions.contains(CompactText(name).view())) return false;
    // Whatever already has the name is kept: a leftover, or a file of the
    // program's own such as the container.
    const QString archive = path + (isFolder ? kFolderArchiveSuffix : kFileArchiveSuffix);
    const QFileInfo entry(path);
    return !entry.exists() && !entry.isSymLink() && !QFileInfo::exists(archive);
}

QSet<QByteArrayView> FileItemBuilder::captionSet() const
{
    QSet<QByteArrayView> captions;
    captions.reserve(qsizetype(table_.rows().size()));
    for (const ItemRow& row : table_.rows())
        captions.insert(row.Caption.view());
    return captions;
}

// Captions and folders compare with letter case: the content file is named by
// the caption, and the working folder tells Report.txt from report.txt.
const ItemRow* FileItemBuilder::rowWith(const QString& caption, const QString* copiedFrom) const
{
    const CompactText wanted(caption);
    const CompactText from(copiedFrom ? *copiedFrom : QString());
    for (const ItemRow& row : table_.rows())
        if (row.Caption == wanted && (!copiedFrom || row.CopiedFrom == from)) return &row;
    return nullptr;
}

void FileItemBuilder::AddImageItem(const QImage& image, const QByteArray& png)
{
    // Bytes the clipboard offered as PNG are kept as they are: no pixel or
    // colour-profile change, and no time spent on encoding. Bytes offered as
    // PNG that do not decode (a PNG's first bytes before anything else, a
    // picture cut short) are no picture: nothing is kept for them.
    if (!png.isEmpty() && !PngDecodes(png)) return;
    const QByteArray bytes = png.isEmpty() ? encodePng(image) : png;
    if (!PngHeaderSize(bytes) || !settings_()) return;
    const PictureDigest digest{bytes.size(), Sha256(bytes)};
    if (findDuplicateImage(digest)) return;

    const QSet<QByteArrayView> captions = captionSet();
    int number = 1;
    while (!nameFree(QStringLiteral("image%1.png").arg(number), false, captions)) {
        if (++number > kMaxNameNumber)
            fail(QStringLiteral("No free picture name in %1").arg(services_.folders.workingFolder));
    }
    const QString name = QStringLiteral("image%1.png").arg(number);

    const Folders& folders = services_.folders;
    const ContentStaging staging(folders.tempFolder);
    const QString picture = staging.path(name);
    writeNewFile(picture, bytes);
    const int kind = IconIndexForFile(picture, services_.icons, services_.contentTypeItems,
                                      services_.shell, folders.settingsFolder);
    QString placed = ChildPath(folders.workingFolder, name);
    QString measured; // the row measures the working folder's file by default
    if (settings().boolValue(keys::ZipFolder)) {
        // Packing removes the picture it packs; the row measures this copy.
        const ContentStaging packing(folders.tempFolder);
        const QString packed = packing.path(name);
        writeNewFile(packed, bytes);
        ZipItemFile(packed, packing.folder());
        placed += kFileArchiveSuffix;
        MoveIntoPlace(packed + kFileArchiveSuffix, placed);
        measured = picture;
    } else {
        MoveIntoPlace(picture, placed);
    }
    if (!addRow(name, kind, measured, placed)) return;
    // Known from the bytes at hand: the stored picture is never read to compare.
    PictureHashes& hashes = pictureHashes();
    hashes.insert(fileNamePart(placed), QFileInfo(placed).size(), digest);
    hashes.save();
}

bool FileItemBuilder::FindDuplicateImage(const QByteArray& png)
{
    return findDuplicateImage(PictureDigest{png.size(), Sha256(png)});
}

// Compares digests only: a stored picture is read once, when it is first
// met, and never unpacked to disk. Stored files of more than
// kMaxComparedPictureBytes are not compared at all.
bool FileItemBuilder::findDuplicateImage(const PictureDigest& picture)
{
    const Folders& folders = services_.folders;
    const bool zip = settings().boolValue(keys::ZipFolder);
    PictureHashes& hashes = pictureHashes();
    const ItemRow* found = nullptr;
    QSet<QString> storedNames;
    for (const ItemRow& row : table_.rows()) {
        if (IsTextKind(row.ContentType) || row.ContentType == IconList::Folder ||
            !row.Caption.toString().endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
            continue;
        const QString path =
            zip ? ContentArchivePath(folders.workingFolder, row.ContentType, row.Caption)
                : ContentFilePath(folders.workingFolder, row.ContentType, row.Caption);
        const QFileInfo stored(path);
        if (path.isEmpty() || !stored.isFile()) continue;
        const QString name = stored.fileName();
        storedNames.insert(name);
        std::optional<PictureDigest> digest = hashes.find(name, stored.size());
        if (!digest) {
            // A damaged file must not stop every later picture from being
            // kept; it is marked as not comparable until it changes.
            try {
                digest = DigestStoredPicture(path, zip, kMaxComparedPictureBytes);
            } catch (const std::exception& error) {
                qWarning("Skipping %s when looking for the same picture: %s", qPrintable(path),
                         error.what());
                digest = PictureDigest{};
            }
            hashes.insert(name, stored.size(), *digest);
        }
        if (!found && !digest->sha256.isEmpty() && digest->size == picture.size &&
            digest->sha256 == picture.sha256)
            found = &row;
    }
    if (!found) hashes.retainOnly(storedNames);
    hashes.save();
    if (!found) return false;
    table_.locate(found->ID);
    return true;
}

PictureHashes& FileItemBuilder::pictureHashes()
{
    const QString& folder = services_.folders.settingsFolder;
    if (!hashes_ || hashes_->settingsFolder() != folder)
        hashes_ = std::make_unique<PictureHashes>(folder);
    return *hashes_;
}

QString NumberedName(const QString& name, int number, bool isFolder)
{
    const QString digits = QString::number(number);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (isFolder || dot < 0) return name + digits;
    return name.left(dot) + digits + name.mid(dot);
}

void FillFileKindFields(ItemRow& row, int kind, const QString& extra,
                        const QString& foregroundWindowTitle, const QString& workingFolder)
{
    const QString first = FirstLine(row.TheContent);
    row.Caption = fileNamePart(first).left(kCaptionLength);
    QString stored = extra.isEmpty() ? first : extra;
    if (folderPart(stored).isEmpty())
        stored = ChildPath(workingFolder, stored); // empty for a name like ".."
    const QString from = folderPart(first);
    row.CopiedFrom = (from.isEmpty() ? foregroundWindowTitle : from).left(kCopiedFromLength);
    if (stored.isEmpty())
        row.ItemSize = -1;
    else
        row.ItemSize =
            double(kind == IconList::Folder ? FolderSizeKB(stored, 0) : FileSizeKB(stored));
}

} // namespace keepora
