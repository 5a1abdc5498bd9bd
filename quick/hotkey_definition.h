#pragma once

#include <QString>
#include <optional>

namespace keepora {

// A hotkey as the settings file keeps it: "first modifier+second modifier+key",
// e.g. "CTRL+ALT+V" or "SHIFT++F9". Modifiers are "CTRL", "ALT", "SHIFT" or
// empty; the key "A".."Z", "0".."9" or "F1".."F12".
struct HotKeyDefinition
{
    quint32 modifiers = 0; // hotkey::ModAlt | ModControl | ModShift
    quint32 key = 0;       // hotkey key code; 0 when the key field names no key
    bool operator==(const HotKeyDefinition&) const = default;
};

// The hotkey a "HotKey" value describes, read as registering it reads it
// (not the settings dialog's strict form: no upper-casing, "F5" alone is
// the key F5 without modifiers); nullopt when it describes none ("++",
// or no key field). A key field that is neither F1..F12 nor starts with a
// capital letter or digit gives key 0.
std::optional<HotKeyDefinition> HotKeyFromText(const QString& text);

// The key code of a key field (0 for none of the known keys).
quint32 HotKeyCode(const QString& keyField);

} // namespace keepora
