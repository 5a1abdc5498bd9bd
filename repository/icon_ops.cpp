/*
 * Chooses the icon for a captured file, adds it to the icon list and extends the content type
 * items to match. A picture file is drawn as a thumbnail, other files ask the shell, and a
 * built-in index stands in when no icon could be added. Loading reads the stored list or begins a
 * new one, which is written through the same function that captures use.
 */
#include "common/atomic_file.h"
#include "common/folders.h"
#include "platform/shell_icons.h"
#include "repository/icon_list.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QtDebug>

namespace keepora {

namespace {

constexpr int kFileFallback = IconList::File;
constexpr int kImageFallback = IconList::Image;

// Compared with case, so "photo.PNG" gets its type's icon, not a thumbnail.
bool IsPictureExtension(const QString& extension)
{
    static const QStringList pictures = {QStringLiteral(".jpg"), QStringLiteral(".bmp"),
                                         QStringLiteral(".gif"), QStringLiteral(".jpeg"),
                                         QStringLiteral(".png"), QStringLiteral(".ico"),
                                         QStringLiteral(".wmf"), QStringLiteral(".emf")};
    return pictures.contains(extension);
}

// From the last dot of the file name, dot included; empty when none.
QString Extension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype separator = path.lastIndexOf(QLatin1Char('/'));
    // A dot in a folder name does not count: "/a.b/c" has its last dot at 2 and its last slash at
    // 4, so the result is empty.
    return dot > separator ? path.mid(dot) : QString();
}

// The picture stretched over a transparent icon; -1 when it cannot be read.
int AppendThumbnail(const QString& path, IconList& icons)
{
    QImageReader reader(path);
    // A picture whose header announces more pixels than the image reader
    // takes is kept as its file but never decoded: only the header is read.
    const QSize size = reader.size();
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    // The limit is in megabytes, 0 meaning none, and a pixel is reckoned at 4 bytes. With a limit
    // of 256, a picture of 8192 x 8192 comes to exactly 268435456 bytes and still passes. The
    // 64-bit first factor keeps the product from overflowing int.
    if (size.isValid() && limitBytes > 0 && qint64(size.width()) * size.height() * 4 > limitBytes)
        return -1;
    const QImage picture = reader.read();
    if (picture.isNull()) return -1;
    QImage thumbnail(IconList::kIconSize, IconList::kIconSize, QImage::Format_ARGB32);
    thumbnail.fill(Qt::transparent);
    QPainter painter(&thumbnail);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(thumbnail.rect(), picture);
    painter.end();
    return icons.append(thumbnail);
}

} // namespace

QString IconListPath(const QString& settingsFolder)
{
    return QDir(settingsFolder).filePath(QLatin1String(kIconListFileName));
}

int AddShellIcon(const QString& path, IconList& icons, const IShellIcons& shell)
{
    const QImage icon = shell.iconForExtension(Extension(path), IconList::kIconSize);
    const int index = icons.append(icon);
    return index < 0 ? kFileFallback : index;
}

int IconIndexForFile(const QString& path, IconList& icons, QList<int>& contentTypeItems,
                     const IShellIcons& shell, const QString& settingsFolder)
{
    int result = kFileFallback;
    if (path.isEmpty()) {
        result = 0;
    } else if (QFileInfo(path).isFile()) {
        if (IsPictureExtension(Extension(path))) {
            const int index = AppendThumbnail(path, icons);
            result = index < 0 ? kImageFallback : index;
        } else {
            const int index = icons.append(shell.associatedIcon(path, IconList::kIconSize));
            // When the shell gives a null image for the file itself, append returns -1 and the
            // icon of its type is tried, ending at 1 if that fails too.
            result = index < 0 ? AddShellIcon(path, icons, shell) : index;
        }
    } else {
        result = AddShellIcon(path, icons, shell);
    }

    if (result < 1 && !contentTypeItems.isEmpty()) return kFileFallback;

    if (icons.count() != contentTypeItems.size()) {
        // Existing entries stay and each new one is its own index: with 7 items and 8 icons, only
        // 7 is appended.
        for (int index = static_cast<int>(contentTypeItems.size()); index < icons.count(); ++index)
            contentTypeItems.append(index);
        // Marked before saving, so that the mark outlives a failed or held save.
        icons.markUnsaved();
        if (!icons.savesHeld()) SaveIconList(icons, settingsFolder);
    }
    return result;
}

void SaveIconList(const IconList& icons, const QString& settingsFolder)
{
    if (!icons.save(IconListPath(settingsFolder)))
        qWarning("Could not write the icon list to %s", qPrintable(settingsFolder));
}

void LoadIconList(IconList& icons, QList<int>& contentTypeItems, const IShellIcons& shell,
                  const QString& settingsFolder)
{
    const QString path = IconListPath(settingsFolder);
    if (QFileInfo::exists(path)) {
        if (icons.load(path)) {
            for (int index = static_cast<int>(contentTypeItems.size()); index < icons.count();
                 ++index)
                contentTypeItems.append(index);
            return;
        }
        // Starting afresh must not overwrite what might still be recovered.
        qWarning("Icon list %s is unreadable; keeping it aside", qPrintable(path));
        icons = IconList::WithBuiltInIcons();
        // With the unreadable file still in place, the built-in icons are used in memory only;
        // going on could save them over it.
        if (MoveFileAside(path).isEmpty()) {
            for (int index = static_cast<int>(contentTypeItems.size()); index < icons.count();
                 ++index)
                contentTypeItems.append(index);
            return;
        }
    }
    // No list yet: it starts from the built-in icons, drawn only now.
    if (icons.count() == 0) icons = IconList::WithBuiltInIcons();
    // The empty path adds no icon. For an empty items list and the 7 built-in icons, the call
    // appends 0 to 6 and writes the file, unless saves are held.
    IconIndexForFile(QString(), icons, contentTypeItems, shell, settingsFolder);
}

} // namespace keepora
