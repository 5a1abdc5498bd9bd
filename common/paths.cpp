#include "common/paths.h"

namespace keepora {

QString WithTrailingSeparator(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder;
    return folder + QLatin1Char('/');
}

bool IsPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    // Only the separator and NUL cannot stand in a name here; a backslash,
    // a colon or a star are ordinary characters of a file name.
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString ChildPath(const QString& folder, const QString& name)
{
    if (!IsPlainFileName(name)) return QString();
    return WithTrailingSeparator(folder) + name;
}

} // namespace keepora
