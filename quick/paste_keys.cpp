/*
 * Decides which keys paste into a window, given its class names. PasteKeysFor tries the user's
 * entries in order, then the built-in table, and last falls back to a default PasteKeys. Both
 * sources are read by PasteKeysFromText, so they share one syntax.
 */
#include "quick/paste_keys.h"

#include <array>

namespace keepora {

namespace {

struct BuiltIn
{
    const char* windowClass;
    // Must be a text PasteKeysFromText accepts: PasteKeysFor dereferences the result without
    // testing it.
    const char* keys;
};

// Terminals paste the clipboard with Ctrl+Shift+V, or (xterm and rxvt, out
// of the box) the primary selection with Shift+Insert; Ctrl+V is theirs to
// pass on to the program inside ("insert the next key literally").
constexpr std::array kBuiltIn{
    BuiltIn{"XTerm", "SHIFT+INSERT"},          BuiltIn{"UXTerm", "SHIFT+INSERT"},
    BuiltIn{"URxvt", "SHIFT+INSERT"},          BuiltIn{"Rxvt", "SHIFT+INSERT"},
    BuiltIn{"Gnome-terminal", "CTRL+SHIFT+V"}, BuiltIn{"Xfce4-terminal", "CTRL+SHIFT+V"},
    BuiltIn{"Mate-terminal", "CTRL+SHIFT+V"},  BuiltIn{"Lxterminal", "CTRL+SHIFT+V"},
    BuiltIn{"Tilix", "CTRL+SHIFT+V"},          BuiltIn{"Terminator", "CTRL+SHIFT+V"},
    BuiltIn{"Sakura", "CTRL+SHIFT+V"},         BuiltIn{"Guake", "CTRL+SHIFT+V"},
    BuiltIn{"Tilda", "CTRL+SHIFT+V"},          BuiltIn{"Roxterm", "CTRL+SHIFT+V"},
    BuiltIn{"Terminology", "CTRL+SHIFT+V"},    BuiltIn{"konsole", "CTRL+SHIFT+V"},
    BuiltIn{"QTerminal", "CTRL+SHIFT+V"},      BuiltIn{"Alacritty", "CTRL+SHIFT+V"},
    BuiltIn{"kitty", "CTRL+SHIFT+V"},          BuiltIn{"org.wezfurlong.wezterm", "CTRL+SHIFT+V"},
    BuiltIn{"st-256color", "CTRL+SHIFT+V"},    BuiltIn{"cool-retro-term", "CTRL+SHIFT+V"},
};

bool Names(const QStringList& windowClass, const QString& name)
{
    return !name.isEmpty() && windowClass.contains(name, Qt::CaseInsensitive);
}

} // namespace

std::optional<PasteKeys> PasteKeysFromText(const QString& text)
{
    // split returns at least one part even for an empty text, so parts.last() below has something
    // to return.
    const QStringList parts = text.trimmed().toUpper().split(QLatin1Char('+'));
    PasteKeys keys;
    // Clears the modifiers a default PasteKeys may carry, so that a lone "INSERT" means Insert
    // without any.
    keys.modifiers = {};
    // Covers all parts but the last, which is the key. An empty part, as in "CTRL++V", matches no
    // modifier and refuses the whole text.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString modifier = parts.at(i).trimmed();
        if (modifier == u"CTRL")
            keys.modifiers |= Qt::ControlModifier;
        else if (modifier == u"SHIFT")
            keys.modifiers |= Qt::ShiftModifier;
        else if (modifier == u"ALT")
            keys.modifiers |= Qt::AltModifier;
        else
            return std::nullopt;
    }
    const QString key = parts.last().trimmed();
    if (key == u"INSERT") {
        keys.key = Qt::Key_Insert;
    } else if (key.size() == 1 && key.at(0) >= u'A' && key.at(0) <= u'Z') {
        // Qt numbers the letter keys in sequence: "V" is 21 past "A", giving Key_A + 21, Key_V.
        keys.key = Qt::Key(Qt::Key_A + (key.at(0).unicode() - u'A'));
    } else if (key.size() == 1 && key.at(0) >= u'0' && key.at(0) <= u'9') {
        keys.key = Qt::Key(Qt::Key_0 + (key.at(0).unicode() - u'0'));
    } else {
        return std::nullopt;
    }
    return keys;
}

PasteKeys PasteKeysFor(const QStringList& windowClass, const QStringList& ownEntries)
{
    if (windowClass.isEmpty()) return {};
    for (const QString& entry : ownEntries) {
        // Split at the last "=", since the keys never contain one but a class name might:
        // "a=b=CTRL+V" names "a=b". The test below drops entries without "=" (-1) or with nothing
        // before it (0).
        const qsizetype equals = entry.lastIndexOf(QLatin1Char('='));
        if (equals <= 0 || !Names(windowClass, entry.left(equals).trimmed())) continue;
        // When the keys cannot be read the loop goes on, so a later entry or the built-in table
        // can still match.
        if (const std::optional<PasteKeys> keys = PasteKeysFromText(entry.mid(equals + 1)))
            return *keys;
    }
    for (const BuiltIn& entry : kBuiltIn) {
        if (Names(windowClass, QString::fromLatin1(entry.windowClass)))
            return *PasteKeysFromText(QString::fromLatin1(entry.keys));
    }
    return {};
}

} // namespace keepora
