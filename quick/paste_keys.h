#pragma once

#include "platform/key_synthesizer.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace keepora {

// Keys as the settings write them: modifiers and one key joined by "+",
// e.g. "CTRL+SHIFT+V" or "SHIFT+INSERT". Modifiers are "CTRL", "SHIFT" and
// "ALT"; the key is a letter, a digit or "INSERT"; any case. nullopt for
// anything else.
std::optional<PasteKeys> PasteKeysFromText(const QString& text);

// The keys that paste into a window of `windowClass` (its instance and
// class name, matched without regard to case): the first entry of
// `ownEntries` ("Class=KEYS", the setting "PasteKeysByWindowClass") that
// names it, else the built-in table of terminals, else Ctrl+V. Entries whose
// keys cannot be read are passed over.
PasteKeys PasteKeysFor(const QStringList& windowClass, const QStringList& ownEntries);

} // namespace keepora
