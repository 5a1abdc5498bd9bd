#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <memory>
#include <unordered_map>

namespace keepora {

// The Windows code page that an RTF \fcharset value stands for, or 0 for the
// character sets that mean "the document's code page" (ANSI, default, symbol)
// and those without one.
int CodePageOfRtfCharset(int charset);

// Decodes bytes in a Windows code page (1252, 1251, 932, 10000, ...). Decoders
// are built once per code page from the names ICU knows; a code page Qt cannot
// decode falls back to Latin-1, which at least keeps ASCII.
class CodePageDecoder
{
public:
    QString Decode(int codePage, const QByteArray& bytes);

private:
    std::unordered_map<int, std::unique_ptr<QStringDecoder>> decoders_;
};

} // namespace keepora
