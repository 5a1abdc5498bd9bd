#include "platform/x11/clipboard_keeper/keeper_link.h"

#include <algorithm>
#include <cstring>
#include <poll.h>

namespace keepora::keeper {

Link::Link()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return;
    }
    c_ = c;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    timeProperty_ = atom("KEEPORA_KEEPER_TIME");
}

Link::~Link()
{
    if (c_) xcb_disconnect(c_);
}

bool Link::broken() const
{
    return !c_ || xcb_connection_has_error(c_);
}

xcb_atom_t Link::atom(const char* name)
{
    const auto cookie = xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name);
    Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c_, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string Link::atomName(xcb_atom_t atom)
{
    Owned<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, atom), nullptr));
    if (!reply) return {};
    return std::string(xcb_get_atom_name_name(reply.get()),
                       xcb_get_atom_name_name_length(reply.get()));
}

Owned<xcb_generic_event_t> Link::nextEvent(Clock::time_point deadline)
{
    for (;;) {
        if (Owned<xcb_generic_event_t> event{xcb_poll_for_event(c_)}) return event;
        if (broken()) return nullptr;
        int waitMs = -1;
        if (deadline != Clock::time_point::max()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return nullptr;
            waitMs = int(std::min<long long>(left.count() + 1, 60 * 1000));
        }
        pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
        ::poll(&fd, 1, waitMs);
    }
}

xcb_timestamp_t Link::serverTime(Clock::time_point deadline)
{
    // Appending nothing changes nothing but still reports the change, with
    // the server's time.
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, timeProperty_, XCB_ATOM_STRING, 8, 0,
                        "");
    xcb_flush(c_);
    while (Owned<xcb_generic_event_t> event = nextEvent(deadline)) {
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
        if (notify->window == window_ && notify->atom == timeProperty_) return notify->time;
    }
    return XCB_CURRENT_TIME;
}

} // namespace keepora::keeper
