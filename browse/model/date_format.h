#pragma once

#include <QString>

namespace keepora {

// Turns a date or time pattern as the settings store it ("dd/mm/yyyy",
// "hh:nn", "d mmm yyyy", "h:nn am/pm") into the pattern QDateTime::toString
// understands. Letters other than the pattern letters and quoted text pass
// through as literal text.
QString QtDateTimePattern(const QString& stored);

} // namespace keepora
