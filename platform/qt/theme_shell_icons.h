#pragma once

#include "platform/shell_icons.h"

namespace keepora {

// File-type icons from the freedesktop icon theme, found through the MIME type
// of the file (by content and name) or of the extension alone.
class ThemeShellIcons : public IShellIcons
{
public:
    ThemeShellIcons();
    QImage associatedIcon(const QString& path, int size) const override;
    QImage iconForExtension(const QString& extension, int size) const override;
};

} // namespace keepora
