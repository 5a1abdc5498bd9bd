#pragma once

#include <QString>
#include <QUrl>

namespace keepora {

// What "Open File/Folder/URL" opens for an item with `caption`: a web
// address as it is, an e-mail address as a new message, anything else as the
// stored file or folder of that name in the working folder. Empty when the
// caption cannot name a stored file (it would leave the working folder).
QUrl OpenTargetFor(const QString& caption, const QString& workingFolder);

// The event menu offers opening for content types 1 to 4: stored files and
// folders, and web or e-mail addresses.
bool CanOpenResource(int resourceId);

} // namespace keepora
