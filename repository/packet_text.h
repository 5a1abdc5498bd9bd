#pragma once

#include <QString>
#include <QStringView>

namespace keepora {

// Text in a packet is UTF-8, about half the bytes of UTF-16 for most items.
// Unpaired surrogates, which a QString may hold but UTF-8 cannot, are written
// in their three-byte form, so that every string comes back exactly as saved.

// Most bytes EncodePacketText writes for `units` UTF-16 code units.
constexpr qsizetype MaxPacketTextBytes(qsizetype units)
{
    return 3 * units;
}

// Writes `text` at `out`, which has room for MaxPacketTextBytes(text.size());
// returns the number of bytes written.
qsizetype EncodePacketText(QStringView text, char* out);

// Exactly the number of bytes EncodePacketText writes for `text`.
qsizetype PacketTextBytes(QStringView text);

// False, leaving `text` in an unspecified state, when `bytes` are not what
// EncodePacketText writes: malformed or overlong sequences, code points
// beyond U+10FFFF, or a surrogate pair spelt as two three-byte forms.
bool DecodePacketText(const char* bytes, qsizetype length, QString& text);

// The UTF-16 code units `bytes` decode to, or -1 when DecodePacketText would
// refuse them.
qsizetype PacketTextUnits(const char* bytes, qsizetype length);

// True when every byte is below 0x80.
bool IsAsciiText(const char* bytes, qsizetype length);

} // namespace keepora
