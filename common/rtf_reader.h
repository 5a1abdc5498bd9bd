#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace keepora {

// The plain text of an RTF document: paragraphs and line breaks become "\n",
// tabs "\t", table cells are separated by "\t" and rows end with "\n". A
// list marker (\listtext, \pntext) is kept when it shows something (a
// bullet, a number), and left out when it is only white space, as word
// processors write it for headings.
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
    // An index into RtfDocument::fonts; -1: the document's default font.
    int font = -1;

    friend bool operator==(const RtfFormat&, const RtfFormat&) = default;
};

// One entry of a document's font table.
struct RtfFont
{
    QString name;
    // The family word without its backslash ("froman", "fswiss", "fmodern",
    // "fscript", "fdecor", "ftech", "fbidi"); "fnil" when unknown.
    QByteArray family = "fnil";
    int charset = 0; // \fcharsetN
    int pitch = 0;   // \fprqN: 0 default, 1 fixed, 2 variable

    friend bool operator==(const RtfFont&, const RtfFont&) = default;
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
    // The font table in the document's order; runs name their font by its
    // index here, and text in the default font (\deffN) has font -1.
    std::vector<RtfFont> fonts;
    int defaultFont = -1; // an index into `fonts`; -1: none
};
RtfDocument ReadRtf(const QByteArray& rtf);

} // namespace keepora
