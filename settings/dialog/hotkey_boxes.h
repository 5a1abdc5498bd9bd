#pragma once

#include <QString>

class QComboBox;

namespace keepora {

// The three boxes that define the global hotkey: two modifiers ("", "CTRL",
// "ALT", "SHIFT") and the key ("", "A".."Z", "0".."9", "F1".."F12").
struct HotKeyBoxes
{
    QComboBox* cbHK1 = nullptr;
    QComboBox* cbHK2 = nullptr;
    QComboBox* cbHK3 = nullptr;

    // Fills the boxes with their entries.
    void fill() const;
    // Selects the entries a stored value names: the text before the first
    // "+", the text up to the next "+", the rest; a part that matches no
    // entry leaves its box empty.
    void load(const QString& hotKey) const;
    // modifier1 "+" modifier2 "+" key; three empty boxes give "++".
    QString text() const;

    // The rules after a user changed one box (0, 1, 2): both modifiers empty
    // empties the key; a change of a modifier that makes both the same
    // non-empty text empties the second.
    void applyRules(int changedBox) const;
};

} // namespace keepora
