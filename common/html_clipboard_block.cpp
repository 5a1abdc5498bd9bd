/*
 * Converts between plain HTML data and the clipboard block whose header holds byte offsets into
 * itself. Building decodes the input to text, unifies its line ends, splits it into the parts
 * before, inside and after the fragment, and turns these into UTF-8 before any offset is computed.
 * Reading goes the other way: ReadHeader() walks the header lines, and the offsets found are used
 * only if they fit the data. The helpers share no state; they pass text positions, with -1 for
 * "not found", so the callers test for that before slicing.
 */
#include "common/html_clipboard_block.h"

#include <QStringDecoder>
#include <optional>

namespace keepora {

namespace {

// Some programs answer `text/html` in UTF-16 without a byte-order mark. HTML
// markup is mostly ASCII, so its UTF-16 form has a zero in at least every other
// code unit's high byte, which UTF-8 text never has.
std::optional<QStringConverter::Encoding> GuessUtf16(const QByteArray& data)
{
    if (data.size() < 2) return std::nullopt;
    qsizetype zeroEven = 0;
    qsizetype zeroOdd = 0;
    // The bound i + 1 leaves out a last odd byte, which belongs to no code unit.
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        zeroEven += data.at(i) == 0;
        zeroOdd += data.at(i + 1) == 0;
    }
    const qsizetype units = data.size() / 2;
    // "<p>" in little-endian form is 3C 00 70 00 3E 00: three zeros at odd places in three units,
    // and 6 >= 3 holds. The first unit must also look like ASCII, which settles the byte order.
    if (data.at(0) != 0 && data.at(1) == 0 && zeroOdd * 2 >= units)
        return QStringConverter::Utf16LE;
    if (data.at(0) == 0 && data.at(1) != 0 && zeroEven * 2 >= units)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

QString DecodeClipboardHtml(const QByteArray& data)
{
    QByteArray bytes = data;
    std::optional<QStringConverter::Encoding> encoding;
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        bytes.remove(0, 2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        bytes.remove(0, 2);
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        // `encoding` stays empty here, which means UTF-8 below. The mark itself is removed so that
        // it does not become the first character of the document.
        bytes.remove(0, 3);
    } else {
        encoding = GuessUtf16(bytes);
    }
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8),
                           QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The clipboard's C-string end; nothing after it is part of the document.
    const qsizetype nul = text.indexOf(QChar(0));
    // This cut has to wait until after decoding: in UTF-16 an ASCII character contains a zero
    // byte, so a cut in the raw bytes would end the text at once.
    if (nul >= 0) text.truncate(nul);
    return text;
}

QString NormaliseLineEnds(QString text)
{
    // Pairs go first, or "\r\n" would turn into two line ends. "a\r\nb\rc" becomes "a\nb\nc" and
    // then "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

bool IsSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f';
}

// The position just after the ">" closing the tag that starts at `tagStart`,
// skipping ">" inside quoted attribute values; -1 when the tag never closes.
qsizetype TagEnd(const QString& text, qsizetype tagStart)
{
    QChar quote;
    for (qsizetype i = tagStart + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A null `quote` means outside quotes; inside, only the same quote character ends the
        // value, so an apostrophe within double quotes is plain text.
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return -1;
}

// The start of an element tag `<name` (followed by a blank, ">" or "/") at or
// after `from`, or -1.
qsizetype FindTag(const QString& text, QStringView name, qsizetype from = 0)
{
    const QString open = u'<' + name.toString();
    for (qsizetype at = text.indexOf(open, from, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(open, at + 1, Qt::CaseInsensitive)) {
        const qsizetype after = at + open.size();
        // Without this test a search for "body" would also stop at a longer name such as
        // "<bodyguard>". A name cut off by the end of the text still counts.
        if (after == text.size() || IsSpace(text.at(after)) || text.at(after) == u'>' ||
            text.at(after) == u'/')
            return at;
    }
    return -1;
}

// Where the markup proper begins: after blanks, a doctype, comments and
// processing instructions.
qsizetype SkipProlog(const QString& text)
{
    qsizetype i = 0;
    for (;;) {
        while (i < text.size() && IsSpace(text.at(i)))
            ++i;
        const QStringView rest = QStringView(text).mid(i);
        qsizetype end = -1;
        if (rest.startsWith(u"<!--")) {
            end = text.indexOf(QStringLiteral("-->"), i + 4);
            if (end >= 0) end += 3;
        } else if (rest.startsWith(u"<!") || rest.startsWith(u"<?")) {
            end = TagEnd(text, i);
        }
        // `end` is still -1 when no construct starts here or it never closes. Otherwise it lies
        // beyond `i`, so each round advances and the loop ends.
        if (end <= i) return i;
        i = end;
    }
}

// Browsers put a charset declaration before the fragment; after conversion to
// UTF-8 it may be wrong, and the block's own header says what the bytes are.
QString StripLeadingMeta(const QString& fragment)
{
    qsizetype i = 0;
    for (;;) {
        while (i < fragment.size() && IsSpace(fragment.at(i)))
            ++i;
        // FindTag() searches forward, so only a hit at exactly `i` is a leading tag; a later meta
        // stays in the fragment.
        if (FindTag(fragment, u"meta", i) != i) break;
        const qsizetype end = TagEnd(fragment, i);
        if (end < 0) break;
        i = end;
    }
    // Leading blanks go too, even where no meta was found. A meta tag that never closes is kept.
    return fragment.mid(i);
}

// The three pieces, joined in this order, form the document that goes into the block; the fragment
// offsets are the seams between them.
struct DocumentParts
{
    QString beforeFragment;
    QString fragment;
    QString afterFragment;
};

DocumentParts SplitDocument(const QString& document)
{
    const QString startMarker = QStringLiteral("<!--StartFragment-->");
    const QString endMarker = QStringLiteral("<!--EndFragment-->");

    const qsizetype prolog = SkipProlog(document);
    // Text that does not open with an html tag after its prolog is taken as a bare fragment and
    // gets the wrapping.
    if (FindTag(document, u"html", prolog) != prolog) {
        return {QStringLiteral("<html><body>") + startMarker, StripLeadingMeta(document),
                endMarker + QStringLiteral("</body></html>")};
    }

    qsizetype start = -1;
    qsizetype end = -1;
    const qsizetype markerStart = document.indexOf(startMarker, 0, Qt::CaseInsensitive);
    // Searching from the start marker on means that a lone marker, or a pair in the wrong order,
    // counts as no markers at all.
    const qsizetype markerEnd =
        markerStart < 0 ? -1 : document.indexOf(endMarker, markerStart, Qt::CaseInsensitive);
    if (markerEnd >= 0) {
        start = markerStart + startMarker.size();
        end = markerEnd;
    } else {
        const qsizetype body = FindTag(document, u"body", prolog);
        // Without a body tag the fragment begins after the html tag. If the chosen tag never
        // closes, the fragment is empty and sits at the end of the document.
        start = TagEnd(document, body >= 0 ? body : prolog);
        if (start < 0) start = document.size();
        end = document.lastIndexOf(QStringLiteral("</body"), -1, Qt::CaseInsensitive);
        // A missing closing tag gives -1, which is below `start` and so leads on to the next
        // choice: "</body", then "</html", then the end of the text.
        if (end < start)
            end = document.lastIndexOf(QStringLiteral("</html"), -1, Qt::CaseInsensitive);
        if (end < start) end = document.size();
    }
    return {document.left(start), document.mid(start, end - start), document.mid(end)};
}

// Offset 105 for "StartHTML:" gives "StartHTML:0000000105" and CR LF. The padding keeps the length
// fixed, so the header can be measured with zeros before the real numbers are known.
QByteArray OffsetLine(const char* key, qsizetype offset)
{
    return key + QByteArray::number(offset).rightJustified(10, '0') + "\r\n";
}

// A line break inside the address would end the header line early.
QByteArray HeaderValue(const QString& value)
{
    QString clean;
    for (const QChar c : value) {
        if (c.unicode() >= 32) clean.append(c);
    }
    return clean.toUtf8();
}

struct Header
{
    // Position just after the last header line, or 0 when the data has no header.
    qsizetype end = 0;
    std::optional<qsizetype> startHtml;
    std::optional<qsizetype> endHtml;
};

bool IsHeaderLine(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return false;
    for (const char c : line.first(colon)) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

std::optional<qsizetype> OffsetValue(QByteArrayView line, QByteArrayView key)
{
    if (line.size() < key.size() || qstrnicmp(line.data(), key.data(), key.size()) != 0)
        return std::nullopt;
    bool ok = false;
    const qlonglong value = line.sliced(key.size()).trimmed().toLongLong(&ok);
    // A negative or unreadable number is treated like a missing line, and the reader falls back to
    // the end of the header.
    if (!ok || value < 0) return std::nullopt;
    return static_cast<qsizetype>(value);
}

Header ReadHeader(QByteArrayView block)
{
    Header header;
    // Data that does not begin with "Version:" keeps `end` at 0, so the caller returns it whole.
    if (block.size() < 8 || qstrnicmp(block.data(), "Version:", 8) != 0) return header;
    qsizetype pos = 0;
    while (pos < block.size()) {
        qsizetype lineEnd = pos;
        while (lineEnd < block.size() && block.at(lineEnd) != '\r' && block.at(lineEnd) != '\n')
            ++lineEnd;
        const QByteArrayView line = block.sliced(pos, lineEnd - pos);
        if (line.startsWith('<') || !IsHeaderLine(line)) break;
        if (!header.startHtml) header.startHtml = OffsetValue(line, "StartHTML:");
        if (!header.endHtml) header.endHtml = OffsetValue(line, "EndHTML:");
        pos = lineEnd;
        // CR LF, a lone CR and a lone LF each end a line.
        if (pos < block.size() && block.at(pos) == '\r') ++pos;
        if (pos < block.size() && block.at(pos) == '\n') ++pos;
        header.end = pos;
    }
    return header;
}

} // namespace

QByteArray BuildHtmlClipboardBlock(const QByteArray& html, const QString& sourceUrl)
{
    QString document = NormaliseLineEnds(DecodeClipboardHtml(html));
    // The stored item is trimmed; blanks after the document would leave EndHTML
    // pointing beyond it.
    while (!document.isEmpty() && document.back().unicode() <= 32)
        document.chop(1);
    // trimmed() also strips blanks above code 32, such as the no-break space, so a document of
    // nothing else counts as empty.
    if (document.trimmed().isEmpty()) return QByteArray();

    const DocumentParts parts = SplitDocument(document);
    // Offsets count bytes, not characters, so the sizes must come from the UTF-8 form: "é" is one
    // character but two bytes.
    const QByteArray before = parts.beforeFragment.toUtf8();
    const QByteArray fragment = parts.fragment.toUtf8();
    const QByteArray after = parts.afterFragment.toUtf8();

    const QByteArray sourceLine =
        sourceUrl.isEmpty() ? QByteArray() : "SourceURL:" + HeaderValue(sourceUrl) + "\r\n";
    // Every offset line has the same length whatever its number.
    const QByteArray version = "Version:0.9\r\n";
    const qsizetype headerSize = version.size() + OffsetLine("StartHTML:", 0).size() +
                                 OffsetLine("EndHTML:", 0).size() +
                                 OffsetLine("StartFragment:", 0).size() +
                                 OffsetLine("EndFragment:", 0).size() + sourceLine.size();
    // Without a source line the header takes 105 bytes. For the bare fragment "<b>x</b>" the
    // wrapping before it adds 32, so the fragment runs from 137 to 145, and 32 more bytes put
    // EndHTML at 177.
    const qsizetype startFragment = headerSize + before.size();
    const qsizetype endFragment = startFragment + fragment.size();
    const qsizetype endHtml = endFragment + after.size();

    QByteArray block;
    block.reserve(endHtml);
    block += version;
    block += OffsetLine("StartHTML:", headerSize);
    block += OffsetLine("EndHTML:", endHtml);
    block += OffsetLine("StartFragment:", startFragment);
    block += OffsetLine("EndFragment:", endFragment);
    block += sourceLine;
    block += before;
    block += fragment;
    block += after;
    Q_ASSERT(block.size() == endHtml);
    return block;
}

QByteArray HtmlFromClipboardBlock(const QByteArray& block)
{
    QByteArrayView data(block);
    const qsizetype nul = data.indexOf('\0');
    if (nul >= 0) data = data.first(nul);

    const Header header = ReadHeader(data);
    // sliced() requires a range inside the data, so the offsets are compared with the header end,
    // each other and the size before it is called.
    if (header.startHtml && header.endHtml && *header.startHtml >= header.end &&
        *header.startHtml <= *header.endHtml && *header.endHtml <= data.size())
        return data.sliced(*header.startHtml, *header.endHtml - *header.startHtml).toByteArray();
    return data.sliced(header.end).toByteArray();
}

} // namespace keepora
