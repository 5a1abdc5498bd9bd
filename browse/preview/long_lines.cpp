#include "browse/preview/long_lines.h"

#include "repository/compact_text.h"
#include "repository/packet_text.h"
#include "settings/translate.h"

#include <QLocale>
#include <cstring>

namespace keepora {

namespace {

constexpr char16_t kParagraphSeparator = 0x2029;
// The paragraph separator in UTF-8.
constexpr char kSeparatorBytes[] = "\xE2\x80\xA9";

QString Note(qsizetype notShown)
{
    return Translate(QStringLiteral(" [... %1 more characters of this line are not shown]"))
        .arg(QLocale().toString(notShown));
}

// Calls `line(start, length)` for each line of `text`, its end left out. The
// three kinds of line end are each looked for in one fast pass, not one
// character at a time.
template <typename Char, typename Find, typename Take>
void ForEachLine(qsizetype size, const Find& find, const Take& line)
{
    qsizetype next[3] = {find(0, 0), find(1, 0), find(2, 0)};
    qsizetype start = 0;
    for (;;) {
        int which = 0;
        for (int k = 1; k < 3; ++k)
            if (next[k] < next[which]) which = k;
        const qsizetype end = next[which];
        line(start, end - start);
        if (end >= size) return;
        start = end + (which == 2 ? Char::separatorLength : 1);
        for (int k = 0; k < 3; ++k)
            if (next[k] < start) next[k] = find(k, start);
    }
}

struct Utf16
{
    static constexpr qsizetype separatorLength = 1;
};
struct Utf8
{
    static constexpr qsizetype separatorLength = 3;
};

template <typename Take> void ForEachLine(const QString& text, const Take& line)
{
    const QStringView view(text);
    const auto find = [&](int kind, qsizetype from) {
        const QChar c = kind == 0   ? QChar(u'\n')
                        : kind == 1 ? QChar(u'\r')
                                    : QChar(kParagraphSeparator);
        const qsizetype at = view.indexOf(c, from);
        return at < 0 ? view.size() : at;
    };
    ForEachLine<Utf16>(view.size(), find, line);
}

template <typename Take> void ForEachLine(QByteArrayView bytes, const Take& line)
{
    const auto find = [&](int kind, qsizetype from) -> qsizetype {
        if (kind < 2) {
            const void* at = std::memchr(bytes.data() + from, kind == 0 ? '\n' : '\r',
                                         std::size_t(bytes.size() - from));
            return at ? static_cast<const char*>(at) - bytes.data() : bytes.size();
        }
        for (qsizetype at = from; at < bytes.size(); ++at) {
            const void* lead =
                std::memchr(bytes.data() + at, kSeparatorBytes[0], std::size_t(bytes.size() - at));
            if (!lead) break;
            at = static_cast<const char*>(lead) - bytes.data();
            if (bytes.sliced(at).startsWith(QByteArrayView(kSeparatorBytes, 3))) return at;
        }
        return bytes.size();
    };
    ForEachLine<Utf8>(bytes.size(), find, line);
}

bool Continuation(char byte)
{
    return (uchar(byte) & 0xC0) == 0x80;
}

// How many characters (code points) `utf8` holds: its bytes that are not
// continuation bytes, counted in blocks of a fixed size that the compiler
// turns into vector instructions.
qsizetype Characters(QByteArrayView utf8)
{
    constexpr qsizetype kBlock = 128; // a byte counts the block's continuations
    const char* bytes = utf8.data();
    qsizetype continuations = 0;
    qsizetype at = 0;
    for (; at + kBlock <= utf8.size(); at += kBlock) {
        quint8 inBlock = 0;
        for (qsizetype i = 0; i < kBlock; ++i)
            inBlock += Continuation(bytes[at + i]);
        continuations += inBlock;
    }
    for (; at < utf8.size(); ++at)
        continuations += Continuation(bytes[at]);
    return utf8.size() - continuations;
}

} // namespace

QString WithLongLinesCut(const QString& text, qsizetype longest)
{
    QString out;
    qsizetype copied = 0; // text before this is in `out`
    ForEachLine(text, [&](qsizetype start, qsizetype length) {
        if (length <= longest) return;
        // Never half of a character outside the basic plane.
        const qsizetype kept =
            text.at(start + longest - 1).isHighSurrogate() ? longest - 1 : longest;
        out += QStringView(text).sliced(copied, start + kept - copied);
        out += Note(length - kept);
        copied = start + length;
    });
    if (copied == 0) return text; // no line was cut: the text itself, shared
    out += QStringView(text).sliced(copied);
    return out;
}

QString WithLongLinesCut(const CompactText& text, qsizetype longest)
{
    const QByteArrayView bytes = text.view();
    QByteArray out;
    qsizetype copied = 0; // bytes before this are in `out`
    ForEachLine(bytes, [&](qsizetype start, qsizetype length) {
        if (length <= longest) return;
        // Cut where a character begins.
        qsizetype kept = longest;
        while (kept > 0 && Continuation(bytes[start + kept]))
            --kept;
        out += bytes.sliced(copied, start + kept - copied);
        out += Note(Characters(bytes.sliced(start + kept, length - kept))).toUtf8();
        copied = start + length;
    });
    if (copied == 0) return text.toString();
    out += bytes.sliced(copied);
    QString shown;
    DecodePacketText(out.constData(), out.size(), shown);
    return shown;
}

qsizetype LongestLineBytes(QByteArrayView utf8)
{
    qsizetype longest = 0;
    ForEachLine(utf8, [&](qsizetype, qsizetype length) { longest = qMax(longest, length); });
    return longest;
}

} // namespace keepora
