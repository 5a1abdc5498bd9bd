#pragma once

#include <QString>

namespace keepora {

// The folder set of one run. Every path ends with '/'. The program's session
// owns the set; it changes only when the working folder is switched, so
// build a path from the current values at the moment of use.
struct Folders
{
    QString programFolder;  // folder of the program file
    QString workingFolder;  // local data folder ("data" beside the program) or another one
    QString settingsFolder; // workingFolder + "OrvantoSettings/"
    QString tempFolder;     // settingsFolder + "Temp/"
    QString versionsFolder; // settingsFolder + "Versions/"

    QString localDataFolder() const { return programFolder + QStringLiteral("data/"); }
    QString unzipFolder() const { return settingsFolder + QStringLiteral("unziptoclip/"); }

    // Derives every folder below `working` the way start-up does.
    void setWorkingFolder(const QString& working);
    static Folders fromProgramFolder(const QString& programFolder);
};

inline constexpr auto kSettingsFolderName = "OrvantoSettings";
inline constexpr auto kSettingsFileName = "OrvantoSettings.stm";
inline constexpr auto kContainerFileName = "ClipboardContainer.stm";
inline constexpr auto kIconListFileName = "Icons.stm";

} // namespace keepora
