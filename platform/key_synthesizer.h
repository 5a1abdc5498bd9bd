#pragma once

namespace keepora {

// Synthesised key strokes for pasting into another program.
class IKeySynthesizer
{
public:
    virtual ~IKeySynthesizer() = default;
    // Notes the window that has the keyboard focus now (the one the user
    // works in when the hotkey is pressed).
    virtual void rememberFocus() = 0;
    // Gives the focus back to the window noted last, and presses Ctrl+V into
    // it once the user has let go of every modifier key (a Ctrl+V sent while
    // Alt or Shift is still held would reach it as another combination).
    // Returns at once; the keys follow from the event loop.
    virtual void pasteIntoRememberedFocus() = 0;
};

} // namespace keepora
