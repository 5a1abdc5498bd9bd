#pragma once

#include <QByteArray>
#include <QString>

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

} // namespace keepora
