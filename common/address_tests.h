#pragma once

#include <QString>
#include <QStringView>

namespace keepora {

// Both take text that has already been trimmed (TrimControl).

// A web address is recognised by its start alone, in exactly this letter case:
// "ftp://", "https://", "http://" or "www.".
bool IsUrl(QStringView trimmedText);

// A bare address ("name@example.org"), also inside angle brackets and after a
// display name ("Name <name@example.org>"). Deliberately strict: only letters,
// digits, "-", "." and "_" on either side of the "@", and a domain with a dot
// that leaves at least two characters after it.
bool IsEmailAddress(QStringView trimmedText);

} // namespace keepora
