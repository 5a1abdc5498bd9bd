#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace keepora {

// The earlier contents of a file item live in the versions folder as
// "<number>;<content name>", 0 the newest. They belong to the item whose
// content is named so, and go with it.

// The version files of `name` in `versionsFolder` as (number, path), highest
// number first.
std::vector<std::pair<int, QString>> VersionFiles(const QString& versionsFolder,
                                                  const QString& name);

// Deletes every version file of `name`. Throws std::runtime_error when one
// exists but cannot be deleted.
void DeleteVersionFiles(const QString& versionsFolder, const QString& name);

} // namespace keepora
