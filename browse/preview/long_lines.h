#pragma once

#include <QByteArrayView>
#include <QString>

namespace keepora {

class CompactText;

// A text view lays out each line whole, and a line of megabytes keeps it
// busy for seconds. For a view that must stay quick whatever it shows: every
// line (ended by LF, CR or a paragraph separator) longer than `longest` is
// cut there and ends with a note of how many characters of it are not shown.
// A text without such a line comes back whole.

// `longest` counts UTF-16 code units.
QString WithLongLinesCut(const QString& text, qsizetype longest);

// The same for a stored text, read from its bytes, of which only what is
// shown is converted: `longest` counts bytes of its UTF-8.
QString WithLongLinesCut(const CompactText& text, qsizetype longest);

// The length in UTF-8 bytes of the longest line of `utf8`.
qsizetype LongestLineBytes(QByteArrayView utf8);

} // namespace keepora
