// A frantic clipboard owner: it takes the clipboard RATE times a second,
// from two windows by turns, each time with a new text, for STORM_MS; then
// it keeps one text for HOLD_MS, as an ordinary copy would stay; ROUNDS times.
//
//   keepora-owner-storm RATE STORM_MS HOLD_MS ROUNDS
//
// The storm texts are "storm R.N" (round R, change N of the round), the held
// ones "held R". Prints "holding R" when a hold begins and, at the end,
// "changes N" with the number of owner changes made; then it lets go of the
// clipboard and exits. Every request is answered with the text of the
// window it was made to (UTF8_STRING, or TARGETS).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

struct Owner
{
    xcb_window_t window = 0;
    std::string text;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: keepora-owner-storm RATE STORM_MS HOLD_MS ROUNDS\n");
        return 2;
    }
    const long rate = std::strtol(argv[1], nullptr, 10);
    const long stormMs = std::strtol(argv[2], nullptr, 10);
    const long holdMs = std::strtol(argv[3], nullptr, 10);
    const long rounds = std::strtol(argv[4], nullptr, 10);
    if (rate <= 0) return 2;

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    Owner owners[2];
    for (Owner& owner : owners) {
        owner.window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, owner.window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    const xcb_atom_t clipboard = Atom(c, "CLIPBOARD");
    const xcb_atom_t targets = Atom(c, "TARGETS");
    const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");

    const auto answer = [&](const xcb_selection_request_event_t* request) {
        const Owner* owner = nullptr;
        for (const Owner& o : owners)
            if (o.window == request->owner) owner = &o;
        xcb_atom_t property = request->property;
        if (owner && request->target == targets) {
            const xcb_atom_t offered[] = {targets, utf8};
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                XCB_ATOM_ATOM, 32, 2, offered);
        } else if (owner && request->target == utf8) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, utf8, 8,
                                uint32_t(owner->text.size()), owner->text.data());
        } else {
            property = XCB_ATOM_NONE;
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request->time;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = property;
        xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
    };
    // Answers what comes until `until`.
    const auto serve = [&](Clock::time_point until) {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST)
                    answer(reinterpret_cast<xcb_selection_request_event_t*>(event));
                std::free(event);
            }
            xcb_flush(c);
            if (xcb_connection_has_error(c)) std::exit(1);
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return;
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&fd, 1, int(left));
        }
    };
    long changes = 0;
    int turn = 0;
    const auto take = [&](const std::string& text) {
        Owner& owner = owners[turn];
        turn = 1 - turn;
        owner.text = text;
        xcb_set_selection_owner(c, owner.window, clipboard, XCB_CURRENT_TIME);
        xcb_flush(c);
        ++changes;
    };

    const auto period = std::chrono::microseconds(1000000 / rate);
    for (long round = 1; round <= rounds; ++round) {
        const auto stormEnd = Clock::now() + std::chrono::milliseconds(stormMs);
        auto next = Clock::now();
        for (long n = 1; Clock::now() < stormEnd; ++n) {
            take("storm " + std::to_string(round) + "." + std::to_string(n));
            next += period;
            serve(next);
        }
        take("held " + std::to_string(round));
        std::printf("holding %ld\n", round);
        std::fflush(stdout);
        serve(Clock::now() + std::chrono::milliseconds(holdMs));
    }
    std::printf("changes %ld\n", changes);
    std::fflush(stdout);
    xcb_set_selection_owner(c, XCB_WINDOW_NONE, clipboard, XCB_CURRENT_TIME);
    xcb_flush(c);
    xcb_disconnect(c);
    return 0;
}
