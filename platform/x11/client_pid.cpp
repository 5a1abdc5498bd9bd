#include "platform/x11/client_pid.h"

#include "platform/x11/xcb_connection.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

namespace keepora::x11 {

namespace {

// Windows 0 (None) and 1 (PointerRoot) are no real windows; a selection
// "owned" by them has no program behind it.
constexpr uint32_t kFirstRealWindow = 2;

qint64 PidFromResourceExtension(xcb_connection_t* c, uint32_t window)
{
    // Without the extension the request would only raise an error that Qt logs.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_res_id);
    if (!ext || !ext->present) return 0;
    xcb_res_client_id_spec_t clientId{};
    clientId.client = window;
    clientId.mask = XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID;
    const auto cookie = xcb_res_query_client_ids(c, 1, &clientId);
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(c, cookie, &error));
    Reply<xcb_generic_error_t> errorHolder(error);
    if (!reply) return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
         xcb_res_client_id_value_next(&it)) {
        // Remote clients (over TCP) have no local PID and answer no value.
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) == 1)
            return *xcb_res_client_id_value_value(it.data);
    }
    return 0;
}

qint64 PidFromWindowProperty(xcb_connection_t* c, uint32_t window)
{
    const uint32_t netWmPid = Atom(c, "_NET_WM_PID");
    const auto cookie = xcb_get_property(c, 0, window, netWmPid, XCB_ATOM_CARDINAL, 0, 1);
    // The owner may be gone already; take the error here rather than letting
    // it reach Qt's event queue as a warning.
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, &error));
    Reply<xcb_generic_error_t> errorHolder(error);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return 0;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

} // namespace

uint32_t SelectionOwner(xcb_connection_t* c, const char* selection)
{
    const auto cookie = xcb_get_selection_owner(c, Atom(c, selection));
    Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(c, cookie, nullptr));
    return reply ? reply->owner : uint32_t(XCB_WINDOW_NONE);
}

qint64 ClientProcessId(xcb_connection_t* c, uint32_t window)
{
    if (!c || window < kFirstRealWindow) return 0;
    if (const qint64 pid = PidFromResourceExtension(c, window)) return pid;
    return PidFromWindowProperty(c, window);
}

} // namespace keepora::x11
