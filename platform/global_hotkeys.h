#pragma once

#include <QObject>

namespace keepora {

// The codes a hotkey is described with, whatever the desktop: modifier bits
// and key codes as the settings file's hotkey text maps them.
namespace hotkey {
inline constexpr quint32 ModAlt = 1;
inline constexpr quint32 ModControl = 2;
inline constexpr quint32 ModShift = 4;
// Keys: '0'..'9' (0x30..0x39), 'A'..'Z' (0x41..0x5A), F1..F12 (0x70..0x7B).
inline constexpr quint32 KeyF1 = 0x70;
inline constexpr quint32 KeyF12 = 0x7B;
} // namespace hotkey

// System-wide hotkeys: a key combination that reaches the program whichever
// window has the keyboard focus.
class IGlobalHotKeys : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Grabs the combination under `id`, replacing what `id` held before.
    // False when the desktop refused it (another program holds it, or the
    // key does not exist on the keyboard); the caller may ignore that.
    virtual bool registerHotKey(int id, quint32 modifiers, quint32 key) = 0;
    virtual void unregisterHotKey(int id) = 0;
    // True when the combination could be grabbed now (or is this program's
    // own already); nothing stays grabbed by the test.
    virtual bool isAvailable(quint32 modifiers, quint32 key) = 0;

Q_SIGNALS:
    // The combination registered under `id` was pressed.
    void activated(int id);
};

} // namespace keepora
