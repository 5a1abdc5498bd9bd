#pragma once

#include <QByteArrayView>
#include <QString>

namespace keepora {

// Writes `data` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`. On any failure the old file is left untouched and
// `error` (when given) receives the system's error text.
bool WriteFileAtomically(const QString& path, QByteArrayView data, QString* error = nullptr);

// Renames `from` over `to`, replacing it in one step (a rename that does
// not fail when `to` exists, unlike QFile::rename).
bool RenameOver(const QString& from, const QString& to);

// Moves an unreadable file out of the way under a name that says why and when
// ("<name>.unreadable-<yyyyMMdd-HHmmss>"), so that nothing overwrites it.
// Returns the new path, or an empty string when the move failed.
QString MoveFileAside(const QString& path);

} // namespace keepora
