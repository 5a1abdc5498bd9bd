/*
 * Derives the folder set from a single base path. Each path extends one set before it, so the
 * assignments in setWorkingFolder() depend on their order.
 */
#include "common/folders.h"

#include "common/paths.h"

namespace keepora {

void Folders::setWorkingFolder(const QString& working)
{
    workingFolder = WithTrailingSeparator(working);
    settingsFolder = workingFolder + QLatin1String(kSettingsFolderName) + QLatin1Char('/');
    tempFolder = settingsFolder + QStringLiteral("Temp/");
    versionsFolder = settingsFolder + QStringLiteral("Versions/");
}

Folders Folders::fromProgramFolder(const QString& programFolder)
{
    Folders folders;
    folders.programFolder = WithTrailingSeparator(programFolder);
    // localDataFolder() reads programFolder, which must therefore be set already.
    folders.setWorkingFolder(folders.localDataFolder());
    return folders;
}

} // namespace keepora
