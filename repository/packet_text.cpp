/*
 * Converts QString text to and from the UTF-8 variant used in packets, in which an unpaired
 * surrogate keeps its own three-byte form. The encoder and the byte counter choose between the
 * same four lengths, so a change to one needs the same change in the other. Decoding first
 * measures the ASCII prefix, then counts the units of the remainder so that the string can be
 * allocated once, and finally runs a strict pass that validates while it writes. Counting units
 * for a caller runs that same strict pass with the writes compiled out, so both accept the same
 * bytes.
 */
#include "repository/packet_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace keepora {

namespace {

bool IsContinuation(quint8 byte)
{
    return (byte & 0xC0) == 0x80;
}

// Length of the leading ASCII run, checked a vector at a time.
qsizetype AsciiPrefix(const char* bytes, qsizetype length)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= length; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // The mask holds the top bit of each byte. On a hit, i stays at the start of the block and
        // the loop below finds the exact byte; that loop also handles a tail shorter than 16.
        if (_mm_movemask_epi8(chunk) != 0) break;
    }
#endif
    while (i < length && static_cast<quint8>(bytes[i]) < 0x80)
        ++i;
    return i;
}

// Widens ASCII bytes to UTF-16 units.
void WidenAscii(const char* bytes, qsizetype length, char16_t* out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= length; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // Interleaving with zero makes each byte the low half of a little-endian unit: 0x41
        // becomes 0x0041.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(chunk, zero));
    }
#endif
    for (; i < length; ++i)
        out[i] = static_cast<char16_t>(static_cast<quint8>(bytes[i]));
}

// UTF-16 units the bytes decode to, or -1 when a lead byte is not valid;
// the sequences themselves are checked while decoding.
qsizetype CountUnits(const char* bytes, qsizetype length)
{
    qsizetype units = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const auto byte = static_cast<quint8>(bytes[i]);
        // Only lead bytes count, so E2 82 AC gives one unit and F0 9F 98 80 gives two. Even for
        // malformed input the total bounds what DecodeMixed writes, since it writes no more per
        // sequence than its lead byte added here.
        if (IsContinuation(byte)) continue;
        if (byte >= 0xF5 || byte == 0xC0 || byte == 0xC1) return -1;
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

} // namespace

qsizetype PacketTextBytes(QStringView text)
{
    qsizetype bytes = 0;
    const qsizetype size = text.size();
    const char16_t* units = text.utf16();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size &&
                   QChar::isLowSurrogate(units[i + 1])) {
            // Both halves are consumed together: D83D DE00 takes four bytes, not three for each
            // half.
            bytes += 4;
            ++i;
        } else {
            bytes += 3; // unpaired surrogates too, in their three-byte form
        }
    }
    return bytes;
}

namespace {

// Strict decoder for the part after the ASCII prefix. With kWrite false it only validates and
// `out` may be null; with kWrite true `out` needs room for the units CountUnits reports. A failure
// can come after some units have been written.
template <bool kWrite> bool DecodeMixed(const char* bytes, qsizetype length, char16_t* out)
{
    const auto* in = reinterpret_cast<const quint8*>(bytes);
    const quint8* const end = in + length;
    bool afterHighSurrogate = false; // written in its own three-byte form
    while (in < end) {
        const quint8 lead = *in;
        if (lead < 0x80) {
            if constexpr (kWrite) *out++ = lead;
            ++in;
            afterHighSurrogate = false;
            continue;
        }
        // Refuses a stray continuation byte (80 to BF), the leads C0 and C1 that could only start
        // overlong forms, and leads beyond U+10FFFF.
        if (lead < 0xC2 || lead >= 0xF5) return false;
        if (lead < 0xE0) {
            // The remaining length is tested first, so a sequence cut off at the end is refused
            // without reading past it. The longer forms below do the same.
            if (end - in < 2 || !IsContinuation(in[1])) return false;
            if constexpr (kWrite)
                *out++ = static_cast<char16_t>((lead & 0x1F) << 6 | (in[1] & 0x3F));
            in += 2;
            afterHighSurrogate = false;
            continue;
        }
        if (lead < 0xF0) {
            if (end - in < 3 || !IsContinuation(in[1]) || !IsContinuation(in[2])) return false;
            // For E2 82 AC this is 0x2000 | 0x80 | 0x2C, that is U+20AC.
            const auto unit =
                static_cast<char16_t>((lead & 0x0F) << 12 | (in[1] & 0x3F) << 6 | (in[2] & 0x3F));
            if (unit < 0x800) return false; // overlong
            const bool high = unit >= 0xD800 && unit < 0xDC00;
            const bool low = unit >= 0xDC00 && unit < 0xE000;
            // A pair is always written as one four-byte sequence.
            if (low && afterHighSurrogate) return false;
            if constexpr (kWrite) *out++ = unit;
            in += 3;
            // Remembered for the next sequence only: ED A0 BD followed by ED B8 80 is refused,
            // while either one alone, or the low one first, is accepted.
            afterHighSurrogate = high;
            continue;
        }
        if (end - in < 4 || !IsContinuation(in[1]) || !IsContinuation(in[2]) ||
            !IsContinuation(in[3]))
            return false;
        const char32_t point = char32_t(lead & 0x07) << 18 | char32_t(in[1] & 0x3F) << 12 |
                               char32_t(in[2] & 0x3F) << 6 | char32_t(in[3] & 0x3F);
        // F0 80 80 80 is overlong and F4 90 80 80 gives 0x110000; both pass the lead byte test and
        // are caught only here.
        if (point < 0x10000 || point > 0x10FFFF) return false;
        if constexpr (kWrite) {
            *out++ = QChar::highSurrogate(point);
            *out++ = QChar::lowSurrogate(point);
        }
        in += 4;
        afterHighSurrogate = false;
    }
    return true;
}

} // namespace

qsizetype EncodePacketText(QStringView text, char* out)
{
    const char16_t* in = text.utf16();
    const qsizetype length = text.size();
    char* const begin = out;
    qsizetype i = 0;
    while (i < length) {
#if defined(__SSE2__)
        // Eight ASCII units at a time: most text is ASCII.
        const __m128i highBits = _mm_set1_epi16(static_cast<short>(0xFF80));
        while (i + 8 <= length) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            // A lane compares equal only if its unit is below 0x80, so 0xFFFF means that all eight
            // are ASCII.
            if (_mm_movemask_epi8(
                    _mm_cmpeq_epi16(_mm_and_si128(units, highBits), _mm_setzero_si128())) != 0xFFFF)
                break;
            // Units below 0x80 cannot saturate when packed. Only the low eight bytes are stored,
            // which keeps the write within the output used.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
            out += 8;
            i += 8;
        }
        // The block loop may have consumed the last unit, and the read below would then run past
        // the end.
        if (i == length) break;
#endif
        const char16_t unit = in[i++];
        if (unit < 0x80) {
            *out++ = static_cast<char>(unit);
        } else if (unit < 0x800) {
            *out++ = static_cast<char>(0xC0 | unit >> 6);
            *out++ = static_cast<char>(0x80 | (unit & 0x3F));
        } else if (QChar::isHighSurrogate(unit) && i < length && QChar::isLowSurrogate(in[i])) {
            // `i` already points at the low surrogate and moves past it here. D83D DE00 becomes
            // U+1F600, written as F0 9F 98 80.
            const char32_t point = QChar::surrogateToUcs4(unit, in[i++]);
            *out++ = static_cast<char>(0xF0 | point >> 18);
            *out++ = static_cast<char>(0x80 | (point >> 12 & 0x3F));
            *out++ = static_cast<char>(0x80 | (point >> 6 & 0x3F));
            *out++ = static_cast<char>(0x80 | (point & 0x3F));
        } else {
            *out++ = static_cast<char>(0xE0 | unit >> 12);
            *out++ = static_cast<char>(0x80 | (unit >> 6 & 0x3F));
            *out++ = static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return out - begin;
}

bool DecodePacketText(const char* bytes, qsizetype length, QString& text)
{
    const qsizetype ascii = AsciiPrefix(bytes, length);
    if (ascii == length) {
        // Left uninitialized because every unit is overwritten next. Empty input also takes this
        // path and gives an empty string.
        text = QString(length, Qt::Uninitialized);
        WidenAscii(bytes, length, reinterpret_cast<char16_t*>(text.data()));
        return true;
    }
    const qsizetype rest = CountUnits(bytes + ascii, length - ascii);
    if (rest < 0) return false;
    // For two ASCII letters followed by E2 82 AC this allocates 2 + 1 = 3 units for five bytes.
    text = QString(ascii + rest, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    WidenAscii(bytes, ascii, out);
    return DecodeMixed<true>(bytes + ascii, length - ascii, out + ascii);
}

qsizetype PacketTextUnits(const char* bytes, qsizetype length)
{
    const qsizetype ascii = AsciiPrefix(bytes, length);
    if (ascii == length) return length;
    const qsizetype rest = CountUnits(bytes + ascii, length - ascii);
    // The count alone does not prove the bytes valid: E2 41 counts as two units, yet the strict
    // pass refuses it.
    if (rest < 0 || !DecodeMixed<false>(bytes + ascii, length - ascii, nullptr)) return -1;
    return ascii + rest;
}

bool IsAsciiText(const char* bytes, qsizetype length)
{
    return AsciiPrefix(bytes, length) == length;
}

} // namespace keepora
