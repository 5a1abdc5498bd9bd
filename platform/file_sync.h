#pragma once

class QFileDevice;
class QString;

namespace keepora {

// Flushes what was written to `file` and waits until the system has put its
// data on the disk. False when either step failed.
bool SyncFileData(QFileDevice& file);

// Waits until the entries of `folder` (a rename into it, say) are on disk.
bool SyncFolder(const QString& folder);

} // namespace keepora
