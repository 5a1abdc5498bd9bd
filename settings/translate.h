#pragma once

#include <QString>

namespace keepora {

// Returns the translation of an English program text in the active language.
// Every user-visible text set at run time passes through here.
//
// Placeholder until the translations feature arrives: it returns `english`
// unchanged, which is also the final behaviour while `Language` is "English".
// That feature replaces the body, not the signature.
QString Translate(const QString& english);

} // namespace keepora
