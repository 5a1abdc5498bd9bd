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

// The tables of the key this thread used last. The records of a journal are
// unscrambled one by one, each from the key's start, and most of them are
// not much longer than the tables: making the tables anew for each would
// cost about as much as the record.
const KeyTables& TablesFor(const ScrambleKey& key)
{
    thread_local ScrambleKey last{};
    thread_local KeyTables tables(last);
    if (key.multiplier != last.multiplier || key.addend != last.addend) {
        tables = KeyTables(key);
        last = key;
    }
    return tables;
}

quint16 ScrambleSerial(const quint8* source, quint8* target, qsizetype length,
                       const ScrambleKey& key, quint16 running)
{
    const KeyTables& tables = TablesFor(key);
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
    const KeyTables& tables = TablesFor(key);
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

// Unscrambling has no recurrence to scan, but the running key after a byte
// depends only on the 8-bit sum of the plain byte and the key's low byte:
// two chains of keys started differently at the same place meet after a
// few hundred bytes (for a usable key) and run as one from there. So the
// bytes are cut into kChains pieces that are unscrambled side by side, the
// first from the true key and every other one from a guessed key, which
// keeps the processor busy with independent chains instead of waiting on
// one. Then each piece in turn is redone from the true key (the end of the
// piece before it) until its true chain meets the guessed one; the rest of
// the piece is right as it stands. Should the chains never meet (a key
// whose successor function is a permutation), the whole piece is redone,
// still right, only slower.
constexpr int kChains = 8;
constexpr qsizetype kChainedFrom = 64 * 1024;

quint16 UnscrambleChained(const quint8* source, quint8* target, qsizetype length,
                          const ScrambleKey& key, quint16 running)
{
    // The successor of a whole 16-bit key by the 9-bit sum, as in KeyTables.
    const KeyTables& tables = TablesFor(key);
    std::array<quint16, 512> next{};
    for (unsigned sum = 0; sum < 512; ++sum)
        next[sum] = static_cast<quint16>(tables.high[sum] << 8 | tables.low[sum]);
    const quint16* nextOf = next.data();

    // Pieces a whole number of pages long would put all sixteen streams of
    // bytes on the same cache sets; a skew of 576 bytes spreads them.
    qsizetype piece = (length / kChains & ~qsizetype(4095)) + 576;
    if (piece * kChains > length) piece -= 4096;

    // One key per chain and one pointer for all: few enough values to stay
    // in registers (a store through the byte pointer could change anything
    // in memory, as far as the compiler knows).
    unsigned k0 = running, k1 = key.start, k2 = key.start, k3 = key.start;
    unsigned k4 = key.start, k5 = key.start, k6 = key.start, k7 = key.start;
    const qsizetype shift = target - source;
    const qsizetype p1 = piece, p3 = 3 * piece;
    const quint8* end = source + piece;
#define KEEPORA_UNSCRAMBLE_STEP(base, offset, k)                                                   \
    {                                                                                              \
        const unsigned plain = base[offset] ^ (k >> 8);                                            \
        base[offset + shift] = static_cast<quint8>(plain);                                         \
        k = nextOf[plain + (k & 0xFF)];                                                            \
    }
    for (quint8* p = const_cast<quint8*>(source); p < end; ++p) {
        quint8* q = p + 4 * p1;
        KEEPORA_UNSCRAMBLE_STEP(p, 0, k0)
        KEEPORA_UNSCRAMBLE_STEP(p, p1, k1)
        KEEPORA_UNSCRAMBLE_STEP(p, 2 * p1, k2)
        KEEPORA_UNSCRAMBLE_STEP(p, p3, k3)
        KEEPORA_UNSCRAMBLE_STEP(q, 0, k4)
        KEEPORA_UNSCRAMBLE_STEP(q, p1, k5)
        KEEPORA_UNSCRAMBLE_STEP(q, 2 * p1, k6)
        KEEPORA_UNSCRAMBLE_STEP(q, p3, k7)
    }
#undef KEEPORA_UNSCRAMBLE_STEP
    const unsigned guessedEnd[kChains] = {k0, k1, k2, k3, k4, k5, k6, k7};

    // The target now holds each guessed piece's output, from which its
    // scrambled bytes follow again (output ^ guessed high byte): the redo
    // works in place too, where the source was overwritten.
    unsigned truth = guessedEnd[0];
    for (int k = 1; k < kChains; ++k) {
        unsigned guess = key.start;
        qsizetype at = k * piece;
        const qsizetype pieceEnd = at + piece;
        for (; at < pieceEnd && truth != guess; ++at) {
            const unsigned guessed = target[at];
            const unsigned plain = guessed ^ (guess >> 8) ^ (truth >> 8);
            target[at] = static_cast<quint8>(plain);
            guess = nextOf[guessed + (guess & 0xFF)];
            truth = nextOf[plain + (truth & 0xFF)];
        }
        // Met: the guessed chain was right from there to the piece's end.
        if (truth == guess) truth = guessedEnd[k];
    }
    const qsizetype done = kChains * piece;
    return UnscrambleSerial(source + done, target + done, length - done, key,
                            static_cast<quint16>(truth));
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
    const auto* in = static_cast<const quint8*>(source);
    auto* out = static_cast<quint8*>(target);
    if (length < kChainedFrom) return UnscrambleSerial(in, out, length, key, running);
    return UnscrambleChained(in, out, length, key, running);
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
