#pragma once

#include "common/folders.h"

#include <QString>

namespace keepora {

// Why `folder` cannot be a working folder; empty when it can: it must be an
// existing folder (not a file) the user can write in, outside every settings
// folder of the program.
QString WorkingFolderProblem(const QString& folder);

// Whether the Sources page may offer `folder` (ending in "/") for file
// capture: it exists and is none of the program's own folders.
bool CanWatchFolder(const QString& folder, const Folders& folders);

// The extension an entry of the Sources page stands for: "." put in front
// unless it begins with one, lower-cased. Empty, with *problem set, when the
// entry is not a plain extension (wildcards, blanks, another dot, a
// separator, nothing after the dot).
QString NormalizeExtension(const QString& entry, QString* problem);

} // namespace keepora
