/*
 * Judges the folders and file extensions entered in the settings dialog. The functions are
 * independent and keep no state between calls. The folder checks ask the disk anew, so an answer
 * describes that moment and may be outdated later. Problems come back as translated sentences
 * ready to show, and an empty problem text means the folder is accepted. For extensions it is the
 * other way round: the result is the cleaned text, and an empty result means refusal.
 */
#include "settings/dialog/folder_rules.h"

#include "common/paths.h"
#include "settings/translate.h"

#include <QDir>
#include <QFileInfo>

namespace keepora {

QString WorkingFolderProblem(const QString& folder)
{
    const QFileInfo info(folder);
    if (folder.trimmed().isEmpty() || !info.exists())
        return Translate(QStringLiteral("The folder \"%1\" does not exist.")).arg(folder);
    if (!info.isDir())
        return Translate(QStringLiteral("\"%1\" is a file, not a folder.")).arg(folder);
    if (!info.isWritable())
        return Translate(QStringLiteral("Keepora cannot write in the folder \"%1\".")).arg(folder);
    // The canonical path has links and ".." resolved, so a link that leads into a settings folder
    // is caught too. It is empty for a missing path, which is why existence is tested first. Whole
    // path parts are compared, so a folder whose name merely contains the settings folder's name
    // passes.
    const QString canonical = info.canonicalFilePath();
    for (const QString& part : canonical.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part.compare(QLatin1String(kSettingsFolderName), Qt::CaseInsensitive) == 0)
            return Translate(QStringLiteral("\"%1\" lies inside a settings folder of Keepora; "
                                            "choose a folder outside it."))
                .arg(folder);
    return QString();
}

bool CanWatchFolder(const QString& folder, const Folders& folders)
{
    if (!QFileInfo(folder).isDir()) return false;
    // Both sides pass through WithTrailingSeparator, so a missing final slash makes no difference.
    // Only the listed folders themselves are refused; a folder beneath one of them passes.
    for (const QString& own : {folders.workingFolder, folders.settingsFolder,
                               folders.versionsFolder, folders.tempFolder})
        if (WithTrailingSeparator(folder) == WithTrailingSeparator(own)) return false;
    return true;
}

// " TXT " becomes ".txt". ".tar.gz" is refused because its body "tar.gz" still holds a dot. An
// empty entry turns into "." and fails on its empty body. `problem` may be null and is left
// untouched on success, so callers go by the returned text.
QString NormalizeExtension(const QString& entry, QString* problem)
{
    QString text = entry.trimmed().toLower();
    if (!text.startsWith(QLatin1Char('.'))) text.prepend(QLatin1Char('.'));
    const QString body = text.mid(1);
    bool plain = !body.isEmpty() && !entry.trimmed().isEmpty();
    for (const QChar c : body)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('-') &&
            c != QLatin1Char('+') && c != QLatin1Char('~'))
            plain = false;
    if (plain) return text;
    if (problem)
        *problem = Translate(QStringLiteral("\"%1\" is not an extension. Type a dot and letters "
                                            "or digits only, for example .txt"))
                       .arg(entry.trimmed());
    return QString();
}

} // namespace keepora
