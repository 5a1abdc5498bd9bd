#include "common/html_text.h"

#include "common/text_lines.h"

namespace keepora {

namespace {

constexpr qsizetype kMaxCaptionLength = 255;

// Cuts to at most `maxLength` UTF-16 units without leaving half a surrogate
// pair at the end.
QString CutToLength(const QString& text, qsizetype maxLength)
{
    if (text.size() <= maxLength) return text;
    qsizetype length = maxLength;
    if (text.at(length - 1).isHighSurrogate()) --length;
    return text.left(length);
}

// Header lines precede the document, which starts at the first line beginning
// with "<". Returns the position just after `key` on the first header line
// holding it, with that line's index, or -1 when there is none.
qsizetype FindHeaderField(const QStringList& lines, const QString& key, qsizetype* lineIndex)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(u'<')) break;
        const qsizetype at = line.indexOf(key, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            *lineIndex = i;
            return at + key.size();
        }
    }
    return -1;
}

} // namespace

namespace {

enum class TagBreak { None, Always, EndOfLine };

// What a tag (the text between "<" and ">") does to the lines of the text:
// <br> always breaks the line; <hr> and the end of a block element end the
// line that is open, in any letter case.
TagBreak LineBreakOf(QStringView tag)
{
    // The line breaks of the markup, in the spellings the program always
    // took for them (this letter case only).
    if (tag == u"br" || tag == u"br/" || tag == u"br /") return TagBreak::Always;
    const bool closing = tag.startsWith(u'/');
    if (closing) tag = tag.mid(1);
    qsizetype length = 0;
    while (length < tag.size() && tag.at(length).isLetterOrNumber())
        ++length;
    const QStringView name = tag.left(length);
    const auto is = [name](const char* candidate) {
        return name.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0;
    };
    if (is("hr")) return TagBreak::EndOfLine;
    if (!closing) return TagBreak::None;
    static const char* const blocks[] = {"p",  "div", "h1", "h2", "h3",    "h4",        "h5",
                                         "h6", "li",  "tr", "table", "ul", "ol",
                                         "blockquote", "pre"};
    for (const char* block : blocks)
        if (is(block)) return TagBreak::EndOfLine;
    return TagBreak::None;
}

} // namespace

QString HtmlToText(const QString& html)
{
    if (html.isEmpty()) return html;

    const QString& source = html;
    QString text;
    text.reserve(source.size());
    bool inTag = false;
    qsizetype tagStart = 0;
    const qsizetype size = source.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = source.at(i);
        if (c == u'<') {
            inTag = true;
            tagStart = i + 1;
        } else if (c == u'>') {
            if (inTag) {
                inTag = false;
                // Browsers put no line breaks between blocks: a line ends
                // where a block does, or at a line break of the markup.
                switch (LineBreakOf(QStringView(source).mid(tagStart, i - tagStart))) {
                case TagBreak::None:
                    break;
                case TagBreak::Always:
                    text.append(QStringLiteral("\r\n"));
                    break;
                case TagBreak::EndOfLine:
                    if (!text.isEmpty() && !text.endsWith(u'\n'))
                        text.append(QStringLiteral("\r\n"));
                    break;
                }
            } else {
                text.clear();
            }
        } else if (!inTag) {
            // Indentation tabs of the markup, not of the text.
            if (c == u'\t' && i + 1 < size &&
                (source.at(i + 1) == u'\t' || source.at(i + 1) == u'<'))
                continue;
            text.append(c);
        }
    }

    // The order matters: "&amp;" last, so "&amp;lt;" stays "&lt;".
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return TrimControl(text);
}

QString HtmlCaption(const QStringList& lines)
{
    qsizetype first = 0;
    while (first < lines.size() &&
           !lines.at(first).startsWith(QStringLiteral("<html"), Qt::CaseInsensitive))
        ++first;

    QString document;
    if (first < lines.size()) {
        document = lines.mid(first).join(QStringLiteral("\r\n"));
    } else {
        // Documents written on one line ("<!DOCTYPE html><html>...") have no line
        // that starts with the tag; without this their copies would be dropped.
        const QString joined = lines.join(QStringLiteral("\r\n"));
        const qsizetype html = joined.indexOf(QStringLiteral("<html"), 0, Qt::CaseInsensitive);
        if (html < 0) return QString();
        document = joined.mid(html);
    }

    const qsizetype body = document.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive);
    if (body >= 0) document = document.mid(body);

    const QString text = HtmlToText(document);
    if (TrimControl(text).isEmpty()) return QString();
    return CutToLength(FirstLine(text), kMaxCaptionLength);
}

QString HtmlSourceUrlField(const QStringList& lines)
{
    qsizetype lineIndex = -1;
    const qsizetype valueStart = FindHeaderField(lines, QStringLiteral("sourceurl:"), &lineIndex);
    if (valueStart < 0) return QString();
    // mid() of an empty rest is empty but not null: the field is there.
    QString value = lines.at(lineIndex).mid(valueStart);
    if (value.isNull()) value = QStringLiteral("");
    return value;
}

std::optional<int> HtmlHeaderNumber(const QStringList& lines, const QString& key)
{
    qsizetype lineIndex = -1;
    const qsizetype valueStart = FindHeaderField(lines, key, &lineIndex);
    if (valueStart < 0) return std::nullopt;
    bool ok = false;
    const int value = QStringView(lines.at(lineIndex)).mid(valueStart).trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

} // namespace keepora
