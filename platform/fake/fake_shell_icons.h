#pragma once

#include "platform/shell_icons.h"

#include <QColor>
#include <QSet>

namespace keepora {

// Gives a plain coloured square for every extension it knows, and nothing for
// the rest; records what it was asked.
class FakeShellIcons : public IShellIcons
{
public:
    QImage associatedIcon(const QString& path, int size) const override
    {
        asked.append(path);
        return make(knownFiles.contains(path), size);
    }
    QImage iconForExtension(const QString& extension, int size) const override
    {
        asked.append(extension);
        return make(knownExtensions.contains(extension), size);
    }

    QSet<QString> knownFiles;
    QSet<QString> knownExtensions;
    mutable QStringList asked;

private:
    static QImage make(bool known, int size)
    {
        if (!known) return QImage();
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(QColor(40, 120, 200));
        return image;
    }
};

} // namespace keepora
