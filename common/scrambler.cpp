#include "common/scrambler.h"

#include <array>

namespace keepora {

ScrambleKey DefaultScrambleKey()
{
    return ScrambleKey{KEEPORA_SCRAMBLE_MULTIPLIER, KEEPORA_SCRAMBLE_ADDEND,
                       KEEPORA_SCRAMBLE_START};
}

namespace {

// The next key depends only on the 8-bit sum of the plain byte and the key's
// low byte, so the 256 possible successors are computed once per call. The
// loop then carries one table look-up per byte on its dependency chain.
using KeyTable = std::array<quint16, 256>;

KeyTable makeKeyTable(const ScrambleKey& key)
{
    KeyTable table{};
    for (unsigned sum = 0; sum < 256; ++sum)
        table[sum] = static_cast<quint16>(sum * key.multiplier + key.addend);
    return table;
}

template <bool Scramble>
void run(const quint8* source, quint8* target, qsizetype length, const ScrambleKey& key)
{
    const KeyTable table = makeKeyTable(key);
    quint16 running = key.start;
    for (qsizetype i = 0; i < length; ++i) {
        const quint8 in = source[i];
        const quint8 out = in ^ static_cast<quint8>(running >> 8);
        target[i] = out;
        const quint8 plain = Scramble ? in : out;
        running = table[static_cast<quint8>(plain + running)];
    }
}

} // namespace

bool ScrambleBytes(const void* source, qsizetype sourceLength, void* target,
                   qsizetype targetLength, const ScrambleKey& key)
{
    if (sourceLength != targetLength || sourceLength < 0)
        return false;
    run<true>(static_cast<const quint8*>(source), static_cast<quint8*>(target), sourceLength, key);
    return true;
}

bool UnscrambleBytes(const void* source, qsizetype sourceLength, void* target,
                     qsizetype targetLength, const ScrambleKey& key)
{
    if (sourceLength != targetLength || sourceLength < 0)
        return false;
    run<false>(static_cast<const quint8*>(source), static_cast<quint8*>(target), sourceLength, key);
    return true;
}

} // namespace keepora
