#pragma once

#include <QByteArray>
#include <QString>

namespace keepora {

// Items of the HTML kind keep the clipboard's HTML in the block form that
// Windows programs exchange ("HTML Format"): UTF-8 header lines "Version:0.9",
// "StartHTML:", "EndHTML:", "StartFragment:", "EndFragment:" (each a ten-digit
// byte offset into the block) and optionally "SourceURL:", then the document.
// X11 programs offer plain `text/html` instead; these two convert between them.

// Builds the block from `text/html` data as X11 programs offer it: UTF-8, or
// UTF-16 with or without a byte-order mark, possibly ended by NUL. A bare
// fragment (what browsers offer) is wrapped in
// "<html><body><!--StartFragment-->" ... "<!--EndFragment--></body></html>";
// a whole document is kept, its body content being the fragment. Line ends of
// the document are written as CR LF, which HTML treats like any other line end
// and which keeps the offsets right when the stored text is normalised to
// CR LF. The "SourceURL:" line is written only for a non-empty `sourceUrl`.
// Returns an empty array when `html` holds no text.
QByteArray BuildHtmlClipboardBlock(const QByteArray& html, const QString& sourceUrl);

// The document of a block, for offering it as `text/html` again: the bytes from
// StartHTML to EndHTML, or everything after the header when those offsets are
// missing or do not fit the block. Data without a header is returned whole.
QByteArray HtmlFromClipboardBlock(const QByteArray& block);

} // namespace keepora
