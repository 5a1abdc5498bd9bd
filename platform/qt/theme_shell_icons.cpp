#include "platform/qt/theme_shell_icons.h"

#include <QDir>
#include <QIcon>
#include <QMimeDatabase>

namespace keepora {

namespace {

QImage iconOf(const QMimeType& type, int size)
{
    if (!type.isValid()) return QImage();
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) return QImage();
    return icon.pixmap(size, size).toImage();
}

} // namespace

ThemeShellIcons::ThemeShellIcons()
{
    // Outside a full desktop Qt knows no theme; use one that is installed.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
        for (const char* theme : {"Adwaita", "breeze", "gnome"}) {
            const QString name = QString::fromLatin1(theme);
            if (QDir(QStringLiteral("/usr/share/icons/") + name).exists()) {
                QIcon::setThemeName(name);
                break;
            }
        }
    }
}

QImage ThemeShellIcons::associatedIcon(const QString& path, int size) const
{
    return iconOf(QMimeDatabase().mimeTypeForFile(path), size);
}

QImage ThemeShellIcons::iconForExtension(const QString& extension, int size) const
{
    const QString name = QStringLiteral("x") + extension;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // Every unknown name maps to the default type; its icon is still a real
    // answer ("some file"), as the shell gives for an unregistered extension.
    return iconOf(type, size);
}

} // namespace keepora
