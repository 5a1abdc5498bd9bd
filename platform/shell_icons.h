#pragma once

#include <QImage>
#include <QString>

namespace keepora {

// File-type icons of the desktop's icon theme.
class IShellIcons
{
public:
    virtual ~IShellIcons() = default;
    // The icon of an existing file (by its content and name); null when none.
    virtual QImage associatedIcon(const QString& path, int size) const = 0;
    // The icon of the file type that `extension` (with its dot) names; the
    // file need not exist. Null when none.
    virtual QImage iconForExtension(const QString& extension, int size) const = 0;
};

} // namespace keepora
