#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace keepora {

// Stores copied files, folders and pictures as items.
class IFileItemBuilder
{
public:
    virtual ~IFileItemBuilder() = default;
    // False when the path was not kept (refused by a setting, a limit or the user).
    virtual bool AddFileOrFolderItem(const QString& path) = 0;
    // `png` holds the clipboard's own PNG bytes when it offered them.
    virtual void AddImageItem(const QImage& image, const QByteArray& png) = 0;
};

} // namespace keepora
