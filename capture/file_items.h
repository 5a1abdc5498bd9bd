#pragma once

#include "capture/file_item_builder.h"
#include "common/folders.h"
#include "repository/picture_hashes.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

namespace keepora {

class ClipboardCapture;
class ICaptureHost;
class IPrompts;
class IShellIcons;
class IconList;
class ItemTable;
class Settings;
struct ItemRow;

// The window-side services that storing files and pictures needs.
struct FileItemServices
{
    ICaptureHost& host;
    IPrompts& prompts;
    const IShellIcons& shell;
    IconList& icons;
    QList<int>& contentTypeItems; // one entry per icon index, kept aligned with `icons`
    const Folders& folders;
};

// Keeps copied files, folders and pictures as items: their data is copied into
// the working folder, so the item outlives the original. A file copied again
// from the same folder becomes a new version of its item.
//
// Copy, pack and unpack failures throw std::runtime_error (the capture cycle
// retries); whatever was being stored is then gone again, and stored content
// and rows are as they were.
class FileItemBuilder : public IFileItemBuilder
{
public:
    FileItemBuilder(ClipboardCapture& capture, ItemTable& table,
                    std::function<Settings*()> settings, const FileItemServices& services);

    bool AddFileOrFolderItem(const QString& path) override;
    void AddImageItem(const QImage& image, const QByteArray& png) override;

    // True when a picture item holds exactly these bytes; that item becomes
    // the current row.
    bool FindDuplicateImage(const QByteArray& png);

private:
    bool findDuplicateImage(const PictureDigest& picture);
    PictureHashes& pictureHashes();
    bool refusedAsOwnData(const QString& source, bool isFolder, const QString& name) const;
    bool sizeAccepted(const QString& source, bool isFolder, const QString& name);
    bool addNewItem(const QString& source, const QString& name, bool isFolder,
                    const QString& content, const QString& extra);
    bool addNumberedCopy(const QString& source, const QString& name, const QString& from,
                         bool isFolder);
    void storeVersion(const QString& source, const QString& name, qint32 rowId);
    QString placeContent(const QString& source, const QString& name, bool isFolder) const;
    bool addRow(const QString& content, int kind, const QString& extra, const QString& placed);
    // A name no item uses (no caption in `captions`, the captions of every
    // row, or empty when the caller knows no row has it) and nothing in the
    // working folder has yet.
    bool nameFree(const QString& name, bool isFolder, const QSet<QByteArrayView>& captions) const;
    // Every row's caption as stored, without a copy: valid while the table
    // does not change.
    QSet<QByteArrayView> captionSet() const;
    const ItemRow* rowWith(const QString& caption, const QString* copiedFrom = nullptr) const;
    Settings& settings() const;

    ClipboardCapture& capture_;
    ItemTable& table_;
    std::function<Settings*()> settings_;
    FileItemServices services_;
    std::unique_ptr<PictureHashes> hashes_;
};

// The name with `number` inserted: before a file's extension, after a folder's
// name (report.txt gives report1.txt, docs gives docs1).
QString NumberedName(const QString& name, int number, bool isFolder);

// Fills Caption, CopiedFrom and ItemSize of a new file, folder or picture row
// whose TheContent is set. `extra` is the stored copy to measure, or empty
// when the content names it; a bare name is one in `workingFolder`.
void FillFileKindFields(ItemRow& row, int kind, const QString& extra,
                        const QString& foregroundWindowTitle, const QString& workingFolder);

} // namespace keepora
