/*
 * Converts formatted text both ways between RTF and what Qt's rich-text classes handle. Going out,
 * ReadRtf yields plain text plus runs, each a start offset and a format, and every stretch is
 * escaped and wrapped in inline HTML. Coming back, the blocks and fragments of a QTextDocument are
 * gathered into the same text-and-runs form, which WriteRtf turns into bytes. A run stores no
 * length: it reaches to the start of the next one or to the end of the text, and both directions
 * rely on that.
 */
#include "browse/preview/rtf_html.h"

#include "common/rtf_reader.h"
#include "common/rtf_writer.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <cmath>

namespace keepora {

namespace {
QString Escaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        // Dropped because the line feed alone makes the break, so "\r\n" gives one <br>, not two.
        case '\r':
            break;
        case '\n':
            out += QStringLiteral("<br>");
            break;
        case '\t':
            out += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A font family as a CSS string inside a style attribute; characters that
// would end the string, the declaration or the attribute are left out.
QString CssFamily(QString name)
{
    name.removeIf([](QChar c) { return QStringView(u"\"'\\<>&;").contains(c); });
    return QStringLiteral("'") + name + QStringLiteral("'");
}

// Wraps one run in its tags and, if any property is set, a span. The text is escaped first;
// escaping later would turn the added tags into visible text.
QString Styled(QStringView text, const RtfFormat& format, const RtfDocument& document)
{
    QString html = Escaped(text);
    if (format.bold) html = QStringLiteral("<b>") + html + QStringLiteral("</b>");
    if (format.italic) html = QStringLiteral("<i>") + html + QStringLiteral("</i>");
    if (format.underline) html = QStringLiteral("<u>") + html + QStringLiteral("</u>");
    QString style;
    // Zero means no colour was set. The mask drops the top byte and the padding keeps six digits:
    // 0xff0000ff becomes #0000ff.
    if (format.colour != 0)
        style +=
            QStringLiteral("color:#%1;").arg(format.colour & 0xffffff, 6, 16, QLatin1Char('0'));
    // Sizes are counted in half points, so 21 gives 10.5pt.
    if (format.halfPoints > 0)
        style += QStringLiteral("font-size:%1pt;").arg(format.halfPoints / 2.0);
    // A negative index falls back to the document's default font. The result is still checked
    // against the table, and an index outside it or an empty name adds no font-family.
    const int font = format.font >= 0 ? format.font : document.defaultFont;
    if (font >= 0 && font < int(document.fonts.size()) &&
        !document.fonts[std::size_t(font)].name.isEmpty())
        style += QStringLiteral("font-family:") +
                 CssFamily(document.fonts[std::size_t(font)].name) + QStringLiteral(";");
    if (!style.isEmpty())
        html = QStringLiteral("<span style=\"") + style + QStringLiteral("\">") + html +
               QStringLiteral("</span>");
    return html;
}
} // namespace

QString RtfToHtml(const QByteArray& rtf)
{
    const RtfDocument document = ReadRtf(rtf);
    QString html = QStringLiteral("<html><body style=\"white-space:pre-wrap\">");
    const qsizetype size = document.text.size();
    if (document.runs.empty()) {
        html += Escaped(document.text);
    } else {
        // Text ahead of the first run has no format but must still appear. With "abcdef" and runs
        // at 2 and 4, "ab" is added plain here, then "cd" and "ef" are styled below.
        if (document.runs.front().start > 0)
            html += Escaped(QStringView(document.text).left(document.runs.front().start));
        for (std::size_t r = 0; r < document.runs.size(); ++r) {
            // Both ends are clamped to the text length, so a run starting past the end comes out
            // empty and is skipped.
            const qsizetype start = std::min(document.runs[r].start, size);
            const qsizetype end =
                r + 1 < document.runs.size() ? std::min(document.runs[r + 1].start, size) : size;
            if (end > start)
                html += Styled(QStringView(document.text).mid(start, end - start),
                               document.runs[r].format, document);
        }
    }
    return html + QStringLiteral("</body></html>");
}

QByteArray RichTextToRtf(const QTextDocument& document)
{
    RtfDocument out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Blocks carry no separator of their own, so one is put between them, none before the
        // first. It falls into the run still open from the previous block.
        if (block != document.begin()) out.text += QLatin1Char('\n');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat format = fragment.charFormat();
            RtfFormat f;
            f.bold = format.fontWeight() >= QFont::Bold;
            f.italic = format.fontItalic();
            f.underline = format.fontUnderline();
            // Only a colour set explicitly is taken. The 0xff top byte keeps black, 0xff000000,
            // distinct from 0, which RtfToHtml reads as no colour.
            if (format.hasProperty(QTextFormat::ForegroundBrush) &&
                format.foreground().style() != Qt::NoBrush)
                f.colour = 0xff000000u | (format.foreground().color().rgb() & 0xffffffu);
            if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
                f.halfPoints = int(std::lround(format.fontPointSize() * 2));
            const QStringList families = format.fontFamilies().toStringList();
            if (!families.isEmpty() && !families.front().isEmpty()) {
                const QString& family = families.front();
                const auto known =
                    std::find_if(out.fonts.begin(), out.fonts.end(),
                                 [&](const RtfFont& font) { return font.name == family; });
                // For an unknown family this is the table's current size, the very slot push_back
                // fills next. The index and the end test must come before push_back, which can
                // invalidate the iterator.
                f.font = int(known - out.fonts.begin());
                if (known == out.fonts.end()) out.fonts.push_back({family});
            }
            // A new run opens only when the format changes, at the offset where this fragment's
            // text is about to go, so it must be recorded before the text is appended.
            if (out.runs.empty() || !(out.runs.back().format == f))
                out.runs.push_back({out.text.size(), f});
            // Line breaks inside a paragraph come as U+2028.
            out.text += fragment.text()
                            .replace(QChar(0x2028), QLatin1Char('\n'))
                            .replace(QChar::Nbsp, QLatin1Char(' '));
        }
    }
    // The first font met is the default; every run names its own.
    if (!out.fonts.empty()) out.defaultFont = 0;
    return WriteRtf(out);
}

} // namespace keepora
