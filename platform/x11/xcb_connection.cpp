/*
 * Wraps single X server requests as blocking calls that return plain values. A query sends its
 * request, waits for the reply, holds it in a Reply so that it is freed on every path, and copies
 * the result out. Failure shows as an empty vector, nullopt or 0, so callers can treat a vanished
 * window as an ordinary case. No state is kept between calls, and apart from QtConnection and
 * ConnectOwn the functions need a valid connection from the caller.
 */
#include "platform/x11/xcb_connection.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace keepora::x11 {

// The connection stays Qt's property: callers may send requests on it but must not disconnect it.
xcb_connection_t* QtConnection()
{
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

uint32_t RootWindow(xcb_connection_t* c)
{
    // Takes the first screen's root from the setup data received on connecting, so this costs no
    // round trip.
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

uint32_t Atom(xcb_connection_t* c, const char* name)
{
    // The 0 asks the server to create the atom if nobody has used the name yet, so XCB_ATOM_NONE
    // comes back only when the request fails. Each call is a round trip, as nothing is cached.
    const auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
}

std::vector<uint32_t> Property32(xcb_connection_t* c, uint32_t window, uint32_t property,
                                 uint32_t type)
{
    // The length limit counts 32-bit units: 1 << 20 allows 4 MiB, and anything beyond that is cut
    // off.
    const auto cookie = xcb_get_property(c, 0, window, property, type, 0, 1 << 20);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    // When the stored type differs from the one asked for, the server reports the real type and
    // sends no data. The format check makes sure the bytes really are 32-bit items before the
    // cast.
    if (!reply || reply->format != 32 || reply->type != type) return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, so 12 bytes make 3 values.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<uint32_t>(values, values + count);
}

std::optional<QByteArray> PropertyBytes(xcb_connection_t* c, uint32_t window, uint32_t property,
                                        uint32_t type)
{
    const auto cookie = xcb_get_property(c, 0, window, property, type, 0, 1 << 20);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    // Type None means the property does not exist. One that exists but is empty, or has another
    // type than requested, gives an empty array instead.
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

std::optional<TypedProperty> AnyProperty(xcb_connection_t* c, uint32_t window, uint32_t property)
{
    const auto cookie =
        xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20);
    // Windows come and go between asking for them and reading them: keep the
    // error here instead of in Qt's event queue, where it ends up as a warning.
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, &error));
    Reply<xcb_generic_error_t> errorHolder(error);
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    // The bytes are copied into the array, since the reply's memory is freed on return.
    return TypedProperty{reply->type,
                         QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                    xcb_get_property_value_length(reply.get()))};
}

uint32_t InputFocus(xcb_connection_t* c)
{
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // PointerRoot is a special value and not a window, so it must not reach callers that would
    // query it. A focus of None is already 0 and passes through.
    if (!reply || reply->focus == XCB_INPUT_FOCUS_POINTER_ROOT) return XCB_WINDOW_NONE;
    return reply->focus;
}

uint32_t ParentOf(xcb_connection_t* c, uint32_t window)
{
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), &error));
    Reply<xcb_generic_error_t> errorHolder(error);
    // A child of root also yields 0, so a loop climbing with this function ends at the top-level
    // window and never visits the root.
    if (!reply || reply->parent == reply->root) return XCB_WINDOW_NONE;
    return reply->parent;
}

std::optional<WindowPlace> PlaceOf(xcb_connection_t* c, uint32_t window)
{
    // Both requests go out before either reply is awaited, so they share one round trip.
    const auto attrCookie = xcb_get_window_attributes(c, window);
    const auto geoCookie = xcb_get_geometry(c, window);
    Reply<xcb_get_window_attributes_reply_t> attr(
        xcb_get_window_attributes_reply(c, attrCookie, nullptr));
    Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, geoCookie, nullptr));
    if (!attr || !geo) return std::nullopt;
    // Geometry gives a position relative to the parent, which may be a window manager's frame;
    // translating the window's own origin (0, 0) gives its place on the root.
    const auto transCookie = xcb_translate_coordinates(c, window, RootWindow(c), 0, 0);
    Reply<xcb_translate_coordinates_reply_t> trans(
        xcb_translate_coordinates_reply(c, transCookie, nullptr));
    if (!trans) return std::nullopt;
    WindowPlace place;
    // The border is outside the window's own size but covers what lies beneath.
    const int border = geo->border_width;
    // The origin lies inside the border. An origin of (102, 52) with border 2 and size 400 x 300
    // gives the rectangle at (100, 50) sized 404 x 304.
    place.rect = QRect(trans->dst_x - border, trans->dst_y - border, geo->width + 2 * border,
                       geo->height + 2 * border);
    place.viewable = attr->map_state == XCB_MAP_STATE_VIEWABLE;
    place.inputOnly = attr->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
    return place;
}

std::vector<uint32_t> StackedRootChildren(xcb_connection_t* c)
{
    // The list is a snapshot: a window in it may be gone by the time the caller asks about it.
    const auto cookie = xcb_query_tree(c, RootWindow(c));
    Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, cookie, nullptr));
    if (!reply) return {};
    const auto* children = xcb_query_tree_children(reply.get());
    return std::vector<uint32_t>(children, children + xcb_query_tree_children_length(reply.get()));
}

// Climbs one parent per round trip. A direct child of root is returned as it is, and so is the
// root, whose parent is None. A window that disappears on the way gives XCB_WINDOW_NONE.
uint32_t TopLevelAncestor(xcb_connection_t* c, uint32_t window)
{
    const uint32_t root = RootWindow(c);
    uint32_t current = window;
    // The tree can change between queries, so the climb is bounded instead of trusting it to reach
    // the root.
    for (int depth = 0; depth < 64; ++depth) {
        const auto cookie = xcb_query_tree(c, current);
        Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, cookie, nullptr));
        if (!reply) return XCB_WINDOW_NONE;
        if (reply->parent == root || reply->parent == XCB_WINDOW_NONE) return current;
        current = reply->parent;
    }
    return XCB_WINDOW_NONE;
}

OwnConnection ConnectOwn()
{
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    // xcb_connect reports failure through an error state on a non-null object, and that object
    // still has to be released with xcb_disconnect.
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return {};
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The iterator starts at screen 0 and is stepped to the one the display name selects: ":0.1"
    // sets screen to 1, which takes one step.
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    return {c, it.data->root};
}

} // namespace keepora::x11
