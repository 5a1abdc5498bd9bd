#pragma once

#include <QByteArray>
#include <QRect>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace keepora::x11 {

// xcb hands replies and errors out as malloc'ed blocks.
struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Qt's own X connection, or null when the program does not run on xcb
// (e.g. the offscreen platform): callers then fall back to doing nothing.
xcb_connection_t* QtConnection();

// A connection of its own to the display, for a part that reads its own
// events; null `c` when the display cannot be reached. The caller
// disconnects it.
struct OwnConnection
{
    xcb_connection_t* c = nullptr;
    uint32_t root = 0;
};
OwnConnection ConnectOwn();
uint32_t RootWindow(xcb_connection_t* c);

uint32_t Atom(xcb_connection_t* c, const char* name);
// A property's 32-bit values (WINDOW, CARDINAL, ATOM lists); empty when absent.
std::vector<uint32_t> Property32(xcb_connection_t* c, uint32_t window, uint32_t property,
                                 uint32_t type);
std::optional<QByteArray> PropertyBytes(xcb_connection_t* c, uint32_t window, uint32_t property,
                                        uint32_t type);
// A property of whatever type it has, for text properties whose encoding the
// type tells; nullopt when absent or when the window is gone.
struct TypedProperty
{
    uint32_t type = 0;
    QByteArray value;
};
std::optional<TypedProperty> AnyProperty(xcb_connection_t* c, uint32_t window, uint32_t property);
// The window that has the keyboard focus; 0 for none or PointerRoot.
uint32_t InputFocus(xcb_connection_t* c);
// The window's parent, 0 for the root or a window that is gone.
uint32_t ParentOf(xcb_connection_t* c, uint32_t window);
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
