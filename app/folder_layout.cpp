#include "app/folder_layout.h"

#include <QDir>
#include <QFileInfo>

#include "common/paths.h"
#include "common/private_files.h"
#include "repository/container_file.h"
#include "repository/container_journal.h"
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
    if (!MakePrivateFolder(folders.workingFolder))
        return false;
    MakePrivateFolder(folders.settingsFolder);
    if (!MakePrivateFolder(folders.tempFolder))
        return false;
    MakePrivateFolder(folders.versionsFolder);
    MakePrivateFolder(folders.unzipFolder());
    return true;
}

int MakeDataFolderPrivate(const Folders& folders)
{
    return NarrowToOwner(folders.workingFolder);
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

QString StartSettingsFolder(const QString& programFolder)
{
    Folders folders = Folders::fromProgramFolder(programFolder);
    folders.setWorkingFolder(ReadCurrentWorkingFolder(folders));
    return folders.settingsFolder;
}

bool QualifiesAsWorkingFolder(const QString& folder)
{
    return isFolder(folder) &&
           isFolder(WithTrailingSeparator(folder) + QLatin1String(kSettingsFolderName));
}

} // namespace keepora
