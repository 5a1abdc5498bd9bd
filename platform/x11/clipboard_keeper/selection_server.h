#pragma once

#include "platform/x11/clipboard_keeper/keeper_link.h"

#include <vector>

namespace keepora::keeper {

// Answers every request for a selection the keeper owns from `contents`,
// large values with the incremental (INCR) protocol, until another program
// takes the selection; transfers under way then run to their end.
class SelectionServer
{
public:
    SelectionServer(Link& link, xcb_atom_t selection, xcb_timestamp_t ownedSince,
                    Contents contents);
    // Returns once the selection is lost and no transfer is left, or when
    // the connection to the server breaks.
    void run();

private:
    struct Transfer
    {
        xcb_window_t requestor = 0;
        xcb_atom_t property = 0;
        Value value;
        std::size_t offset = 0;
        Clock::time_point lastStep;
    };

    void answer(const xcb_selection_request_event_t& request);
    bool putValue(xcb_window_t requestor, xcb_atom_t property, const Value& value);
    void nextChunk(const xcb_property_notify_event_t& notify);
    void stopWatching(xcb_window_t requestor);
    // Ends every transfer to `requestor`.
    void forget(xcb_window_t requestor, bool windowExists);
    void dropStalled();

    Link& link_;
    xcb_atom_t selection_;
    xcb_timestamp_t ownedSince_;
    Contents contents_;
    bool owned_ = true;
    std::size_t chunk_ = 0;
    std::vector<Transfer> transfers_;
    xcb_atom_t targets_, timestamp_, incr_;
};

} // namespace keepora::keeper
