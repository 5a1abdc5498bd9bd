#pragma once

#include <QtGlobal>

namespace keepora {

// Key of the byte scrambler: a 16-bit running key started at `start` and
// advanced with `multiplier` and `addend` after every byte.
struct ScrambleKey
{
    quint16 multiplier = 0;
    quint16 addend = 0;
    quint16 start = 0;
};

// The one key used for the container, the settings file and the saved layout.
// Chosen at build time (see the top-level CMakeLists.txt).
ScrambleKey DefaultScrambleKey();

// Both return false and touch nothing when the lengths differ. Source and
// target may be the same buffer.
bool ScrambleBytes(const void* source, qsizetype sourceLength, void* target, qsizetype targetLength,
                   const ScrambleKey& key);
bool UnscrambleBytes(const void* source, qsizetype sourceLength, void* target,
                     qsizetype targetLength, const ScrambleKey& key);

// One piece of a longer stream, so that a caller can keep the running key at
// points of its choosing and later redo only the bytes after one of them.
// `running` is the key before the piece's first byte (key.start for the first
// piece); the result is the key after its last byte. Source and target may be
// the same buffer.
quint16 ScramblePiece(const void* source, void* target, qsizetype length, const ScrambleKey& key,
                      quint16 running);
quint16 UnscramblePiece(const void* source, void* target, qsizetype length, const ScrambleKey& key,
                        quint16 running);

} // namespace keepora
