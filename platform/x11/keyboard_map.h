#pragma once

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace keepora::x11 {

// The server's key mapping at one moment: which key codes produce a key
// symbol, and which modifier bit a key such as Num_Lock sets. Read it again
// after a MappingNotify (a layout switch changes the key codes).
class KeyboardMap
{
public:
    void load(xcb_connection_t* c);
    // Key codes whose symbols include `keysym`, those with it on the first
    // level of the first group first; empty when no key produces it.
    std::vector<uint8_t> keycodesFor(uint32_t keysym) const;
    // The modifier mask of the key producing `keysym` (e.g. Num_Lock), 0 when none.
    uint16_t modifierMaskFor(uint32_t keysym) const;

private:
    uint8_t minKeycode_ = 0;
    int perKeycode_ = 0;
    std::vector<uint32_t> keysyms_;
    int perModifier_ = 0;
    std::vector<uint8_t> modifierKeycodes_;
};

// Key symbols used here.
inline constexpr uint32_t XK_F1 = 0xFFBE;
inline constexpr uint32_t XK_Num_Lock = 0xFF7F;
inline constexpr uint32_t XK_Scroll_Lock = 0xFF14;
inline constexpr uint32_t XK_Control_L = 0xFFE3;
inline constexpr uint32_t XK_Shift_L = 0xFFE1;
inline constexpr uint32_t XK_Alt_L = 0xFFE9;
inline constexpr uint32_t XK_Insert = 0xFF63;
inline constexpr uint32_t XK_0 = 0x30;
inline constexpr uint32_t XK_a = 0x61;
inline constexpr uint32_t XK_v = 0x76;

} // namespace keepora::x11
