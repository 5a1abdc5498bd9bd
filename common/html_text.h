#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace keepora {

// The text an HTML snippet shows, as a browser gives it when it is copied as
// plain text: white space collapses as the page lays it out (runs of blanks,
// tabs and line ends of the markup become one space, none at the start or
// end of a line) except inside <pre> and <textarea>; block elements (p, div,
// h1-h6, li, tr, ...) and <br> end lines, a paragraph with a blank line
// around it; the cells of a table row are separated by a tab; <head>,
// <script>, <style> and comments show nothing. Character references are
// decoded in one pass; a non-breaking space becomes an ordinary space, as
// browsers copy it. Lines end with CR LF and the result is trimmed. A ">"
// before any markup means the snippet began inside a cut-off tag, so the text
// before it is dropped.
QString HtmlToText(const QString& html);

// The caption of an HTML clipboard block given as lines: the first line of the
// visible text of its document (from "<body" on when there is one), at most
// 255 characters. Empty when the document shows no text, which tells the caller
// not to keep the item.
QString HtmlCaption(const QStringList& lines);

// The value of the block's "SourceURL:" header field, or a null string when the
// header has no such field (an empty value gives an empty, non-null string).
QString HtmlSourceUrlField(const QStringList& lines);

// The number in the header field `key` (matched case-insensitively, for example
// "starthtml:" or "endhtml:"); nothing when the field is missing or its value is
// not a number. Only the header is searched, so text in the document that
// happens to contain the key is never taken for it.
std::optional<int> HtmlHeaderNumber(const QStringList& lines, const QString& key);

} // namespace keepora
