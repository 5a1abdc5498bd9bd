#pragma once

#include "platform/global_hotkeys.h"
#include "platform/x11/keyboard_map.h"

#include <QHash>
#include <memory>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace keepora {

// Global hotkeys as passive key grabs on the root window, on a connection of
// their own so that the grabs' key presses and the server's mapping changes
// reach this class whatever Qt does with its connection. Each hotkey is
// grabbed with every combination of CapsLock, NumLock and ScrollLock, so it
// fires whatever lock is on. A keyboard mapping change (another layout)
// grabs the keys again at their new key codes.
class X11GlobalHotKeys : public IGlobalHotKeys
{
    Q_OBJECT
public:
    explicit X11GlobalHotKeys(QObject* parent = nullptr);
    ~X11GlobalHotKeys() override;

    bool registerHotKey(int id, quint32 modifiers, quint32 key) override;
    void unregisterHotKey(int id) override;
    bool isAvailable(quint32 modifiers, quint32 key) override;

    // The key symbol a key code of the settings stands for (0 for none).
    static uint32_t KeysymOf(quint32 key);

private:
    struct Grab
    {
        quint32 modifiers = 0;
        quint32 key = 0;
        uint16_t mask = 0;
        std::vector<uint8_t> keycodes; // those actually grabbed
    };
    std::vector<uint16_t> lockVariants() const;
    uint16_t maskOf(quint32 modifiers) const;
    // Grabs `keycode` with `mask` in every lock variant; all or nothing.
    bool grabAll(uint8_t keycode, uint16_t mask);
    void ungrabAll(uint8_t keycode, uint16_t mask);
    bool grab(Grab& g);
    void readEvents();
    void dispatch(void* event);

    xcb_connection_t* c_ = nullptr;
    uint32_t root_ = 0;
    x11::KeyboardMap map_;
    QHash<int, Grab> grabs_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace keepora
