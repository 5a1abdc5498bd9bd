#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace keepora {

// An RTF document as HTML for the rich-text preview: fonts, bold, italic,
// underline, colours, font sizes and paragraphs, all text escaped.
QString RtfToHtml(const QByteArray& rtf);

// The formatted text of an edited rich-text item as RTF, with the
// formatting the preview shows: fonts, bold, italic, underline, colours,
// font sizes and paragraphs.
QByteArray RichTextToRtf(const QTextDocument& document);

} // namespace keepora
