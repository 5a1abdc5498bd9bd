#include "common/scrambler.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace keepora {

ScrambleKey DefaultScrambleKey()
{
    return ScrambleKey{KEEPORA_SCRAMBLE_MULTIPLIER, KEEPORA_SCRAMBLE_ADDEND,
                       KEEPORA_SCRAMBLE_START};
}

namespace {

// The next key depends only on the 8-bit sum s of the plain byte and the
// key's low byte. Low and high byte of the successor come from separate
// tables, indexed by the unmasked 9-bit sum, so that the only work on the
// loop's dependency chain is one add and one load.
struct KeyTables
{
    std::array<quint8, 512> low{};
    std::array<quint8, 512> high{};

    explicit KeyTables(const ScrambleKey& key)
    {
        for (unsigned sum = 0; sum < 512; ++sum) {
            const auto next = static_cast<quint16>((sum & 0xFF) * key.multiplier + key.addend);
            low[sum] = static_cast<quint8>(next);
            high[sum] = static_cast<quint8>(next >> 8);
        }
    }
};

quint16 ScrambleSerial(const quint8* source, quint8* target, qsizetype length,
                       const ScrambleKey& key, quint16 running)
{
    const KeyTables tables(key);
    unsigned low = running & 0xFF;
    unsigned high = running >> 8;
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned plain = source[i];
        target[i] = static_cast<quint8>(plain ^ high);
        const unsigned sum = plain + low;
        low = tables.low[sum];
        high = tables.high[sum];
    }
    return static_cast<quint16>(high << 8 | low);
}

#if defined(__SSE2__)
// When scrambling, the plain bytes are known in advance, and the key's low
// byte follows an affine recurrence modulo 256:
//   low' = (p + low) * m + a = m * low + (m * p + a),  m, a the low bytes of
// multiplier and addend. Eight positions at a time, a prefix scan in 16-bit
// lanes (whose low bytes compute modulo 256) gives every low byte; the high
// bytes then follow without a chain. Only one multiply-add per eight bytes
// stays on the dependency chain.
quint16 ScrambleWide(const quint8* source, quint8* target, qsizetype length, const ScrambleKey& key,
                     quint16 running)
{
    const unsigned m = key.multiplier & 0xFF;
    std::array<quint16, 9> power{};
    power[0] = 1;
    for (std::size_t i = 1; i < power.size(); ++i)
        power[i] = static_cast<quint16>(power[i - 1] * m);

    const __m128i lowMultiplier = _mm_set1_epi16(static_cast<short>(m));
    const __m128i lowAddend = _mm_set1_epi16(static_cast<short>(key.addend & 0xFF));
    const __m128i multiplier = _mm_set1_epi16(static_cast<short>(key.multiplier));
    const __m128i addend = _mm_set1_epi16(static_cast<short>(key.addend));
    const __m128i step1 = _mm_set1_epi16(static_cast<short>(power[1]));
    const __m128i step2 = _mm_set1_epi16(static_cast<short>(power[2]));
    const __m128i step4 = _mm_set1_epi16(static_cast<short>(power[4]));
    const __m128i powers = _mm_setr_epi16(
        static_cast<short>(power[0]), static_cast<short>(power[1]), static_cast<short>(power[2]),
        static_cast<short>(power[3]), static_cast<short>(power[4]), static_cast<short>(power[5]),
        static_cast<short>(power[6]), static_cast<short>(power[7]));
    const __m128i byteMask = _mm_set1_epi16(0xFF);
    const __m128i zero = _mm_setzero_si128();

    unsigned low = running & 0xFF;
    unsigned high = running >> 8;
    qsizetype i = 0;
    for (; i + 8 <= length; i += 8) {
        const __m128i plain =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + i)), zero);
        // scan[j] = sum over k <= j of m^(j-k) * (m * p[k] + a)
        __m128i scan = _mm_add_epi16(_mm_mullo_epi16(plain, lowMultiplier), lowAddend);
        scan = _mm_add_epi16(scan, _mm_mullo_epi16(_mm_slli_si128(scan, 2), step1));
        scan = _mm_add_epi16(scan, _mm_mullo_epi16(_mm_slli_si128(scan, 4), step2));
        scan = _mm_add_epi16(scan, _mm_mullo_epi16(_mm_slli_si128(scan, 8), step4));
        // low[j] = m^j * low + scan[j - 1]
        const __m128i lows =
            _mm_add_epi16(_mm_mullo_epi16(powers, _mm_set1_epi16(static_cast<short>(low))),
                          _mm_slli_si128(scan, 2));
        const __m128i sums = _mm_and_si128(_mm_add_epi16(plain, lows), byteMask);
        const __m128i next = _mm_add_epi16(_mm_mullo_epi16(sums, multiplier), addend);
        // high[j] comes from the key after position j - 1.
        const __m128i highs = _mm_or_si128(_mm_slli_si128(_mm_srli_epi16(next, 8), 2),
                                           _mm_cvtsi32_si128(static_cast<int>(high)));
        const __m128i out = _mm_xor_si128(plain, highs);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(out, out));

        high = static_cast<unsigned>(_mm_extract_epi16(next, 7)) >> 8;
        low = (power[8] * low + static_cast<unsigned>(_mm_extract_epi16(scan, 7))) & 0xFF;
    }
    return ScrambleSerial(source + i, target + i, length - i, key,
                          static_cast<quint16>(high << 8 | low));
}
#endif

quint16 UnscrambleSerial(const quint8* source, quint8* target, qsizetype length,
                         const ScrambleKey& key, quint16 running)
{
    // The plain byte depends on the key's high byte here, so the chain is
    // load, xor, add: there is no recurrence to scan.
    const KeyTables tables(key);
    unsigned low = running & 0xFF;
    unsigned high = running >> 8;
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned plain = source[i] ^ high;
        target[i] = static_cast<quint8>(plain);
        const unsigned sum = plain + low;
        low = tables.low[sum];
        high = tables.high[sum];
    }
    return static_cast<quint16>(high << 8 | low);
}

} // namespace

quint16 ScramblePiece(const void* source, void* target, qsizetype length, const ScrambleKey& key,
                      quint16 running)
{
    const auto* in = static_cast<const quint8*>(source);
    auto* out = static_cast<quint8*>(target);
#if defined(__SSE2__)
    return ScrambleWide(in, out, length, key, running);
#else
    return ScrambleSerial(in, out, length, key, running);
#endif
}

quint16 UnscramblePiece(const void* source, void* target, qsizetype length, const ScrambleKey& key,
                        quint16 running)
{
    return UnscrambleSerial(static_cast<const quint8*>(source), static_cast<quint8*>(target),
                            length, key, running);
}

bool ScrambleBytes(const void* source, qsizetype sourceLength, void* target, qsizetype targetLength,
                   const ScrambleKey& key)
{
    if (sourceLength != targetLength || sourceLength < 0) return false;
    ScramblePiece(source, target, sourceLength, key, key.start);
    return true;
}

bool UnscrambleBytes(const void* source, qsizetype sourceLength, void* target,
                     qsizetype targetLength, const ScrambleKey& key)
{
    if (sourceLength != targetLength || sourceLength < 0) return false;
    UnscramblePiece(source, target, sourceLength, key, key.start);
    return true;
}

} // namespace keepora
