#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace keepora {

// The plain text of an RTF document: paragraphs and line breaks become "\n",
// tabs "\t", table cells are separated by "\t" and rows end with "\n".
// Characters given as \uN or as \'hh in the document's (or the current font's)
// code page are decoded; tables, pictures, objects, headers, footers,
// document information and every ignorable destination are left out.
// Never fails: malformed or truncated input gives the text that could be read,
// in time linear in the input, and a NUL byte ends the document as it does on
// the clipboard.
QString RtfToPlainText(const QByteArray& rtf);

// The character formatting of a stretch of text.
struct RtfFormat
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // 0: the automatic colour; else 0xffRRGGBB.
    quint32 colour = 0;
    // Font size in half points; 0: the default size.
    int halfPoints = 0;

    friend bool operator==(const RtfFormat&, const RtfFormat&) = default;
};

// Text read as RtfToPlainText reads it, with where each formatting starts.
struct RtfDocument
{
    struct Run
    {
        qsizetype start = 0; // in `text`
        RtfFormat format;
    };
    QString text;
    std::vector<Run> runs; // ascending starts; the first at 0 when there is text
};
RtfDocument ReadRtf(const QByteArray& rtf);

} // namespace keepora
