#pragma once

#include <QString>

namespace keepora {

// Folder paths in the program always end with their separator.
QString WithTrailingSeparator(const QString& folder);

// True when `name` can be used as a single file or folder name inside a
// folder: not empty, not "." or "..", and without a separator or NUL.
bool IsPlainFileName(const QString& name);

// Joins `folder` and a plain `name`; returns an empty string when `name`
// is not plain, so that outside input never leaves `folder`.
QString ChildPath(const QString& folder, const QString& name);

} // namespace keepora
