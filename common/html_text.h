#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace keepora {

// The visible text of an HTML snippet, as shown in captions: line-break tags
// become CR LF, tags vanish with everything between "<" and ">", five entities
// are decoded in one pass, and the result is trimmed. A ">" outside a tag means
// the snippet began inside a cut-off tag, so the text before it is dropped.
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
