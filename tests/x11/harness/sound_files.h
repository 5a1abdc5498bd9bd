#pragma once

#include <QString>

namespace keepora::test {

// Writes a mono 16-bit PCM WAV file holding a 440 Hz tone; false when the
// file cannot be written.
bool WriteTone(const QString& path, int milliseconds);

} // namespace keepora::test
