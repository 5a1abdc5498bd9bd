/*
 * Copies the server's key symbol table and modifier table into flat arrays, so that later lookups
 * need no round trip. load() has to run first, and a lookup whose table did not arrive finds
 * nothing. The modifier lookup builds on the key code lookup and so depends on both tables.
 */
#include "platform/x11/keyboard_map.h"

#include "platform/x11/xcb_connection.h"

#include <algorithm>
#include <xcb/xcb.h>

namespace keepora::x11 {

void KeyboardMap::load(xcb_connection_t* c)
{
    keysyms_.clear();
    modifierKeycodes_.clear();
    // Zero widths keep the lookups off the emptied arrays if a reply fails.
    perKeycode_ = perModifier_ = 0;
    const xcb_setup_t* setup = xcb_get_setup(c);
    minKeycode_ = setup->min_keycode;
    // Both ends count: key codes 8 to 255 make 248 keys.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr));
    if (mapping) {
        perKeycode_ = mapping->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
    }
    Reply<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (modifiers) {
        perModifier_ = modifiers->keycodes_per_modifier;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
        modifierKeycodes_.assign(codes,
                                 codes + xcb_get_modifier_mapping_keycodes_length(modifiers.get()));
    }
}

std::vector<uint8_t> KeyboardMap::keycodesFor(uint32_t keysym) const
{
    std::vector<std::pair<int, uint8_t>> found; // (column, key code)
    // Symbol 0 fills unused columns, so searching for it would match unrelated keys.
    if (perKeycode_ <= 0 || keysym == 0) return {};
    const int keys = static_cast<int>(keysyms_.size()) / perKeycode_;
    for (int k = 0; k < keys; ++k) {
        for (int col = 0; col < perKeycode_; ++col) {
            if (keysyms_[static_cast<size_t>(k * perKeycode_ + col)] == keysym) {
                // With 7 columns and a lowest key code of 8, index 413 is row 59, column 0: key
                // code 67.
                found.emplace_back(col, static_cast<uint8_t>(minKeycode_ + k));
                break;
            }
        }
    }
    // Stable, so keys with equal columns stay in ascending key code order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint8_t> codes;
    for (const auto& entry : found)
        codes.push_back(entry.second);
    return codes;
}

uint16_t KeyboardMap::modifierMaskFor(uint32_t keysym) const
{
    const std::vector<uint8_t> codes = keycodesFor(keysym);
    for (int mod = 0; mod < 8 && perModifier_ > 0; ++mod) {
        for (int i = 0; i < perModifier_; ++i) {
            const uint8_t code = modifierKeycodes_[static_cast<size_t>(mod * perModifier_ + i)];
            // Code 0 marks an unused slot. Row 4 (Mod2) gives 1 << 4 = 0x10.
            if (code != 0 && std::find(codes.begin(), codes.end(), code) != codes.end())
                return static_cast<uint16_t>(1u << mod);
        }
    }
    return 0;
}

} // namespace keepora::x11
