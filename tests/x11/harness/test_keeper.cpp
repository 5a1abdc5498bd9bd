// A clipboard keeper of the freedesktop kind, as desktops run one: it holds
// the CLIPBOARD_MANAGER selection, and when a program that owns the
// clipboard exits and asks it to SAVE_TARGETS, it reads the text types of
// the clipboard, answers, and serves them itself from then on.
//
//   keepora-test-keeper
//
// Prints "keeping" once it holds CLIPBOARD_MANAGER, and "saved N" after each
// hand-over (N: the number of types kept). Runs until it is ended.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Both are set once at the start of main, and the helpers below rely on them, so none may run
// earlier.
xcb_connection_t* c = nullptr;
xcb_window_t self = 0;

// Creates the atom on the server if no program has used the name yet; yields XCB_ATOM_NONE when no
// reply comes.
xcb_atom_t Atom(const char* name)
{
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Waits for the answer to our own conversion request, handling nothing else.
bool WaitForNotify(xcb_atom_t property)
{
    // Events of other kinds that arrive meanwhile are taken off the queue and dropped, clipboard
    // requests included.
    for (;;) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_wait_for_event(c),
                                                                         &std::free);
        // A null event means the connection to the server is gone, so no answer can follow.
        if (!event) return false;
        if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
            auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
            // A refusal carries XCB_ATOM_NONE as its property, so it compares unequal and comes
            // back as false.
            return notify->property == property;
        }
    }
}

// Reads CLIPBOARD as `target` into our window's property; empty when refused.
std::pair<xcb_atom_t, std::string> Convert(xcb_atom_t clipboard, xcb_atom_t target,
                                           xcb_atom_t property, xcb_timestamp_t time)
{
    // Clears what an earlier conversion may have left, so that old bytes can't be read as the new
    // answer.
    xcb_delete_property(c, self, property);
    xcb_convert_selection(c, self, clipboard, target, property, time);
    xcb_flush(c);
    if (!WaitForNotify(property)) return {XCB_ATOM_NONE, {}};
    // The 1 deletes the property once it is read. The length is counted in 4-byte units, hence the
    // division: 64 MiB is asked for as 16777216 units.
    auto* reply = xcb_get_property_reply(
        c,
        xcb_get_property(c, 1, self, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64 * 1024 * 1024 / 4),
        nullptr);
    if (!reply) return {XCB_ATOM_NONE, {}};
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
    // Copies the bytes before the reply that holds them is freed, and keeps the type the owner
    // really used, which may differ from the one asked for.
    std::pair<xcb_atom_t, std::string> result{
        reply->type, std::string(data, data + xcb_get_property_value_length(reply))};
    std::free(reply);
    return result;
}

// Tells the requestor its conversion is done. The data must already be in the property by then;
// XCB_ATOM_NONE means refused. It flushes because the main loop goes straight back to a blocking
// wait.
void Notify(const xcb_selection_request_event_t* request, xcb_atom_t property)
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
    xcb_flush(c);
}

} // namespace

int main()
{
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    self = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, self, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t manager = Atom("CLIPBOARD_MANAGER");
    const xcb_atom_t saveTargets = Atom("SAVE_TARGETS");
    const xcb_atom_t clipboard = Atom("CLIPBOARD");
    const xcb_atom_t targets = Atom("TARGETS");
    const xcb_atom_t property = Atom("KEEPORA_TEST_KEEPER");
    const std::vector<xcb_atom_t> kept = {Atom("UTF8_STRING"), Atom("text/plain;charset=utf-8"),
                                          Atom("text/plain"), Atom("text/html")};
    xcb_set_selection_owner(c, self, manager, XCB_CURRENT_TIME);
    xcb_flush(c);
    std::printf("keeping\n");
    std::fflush(stdout);

    // Maps each requested type to the type the owner answered with and the bytes themselves.
    std::map<xcb_atom_t, std::pair<xcb_atom_t, std::string>> saved;
    for (;;) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_wait_for_event(c),
                                                                         &std::free);
        if (!event) return 0;
        // Skips the rest, such as the property changes our own conversions cause on this window.
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) continue;
        auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event.get());
        if (request->selection == manager && request->target == saveTargets) {
            // The owner is still there and waits for this answer: read it now.
            saved.clear();
            // The answer is a packed array of 32-bit atoms: 12 bytes make 3 types. If the owner
            // refuses, the string is empty, the loop below does nothing and "saved 0" is printed.
            const auto offered = Convert(clipboard, targets, property, request->time);
            const auto* atoms = reinterpret_cast<const xcb_atom_t*>(offered.second.data());
            for (std::size_t i = 0; i < offered.second.size() / sizeof(xcb_atom_t); ++i)
                for (const xcb_atom_t type : kept)
                    if (atoms[i] == type)
                        saved[type] = Convert(clipboard, type, property, request->time);
            // A SAVE_TARGETS request may name no property. Its target atom then stands in, since
            // XCB_ATOM_NONE in the answer would read as a refusal.
            Notify(request,
                   request->property == XCB_ATOM_NONE ? request->target : request->property);
            // Must come after the reads above: once this window owns the clipboard, Convert would
            // be asking itself, and WaitForNotify would drop that request and wait on.
            xcb_set_selection_owner(c, self, clipboard, XCB_CURRENT_TIME);
            xcb_flush(c);
            std::printf("saved %zu\n", saved.size());
            std::fflush(stdout);
        } else if (request->selection == clipboard && request->target == targets) {
            // TARGETS leads the list, so the answer is never empty, even when nothing was saved.
            std::vector<xcb_atom_t> list{targets};
            for (const auto& [type, value] : saved)
                list.push_back(type);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                XCB_ATOM_ATOM, 32, list.size(), list.data());
            Notify(request, request->property);
        } else if (request->selection == clipboard && saved.count(request->target)) {
            // The count() check above keeps operator[] from adding an empty entry for an unknown
            // type. The data goes out under the type the first owner gave it, not the one
            // requested.
            const auto& [type, value] = saved[request->target];
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                type, 8, value.size(), value.data());
            Notify(request, request->property);
        } else {
            // Other requests are refused outright, so the requestor needn't wait for a timeout.
            Notify(request, XCB_ATOM_NONE);
        }
    }
}
