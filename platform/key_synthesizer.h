#pragma once

#include <QStringList>
#include <Qt>

namespace keepora {

// The keys that paste in a window: Ctrl+V in most programs; terminals take
// Ctrl+V for "insert the next key literally" and paste with other keys.
struct PasteKeys
{
    Qt::KeyboardModifiers modifiers = Qt::ControlModifier;
    Qt::Key key = Qt::Key_V;

    // Shift+Insert pastes the primary selection (the text selected last)
    // in the terminals that use it, not the clipboard.
    bool pastesPrimarySelection() const
    {
        return key == Qt::Key_Insert && modifiers == Qt::ShiftModifier;
    }
    friend bool operator==(const PasteKeys&, const PasteKeys&) = default;
};

// Synthesised key strokes for pasting into another program.
class IKeySynthesizer
{
public:
    virtual ~IKeySynthesizer() = default;
    // Notes the window that has the keyboard focus now (the one the user
    // works in when the hotkey is pressed).
    virtual void rememberFocus() = 0;
    // The window class of the window noted last, as its program names it:
    // the instance and the class name (e.g. "xterm", "XTerm"); empty when
    // it has none or none was noted.
    virtual QStringList rememberedWindowClass() const = 0;
    // Gives the focus back to the window noted last, and presses `keys` into
    // it once the user has let go of every modifier key (keys sent while Alt
    // or Shift is still held would reach it as another combination).
    // Returns at once; the keys follow from the event loop.
    virtual void pasteIntoRememberedFocus(const PasteKeys& keys) = 0;
};

} // namespace keepora
