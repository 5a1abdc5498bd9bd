#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QRect>

struct xcb_connection_t;

namespace keepora::x11 {

// Qt's own X connection, or null when the program does not run on xcb
// (e.g. the offscreen platform): callers then fall back to doing nothing.
xcb_connection_t* QtConnection();
uint32_t RootWindow(xcb_connection_t* c);

uint32_t Atom(xcb_connection_t* c, const char* name);
// A property's 32-bit values (WINDOW, CARDINAL, ATOM lists); empty when absent.
std::vector<uint32_t> Property32(xcb_connection_t* c, uint32_t window, uint32_t property,
                                 uint32_t type);
std::optional<QByteArray> PropertyBytes(xcb_connection_t* c, uint32_t window,
                                        uint32_t property, uint32_t type);
// The window's outer rectangle in root coordinates, and whether it is viewable.
struct WindowPlace
{
    QRect rect;
    bool viewable = false;
    bool inputOnly = false;
};
std::optional<WindowPlace> PlaceOf(xcb_connection_t* c, uint32_t window);
// Root's direct children, bottom to top.
std::vector<uint32_t> StackedRootChildren(xcb_connection_t* c);
// The child of root that contains `window` (its frame under a reparenting window manager).
uint32_t TopLevelAncestor(xcb_connection_t* c, uint32_t window);

} // namespace keepora::x11
