/*
 * Reads a hotkey text into modifier bits and a key code. HotKeyFromText cuts up to two modifier
 * fields off the left and hands what remains to HotKeyCode. Unknown names are not errors: a
 * modifier then adds no bit, and a key gives 0.
 */
#include "quick/hotkey_definition.h"

#include "platform/global_hotkeys.h"

namespace keepora {

namespace {

quint32 ModifierOf(const QString& field)
{
    if (field == QLatin1String("CTRL")) return hotkey::ModControl;
    if (field == QLatin1String("ALT")) return hotkey::ModAlt;
    if (field == QLatin1String("SHIFT")) return hotkey::ModShift;
    return 0;
}

// Takes the text before the first "+" off `rest` (with the "+"); without a
// "+" the field is empty and `rest` stays whole.
QString TakeField(QString& rest)
{
    const qsizetype plus = rest.indexOf(QLatin1Char('+'));
    if (plus < 0) return {};
    const QString field = rest.left(plus);
    rest.remove(0, plus + 1);
    return field;
}

} // namespace

quint32 HotKeyCode(const QString& keyField)
{
    for (quint32 n = 1; n <= 12; ++n) {
        // Tested before the single characters, or "F5" would be read as the letter F; here it
        // gives KeyF1 + 4.
        if (keyField == QStringLiteral("F%1").arg(n)) return hotkey::KeyF1 + n - 1;
    }
    const QChar first = keyField.isEmpty() ? QChar() : keyField.front();
    if ((first >= QLatin1Char('A') && first <= QLatin1Char('Z')) ||
        (first >= QLatin1Char('0') && first <= QLatin1Char('9')))
        return first.unicode();
    return 0;
}

std::optional<HotKeyDefinition> HotKeyFromText(const QString& text)
{
    if (text == QLatin1String("++")) return std::nullopt;
    QString rest = text;
    // "SHIFT++F9" yields SHIFT, then an empty field worth 0, and leaves "F9".
    const quint32 first = ModifierOf(TakeField(rest));
    const quint32 second = ModifierOf(TakeField(rest));
    if (rest.isEmpty()) return std::nullopt;
    return HotKeyDefinition{first | second, HotKeyCode(rest)};
}

} // namespace keepora
