#pragma once

#include <QByteArray>
#include <QString>

namespace keepora {

// An RTF document as HTML for the rich-text preview: bold, italic,
// underline, colours, font sizes and paragraphs, all text escaped.
QString RtfToHtml(const QByteArray& rtf);

} // namespace keepora
