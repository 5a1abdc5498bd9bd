#pragma once

#include "common/folders.h"

#include <QString>

namespace keepora {

// Creates the local folders of a fresh program folder: the data folder, its
// settings folder and, inside that, "Temp", "Versions" and "unziptoclip".
// False when the data folder or the temporary folder is missing afterwards.
// Folders made here are readable by the user alone.
bool CreateLocalFolders(const Folders& folders);

// Takes the rights of other users away from everything in the working
// folder (an older version created it readable by all). Returns how many
// files and folders were changed.
int MakeDataFolderPrivate(const Folders& folders);

// The working folder named by the local data folder's settings file, or the
// local data folder when that names nothing or a folder that does not exist.
QString ReadCurrentWorkingFolder(const Folders& folders);

// The settings folder of the working folder that the program started from
// `programFolder` will open, as far as its settings tell before start-up.
QString StartSettingsFolder(const QString& programFolder);

// A folder qualifies as working folder when it exists and holds "OrvantoSettings".
bool QualifiesAsWorkingFolder(const QString& folder);

// Removes the temporary files that saves of the settings folder's files
// (the container, its journal, the settings, the icons, the layout, ...)
// left when the program ended in the middle of one. Only for the folder
// this program has just claimed, before it saves anything there. Returns
// how many were removed.
int RemoveUnfinishedSaves(const QString& settingsFolder);

} // namespace keepora
