#pragma once
// The clipboard keeper's connection to the X server: one window of its own
// and a wait for the next event with a deadline.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace keepora::keeper {

using Clock = std::chrono::steady_clock;

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Owned = std::unique_ptr<T, FreeDeleter>;

// One target's value as its owner answered it: the property's type, its
// format (8, 16 or 32 bits a unit) and its bytes, shared between targets
// whose bytes are equal (the names of one text).
struct Value
{
    xcb_atom_t type = XCB_ATOM_NONE;
    uint8_t format = 8;
    std::shared_ptr<const std::string> bytes;
};
using Contents = std::map<xcb_atom_t, Value>;

class Link
{
public:
    Link();
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    bool connected() const { return c_ != nullptr; }
    bool broken() const;
    xcb_connection_t* c() const { return c_; }
    xcb_window_t window() const { return window_; }
    xcb_atom_t atom(const char* name);
    std::string atomName(xcb_atom_t atom);

    // The next event, or nullptr once `deadline` has passed or the connection
    // broke. Clock::time_point::max() waits for as long as it takes.
    Owned<xcb_generic_event_t> nextEvent(Clock::time_point deadline);
    // The server's time now (from a property change on our window).
    xcb_timestamp_t serverTime(Clock::time_point deadline);

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t timeProperty_ = 0;
};

} // namespace keepora::keeper
