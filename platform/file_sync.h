#pragma once

class QFileDevice;

namespace keepora {

// Flushes what was written to `file` and waits until the system has put its
// data on the disk. False when either step failed.
bool SyncFileData(QFileDevice& file);

} // namespace keepora
