/*
 * Creates the program's folders, narrows their rights and works out which working folder a start
 * will use. The settings file in the local data folder can name another working folder;
 * ReadCurrentWorkingFolder resolves that name and StartSettingsFolder derives the settings folder
 * from it.
 */
#include "app/folder_layout.h"

#include "browse/views/layout_store.h"
#include "common/leftover_files.h"
#include "common/paths.h"
#include "common/private_files.h"
#include "repository/container_file.h"
#include "repository/container_journal.h"
#include "repository/picture_hashes.h"
#include "settings/setting_keys.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"

#include <QDir>
#include <QFileInfo>

namespace keepora {

namespace {
bool isFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}
} // namespace

bool CreateLocalFolders(const Folders& folders)
{
    if (!MakePrivateFolder(folders.workingFolder)) return false;
    MakePrivateFolder(folders.settingsFolder);
    if (!MakePrivateFolder(folders.tempFolder)) return false;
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
    // local is also the default value, so a settings file without this entry leads back to the
    // local data folder.
    const QString named = WithTrailingSeparator(
        store.readString(QString::fromLatin1(keys::CurrentWorkingFolder.section),
                         QString::fromLatin1(keys::CurrentWorkingFolder.name), local));
    // Checked on disk at each call: a folder on a drive that is not mounted falls back to the
    // local one.
    return isFolder(named) ? named : local;
}

QString StartSettingsFolder(const QString& programFolder)
{
    Folders folders = Folders::fromProgramFolder(programFolder);
    // The current folder is read while folders still has the layout of the program folder. Setting
    // the working folder moves settingsFolder along, so that is read last.
    folders.setWorkingFolder(ReadCurrentWorkingFolder(folders));
    return folders.settingsFolder;
}

int RemoveUnfinishedSaves(const QString& settings)
{
    // The path helpers give full paths, while the list holds bare file names. A further file saved
    // in this folder needs its name in the list, or its leftovers stay.
    const auto name = [](const QString& path) { return QFileInfo(path).fileName(); };
    return RemoveUnfinishedWrites(
        settings, {QLatin1String(kContainerFileName), name(JournalPath(settings)),
                   name(NextJournalPath(settings)), QLatin1String(kSettingsFileName),
                   QLatin1String(kIconListFileName), name(GridLayoutPath(settings)),
                   QLatin1String(PictureHashes::kFileName), QStringLiteral("hItem.html"),
                   QStringLiteral("hItem1.html"), QStringLiteral("playable.html")});
}

bool QualifiesAsWorkingFolder(const QString& folder)
{
    return isFolder(folder) &&
           isFolder(WithTrailingSeparator(folder) + QLatin1String(kSettingsFolderName));
}

} // namespace keepora
