/*
 * Maps RTF character set numbers to code pages and turns bytes in a code page into text. Decode()
 * has CreateDecoder() build a converter when a code page is first asked for. The result stays in
 * decoders_, so later calls for that code page are a plain lookup.
 */
#include "common/code_pages.h"

#include <QList>
#include <iterator>

namespace keepora {

namespace {

std::unique_ptr<QStringDecoder> CreateDecoder(int codePage)
{
    // Stateless, here and below, because the decoder is shared by later calls: an unfinished
    // character at the end of one input must not leak into the next.
    if (codePage == 65001)
        return std::make_unique<QStringDecoder>(QStringConverter::Utf8,
                                                QStringConverter::Flag::Stateless);
    QList<QByteArray> names;
    switch (codePage) {
    case 932:
        names = {"Shift_JIS"};
        break;
    case 936:
        names = {"GBK"};
        break;
    case 950:
        names = {"Big5"};
        break;
    case 10000:
        names = {"macintosh"};
        break;
    default:
        break;
    }
    const QByteArray number = QByteArray::number(codePage);
    // For 1252 this tries "windows-1252", "cp1252" and "IBM1252"; a special name from the switch
    // comes before them, and the first valid decoder wins.
    names += {"windows-" + number, "cp" + number, "IBM" + number};
    for (const QByteArray& name : names) {
        auto decoder =
            std::make_unique<QStringDecoder>(name.constData(), QStringConverter::Flag::Stateless);
        if (decoder->isValid()) return decoder;
    }
    return nullptr;
}

} // namespace

int CodePageOfRtfCharset(int charset)
{
    static constexpr struct
    {
        int charset;
        int codePage;
    } kCharsets[] = {{77, 10000}, {128, 932},  {129, 949},  {130, 1361}, {134, 936},  {136, 950},
                     {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257},
                     {204, 1251}, {222, 874},  {238, 1250}, {254, 437},  {255, 850}};
    for (const auto& entry : kCharsets) {
        if (entry.charset == charset) return entry.codePage;
    }
    return 0;
}

QString CodePageDecoder::Decode(int codePage, const QByteArray& bytes)
{
    auto found = decoders_.find(codePage);
    // A null decoder is stored as well, so an unsupported code page is searched for once.
    if (found == decoders_.end())
        found = decoders_.emplace(codePage, CreateDecoder(codePage)).first;
    QStringDecoder* decoder = found->second.get();
    if (!decoder) return QString::fromLatin1(bytes);
    return decoder->decode(bytes);
}

} // namespace keepora
