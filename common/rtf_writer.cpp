/*
 * Turns a formatted text into RTF by appending to one byte array: header, font table, colour
 * table, then the body. The tables come first because runs refer to their entries by number. The
 * body is cut at the run starts, and each non-empty stretch goes through the same escaping routine
 * as the font names.
 */
#include "common/rtf_writer.h"

#include <algorithm>
#include <vector>

namespace keepora {

namespace {
void AppendText(QByteArray& out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '{':
            out += "\\{";
            break;
        case '}':
            out += "\\}";
            break;
        // Dropped, so that "\r\n" gives one \par and not two.
        case '\r':
            break;
        case '\n':
            out += "\\par\n";
            break;
        case '\t':
            out += "\\tab ";
            break;
        default:
            if (c >= 0x20 && c < 0x80) {
                out += char(c);
            } else if (c < 0x20) {
                // Other control characters have no place in running text.
            } else {
                // RTF numbers are signed 16-bit; a surrogate pair is written
                // as its two halves, which is how readers expect it.
                out += "\\u" + QByteArray::number(qint16(c)) + '?';
            }
        }
    }
}

// A font's name as the font table takes it: no ";" (which ends the entry)
// and no control characters.
QString FontName(const QString& name)
{
    QString cleaned;
    for (const QChar c : name)
        if (c != u';' && c.unicode() >= 0x20) cleaned += c;
    return cleaned;
}

// The family is written as a bare control word without escaping, so only words from this fixed
// list may reach the output.
bool IsKnownFamily(const QByteArray& family)
{
    static const QByteArray known[] = {"fnil",    "froman", "fswiss", "fmodern",
                                       "fscript", "fdecor", "ftech",  "fbidi"};
    return std::find(std::begin(known), std::end(known), family) != std::end(known);
}
} // namespace

QByteArray WriteRtf(const RtfDocument& document)
{
    // The distinct colours in order of first use; a colour's place here decides its \cf number
    // below.
    std::vector<quint32> colours;
    for (const RtfDocument::Run& run : document.runs)
        if (run.format.colour != 0 &&
            std::find(colours.begin(), colours.end(), run.format.colour) == colours.end())
            colours.push_back(run.format.colour);

    const int fontCount = int(document.fonts.size());
    // An index outside the table, -1 included, is written as \deff0.
    const bool hasDefault = document.defaultFont >= 0 && document.defaultFont < fontCount;
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252";
    if (fontCount > 0) out += "\\deff" + QByteArray::number(hasDefault ? document.defaultFont : 0);
    out += "\\uc1";
    if (fontCount > 0) {
        // The document's own fonts, numbered by their place in its table.
        out += "{\\fonttbl";
        for (int i = 0; i < fontCount; ++i) {
            const RtfFont& font = document.fonts[std::size_t(i)];
            out += "{\\f" + QByteArray::number(i) + '\\' +
                   (IsKnownFamily(font.family) ? font.family : QByteArray("fnil"));
            if (font.pitch > 0) out += "\\fprq" + QByteArray::number(font.pitch);
            // The space ends the number; without it a name starting with a digit would be read as
            // part of the charset.
            out += "\\fcharset" + QByteArray::number(font.charset) + ' ';
            AppendText(out, FontName(font.name));
            out += ";}";
        }
        out += '}';
    }
    if (!colours.empty()) {
        // The empty first entry is number 0, the automatic colour, so colours[0] becomes \cf1.
        out += "{\\colortbl ;";
        for (const quint32 colour : colours)
            out += "\\red" + QByteArray::number((colour >> 16) & 0xff) + "\\green" +
                   QByteArray::number((colour >> 8) & 0xff) + "\\blue" +
                   QByteArray::number(colour & 0xff) + ';';
        out += '}';
    }
    out += '\n';
    out += "\\pard ";

    const QString& text = document.text;
    const qsizetype size = text.size();
    qsizetype written = 0;
    // Text before the first run belongs to no run and is written without formatting.
    if (!document.runs.empty() && document.runs.front().start > 0) {
        written = std::min(document.runs.front().start, size);
        AppendText(out, QStringView(text).left(written));
    }
    for (std::size_t r = 0; r < document.runs.size(); ++r) {
        const RtfFormat& f = document.runs[r].format;
        // Clamping keeps the stretches in order and inside the text, so nothing is written twice.
        // With size 10 and starts 5 and 3, the first run becomes empty and the second covers 5 to
        // 10.
        const qsizetype start = std::clamp(document.runs[r].start, written, size);
        const qsizetype end = r + 1 < document.runs.size()
                                  ? std::clamp(document.runs[r + 1].start, start, size)
                                  : size;
        if (end <= start) continue;
        // Each run is a group of its own, so its formatting ends with it.
        QByteArray words;
        if (f.bold) words += "\\b";
        if (f.italic) words += "\\i";
        if (f.underline) words += "\\ul";
        if (f.colour != 0)
            words +=
                "\\cf" +
                QByteArray::number(
                    int(std::find(colours.begin(), colours.end(), f.colour) - colours.begin()) + 1);
        if (f.halfPoints > 0) words += "\\fs" + QByteArray::number(f.halfPoints);
        if (f.font >= 0 && f.font < fontCount) words += "\\f" + QByteArray::number(f.font);
        if (words.isEmpty()) {
            AppendText(out, QStringView(text).mid(start, end - start));
        } else {
            // The space ends the last control word: \fs24 followed directly by the text "7" would
            // read as \fs247.
            out += '{' + words + ' ';
            AppendText(out, QStringView(text).mid(start, end - start));
            out += '}';
        }
        written = end;
    }
    // Reached with text left only when there are no runs, as the last run extends to the end.
    if (written < size) AppendText(out, QStringView(text).mid(written));
    out += '}';
    return out;
}

} // namespace keepora
