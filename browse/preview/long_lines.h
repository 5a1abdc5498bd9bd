#pragma once

#include <QString>

namespace keepora {

// A text view lays out each line whole, and a line of megabytes keeps it
// busy for seconds. For a view that must stay quick whatever it shows: every
// line (ended by LF, CR or a paragraph separator) longer than `longest`
// characters is cut there and ends with a note of how many characters of it
// are not shown. A text without such a line comes back as it is.
QString WithLongLinesCut(const QString& text, qsizetype longest);

// The length of the longest line of `text`.
qsizetype LongestLine(const QString& text);

} // namespace keepora
