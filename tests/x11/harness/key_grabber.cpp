// Another program holding a global hotkey: grabs Ctrl+Alt+<key symbol given
// in hex, default v> on the root window with every lock variant, prints
// "grabbed" (or "refused"), and "pressed" for each press it receives.
#include "platform/x11/keyboard_map.h"

#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

int main(int argc, char* argv[])
{
    const uint32_t keysym =
        argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 16)) : keepora::x11::XK_v;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    keepora::x11::KeyboardMap map;
    map.load(c);
    const auto codes = map.keycodesFor(keysym);
    if (codes.empty()) return 3;
    const uint16_t mods = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    const uint16_t num = map.modifierMaskFor(keepora::x11::XK_Num_Lock);
    bool ok = true;
    for (uint16_t locks :
         {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), num, uint16_t(num | XCB_MOD_MASK_LOCK)}) {
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_grab_key_checked(c, 1, root, static_cast<uint16_t>(mods | locks), codes.front(),
                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error) {
            ok = false;
            std::free(error);
        }
    }
    std::printf(ok ? "grabbed\n" : "refused\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            std::printf("pressed\n");
            std::fflush(stdout);
        }
        std::free(event);
    }
    return 0;
}
