#include "app/folder_layout.h"

#include <QDir>
#include <QFileInfo>

#include "common/paths.h"
#include "settings/setting_keys.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"

namespace keepora {

namespace {
bool isFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}
} // namespace

bool CreateLocalFolders(const Folders& folders)
{
    QDir dir;
    if (!isFolder(folders.workingFolder))
        dir.mkpath(folders.workingFolder);
    if (!isFolder(folders.workingFolder))
        return false;
    if (!isFolder(folders.settingsFolder))
        dir.mkdir(folders.settingsFolder);
    if (!isFolder(folders.tempFolder))
        dir.mkdir(folders.tempFolder);
    if (!isFolder(folders.tempFolder))
        return false;
    if (!isFolder(folders.versionsFolder))
        dir.mkdir(folders.versionsFolder);
    if (!isFolder(folders.unzipFolder()))
        dir.mkdir(folders.unzipFolder());
    return true;
}

QString ReadCurrentWorkingFolder(const Folders& folders)
{
    const QString local = folders.localDataFolder();
    SettingsStore store;
    store.setLines(ReadScrambledText(local + QLatin1String(kSettingsFolderName) + QLatin1Char('/') +
                                     QLatin1String(kSettingsFileName)));
    const QString named = WithTrailingSeparator(store.readString(
        QString::fromLatin1(keys::CurrentWorkingFolder.section),
        QString::fromLatin1(keys::CurrentWorkingFolder.name), local));
    return isFolder(named) ? named : local;
}

bool QualifiesAsWorkingFolder(const QString& folder)
{
    return isFolder(folder) &&
           isFolder(WithTrailingSeparator(folder) + QLatin1String(kSettingsFolderName));
}

} // namespace keepora
