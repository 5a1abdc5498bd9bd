// A clipboard owner that breaks the incremental (INCR) transfer protocol the
// ways real programs can, for the tests of the clipboard reader:
//
//   keepora-hostile-owner stop   TARGET CHUNKS  sends CHUNKS chunks of 64 KiB, then nothing
//   keepora-hostile-owner hint   TARGET HINT TEXT  announces HINT bytes, then sends TEXT whole
//   keepora-hostile-owner trickle TARGET MS     sends one byte every MS milliseconds, forever
//   keepora-hostile-owner mute   TARGET 0       never answers anything, not even TARGETS
//
// Answers TARGETS with TARGET. Prints "owned" once the clipboard is ours, and
// "asked" for every request that reaches it.
// Like xclip, it goes on serving a transfer it has begun after another
// program takes the clipboard, and exits once it has none left.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace {

constexpr size_t kChunk = 64 * 1024;

struct Transfer
{
    xcb_window_t requestor = 0;
    xcb_atom_t property = 0;
    long sent = 0;       // chunks (or bytes when trickling) sent so far
    bool waiting = true; // the requestor has not yet taken the last value
    bool finished = false;
    std::chrono::steady_clock::time_point nextAt;
};

xcb_atom_t Atom(xcb_connection_t* c, const std::string& name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void Notify(xcb_connection_t* c, const xcb_selection_request_event_t* request, xcb_atom_t property)
{
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = property;
    xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: keepora-hostile-owner stop|hint|trickle|mute TARGET ARGS...\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::string targetName = argv[2];
    const long number = std::strtol(argv[3], nullptr, 10);
    const std::string text = argc > 4 ? argv[4] : "";

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = Atom(c, "CLIPBOARD");
    const xcb_atom_t targets = Atom(c, "TARGETS");
    const xcb_atom_t incr = Atom(c, "INCR");
    const xcb_atom_t target = Atom(c, targetName);
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owned = owner && owner->owner == window;
    std::free(owner);
    if (!owned) return 1;
    std::puts("owned");
    std::fflush(stdout);

    const std::vector<char> chunk(kChunk, 'a');
    std::vector<Transfer> transfers;
    bool lost = false;
    const auto put = [&](Transfer& t, const char* data, size_t size) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, t.requestor, t.property, target, 8,
                            uint32_t(size), data);
        t.waiting = true;
    };
    // The next value of a transfer whose requestor took the last one.
    const auto next = [&](Transfer& t) {
        if (mode == "stop") {
            if (t.sent < number) {
                put(t, chunk.data(), chunk.size());
                ++t.sent;
            }
        } else if (mode == "hint") {
            if (t.sent == 0) {
                put(t, text.data(), text.size());
                t.sent = 1;
            } else if (!t.finished) {
                put(t, nullptr, 0);
                t.finished = true;
            }
        } else if (mode == "trickle") {
            t.nextAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(number);
        }
    };

    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_CLEAR) lost = true;
            if (type == XCB_SELECTION_REQUEST) {
                std::puts("asked");
                std::fflush(stdout);
            }
            if (type == XCB_SELECTION_REQUEST && mode != "mute") {
                const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                if (request->target == targets) {
                    const xcb_atom_t offered[] = {targets, target};
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor,
                                        request->property, XCB_ATOM_ATOM, 32, 2, offered);
                    Notify(c, request, request->property);
                } else if (request->target == target) {
                    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(c, request->requestor, XCB_CW_EVENT_MASK, &mask);
                    const uint32_t hint =
                        mode == "hint" ? uint32_t(number) : uint32_t(2 * number * kChunk + 1);
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor,
                                        request->property, incr, 32, 1, &hint);
                    Notify(c, request, request->property);
                    Transfer t;
                    t.requestor = request->requestor;
                    t.property = request->property;
                    transfers.push_back(t);
                } else {
                    Notify(c, request, XCB_ATOM_NONE);
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (notify->state == XCB_PROPERTY_DELETE) {
                    for (Transfer& t : transfers) {
                        if (t.requestor == notify->window && t.property == notify->atom &&
                            t.waiting) {
                            t.waiting = false;
                            next(t);
                        }
                    }
                }
            }
            std::free(event);
        }
        if (mode == "trickle") {
            const auto now = std::chrono::steady_clock::now();
            for (Transfer& t : transfers) {
                if (!t.waiting && t.nextAt.time_since_epoch().count() != 0 && now >= t.nextAt) {
                    put(t, "a", 1);
                    t.nextAt = {};
                }
            }
        }
        xcb_flush(c);
        if (xcb_connection_has_error(c)) return 1;
        transfers.erase(std::remove_if(transfers.begin(), transfers.end(),
                                       [](const Transfer& t) { return t.finished; }),
                        transfers.end());
        if (lost && transfers.empty()) {
            xcb_disconnect(c);
            return 0;
        }
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, 10);
    }
}
