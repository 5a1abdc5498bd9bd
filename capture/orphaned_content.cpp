#include "capture/orphaned_content.h"

#include "capture/file_items.h"
#include "capture/text_items.h"
#include "common/folders.h"
#include "common/paths.h"
#include "repository/icon_list.h"
#include "repository/item_table.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace keepora {

namespace {

const QString kFileArchiveSuffix = QStringLiteral("-File.zip");
const QString kFolderArchiveSuffix = QStringLiteral("-Folder.zip");

struct Orphan
{
    QString caption; // the item's name: the entry without an archive suffix
    QString path;    // the entry itself
    bool folder = false;
    bool archive = false;
};

// What names an entry of the working folder: a row's caption, as the entry
// itself or as the caption of its archive.
bool NamedByRow(const QString& entry, const QSet<QString>& captions)
{
    if (captions.contains(entry)) return true;
    for (const QString& suffix : {kFileArchiveSuffix, kFolderArchiveSuffix})
        if (entry.endsWith(suffix) && captions.contains(entry.chopped(suffix.size()))) return true;
    return false;
}

Orphan Describe(const QFileInfo& entry)
{
    Orphan orphan;
    orphan.path = entry.absoluteFilePath();
    orphan.caption = entry.fileName();
    orphan.folder = entry.isDir();
    if (!orphan.folder && orphan.caption.endsWith(kFolderArchiveSuffix)) {
        orphan.caption.chop(kFolderArchiveSuffix.size());
        orphan.folder = true;
        orphan.archive = true;
    } else if (!orphan.folder && orphan.caption.endsWith(kFileArchiveSuffix)) {
        orphan.caption.chop(kFileArchiveSuffix.size());
        orphan.archive = true;
    }
    return orphan;
}

} // namespace

int AdoptOrphanedContent(ItemTable& table, IconList& icons, QList<int>& contentTypeItems,
                         const IShellIcons& shell, const Folders& folders, const QDateTime& now)
{
    QSet<QString> captions;
    captions.reserve(table.totalCount());
    for (const ItemRow& row : table.rows())
        if (!IsTextKind(row.ContentType)) captions.insert(row.Caption);

    const QString settingsName = QFileInfo(QDir::cleanPath(folders.settingsFolder)).fileName();
    const QFileInfoList entries =
        QDir(folders.workingFolder)
            .entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden |
                               QDir::System,
                           QDir::Name);
    int adopted = 0;
    for (const QFileInfo& entry : entries) {
        // Only what a copy places there: plain files and folders, never a
        // link (it could point anywhere) and never the program's own folder.
        if (entry.isSymLink() || entry.fileName() == settingsName) continue;
        if (!entry.isFile() && !entry.isDir()) continue;
        if (NamedByRow(entry.fileName(), captions)) continue;
        const Orphan orphan = Describe(entry);
        if (orphan.caption.isEmpty() || !IsPlainFileName(orphan.caption)) continue;

        int kind = IconList::Folder;
        if (!orphan.folder)
            kind = orphan.archive ? AddShellIcon(orphan.caption, icons, shell)
                                  : IconIndexForFile(orphan.path, icons, contentTypeItems, shell,
                                                     folders.settingsFolder);
        // Keeps the icon indexes and the grid's content-type list aligned.
        IconIndexForFile(QString(), icons, contentTypeItems, shell, folders.settingsFolder);

        ItemRow row;
        // Where the copy came from is not known any more: the item names its
        // stored copy, as a copy from the working folder would.
        row.TheContent = WithTrailingSeparator(folders.workingFolder) + orphan.caption;
        FillFileKindFields(row, kind, orphan.path, QString(), folders.workingFolder);
        const QDateTime modified = entry.lastModified();
        row.LastUsed = modified.isValid() ? modified.toUTC() : now;
        row.ContentType = kind;
        table.append(row);
        captions.insert(orphan.caption);
        ++adopted;
    }
    return adopted;
}

} // namespace keepora
