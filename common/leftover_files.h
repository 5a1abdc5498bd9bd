#pragma once

#include <QString>
#include <QStringList>

namespace keepora {

// Removes the temporary files that writes of the files `names` in `folder`
// left behind when they never finished (the program ended in the middle of
// a save): "<name>.XXXXXX", six letters or digits, as an atomic write names
// the file it renames over <name> at its end. Only for a folder that this
// program alone writes, while no write there is under way. Returns how many
// were removed.
int RemoveUnfinishedWrites(const QString& folder, const QStringList& names);

} // namespace keepora
