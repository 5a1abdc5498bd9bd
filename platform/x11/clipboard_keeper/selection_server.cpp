#include "platform/x11/clipboard_keeper/selection_server.h"

#include <algorithm>

namespace keepora::keeper {

namespace {
// A reader that takes no next chunk for this long has gone or hangs.
constexpr auto kStall = std::chrono::seconds(10);
constexpr std::size_t kLargestChunk = 256 * 1024;
} // namespace

SelectionServer::SelectionServer(Link& link, xcb_atom_t selection, xcb_timestamp_t ownedSince,
                                 Contents contents)
    : link_(link), selection_(selection), ownedSince_(ownedSince), contents_(std::move(contents)),
      targets_(link.atom("TARGETS")), timestamp_(link.atom("TIMESTAMP")), incr_(link.atom("INCR"))
{
    // A value that fits into one request goes at once; the request's limit
    // counts 4-byte units and includes its header.
    const std::size_t largestRequest = std::size_t(xcb_get_maximum_request_length(link_.c())) * 4;
    chunk_ = std::min(kLargestChunk, largestRequest - 1024) & ~std::size_t(3);
}

void SelectionServer::run()
{
    while (owned_ || !transfers_.empty()) {
        Clock::time_point deadline = Clock::time_point::max();
        for (const Transfer& transfer : transfers_)
            deadline = std::min(deadline, transfer.lastStep + kStall);
        Owned<xcb_generic_event_t> event = link_.nextEvent(deadline);
        if (!event) {
            if (link_.broken()) return;
            dropStalled();
            continue;
        }
        switch (event->response_type & 0x7f) {
        case 0: {
            // A requestor's window that went away meanwhile.
            const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event.get());
            if (error->error_code == XCB_WINDOW) forget(error->resource_id, false);
            break;
        }
        case XCB_SELECTION_REQUEST:
            answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event.get()));
            break;
        case XCB_SELECTION_CLEAR: {
            const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event.get());
            if (clear->selection == selection_) owned_ = false;
            break;
        }
        case XCB_PROPERTY_NOTIFY:
            nextChunk(*reinterpret_cast<const xcb_property_notify_event_t*>(event.get()));
            break;
        default:
            break;
        }
    }
}

void SelectionServer::answer(const xcb_selection_request_event_t& request)
{
    // Old clients name no property: the answer then goes under the target's name.
    const xcb_atom_t property =
        request.property != XCB_ATOM_NONE ? request.property : request.target;
    bool answered = false;
    // A request from before the keeper took the selection is for its former owner.
    const bool ours = owned_ && request.selection == selection_ &&
                      (request.time == XCB_CURRENT_TIME || request.time >= ownedSince_);
    if (ours && request.target == targets_) {
        std::vector<xcb_atom_t> list{targets_, timestamp_};
        for (const auto& [target, value] : contents_)
            list.push_back(target);
        xcb_change_property(link_.c(), XCB_PROP_MODE_REPLACE, request.requestor, property,
                            XCB_ATOM_ATOM, 32, uint32_t(list.size()), list.data());
        answered = true;
    } else if (ours && request.target == timestamp_) {
        xcb_change_property(link_.c(), XCB_PROP_MODE_REPLACE, request.requestor, property,
                            XCB_ATOM_INTEGER, 32, 1, &ownedSince_);
        answered = true;
    } else if (ours) {
        const auto found = contents_.find(request.target);
        answered = found != contents_.end() && putValue(request.requestor, property, found->second);
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = answered ? property : xcb_atom_t(XCB_ATOM_NONE);
    xcb_send_event(link_.c(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(link_.c());
}

bool SelectionServer::putValue(xcb_window_t requestor, xcb_atom_t property, const Value& value)
{
    const std::size_t unit = value.format / 8;
    if (unit == 0) return false;
    const std::string& bytes = *value.bytes;
    if (bytes.size() <= chunk_) {
        xcb_change_property(link_.c(), XCB_PROP_MODE_REPLACE, requestor, property, value.type,
                            value.format, uint32_t(bytes.size() / unit), bytes.data());
        return true;
    }
    // Incremental: the size first; each chunk once the reader has deleted
    // the one before, which it tells us through the property's change.
    transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                    [&](const Transfer& t) {
                                        return t.requestor == requestor && t.property == property;
                                    }),
                     transfers_.end());
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(link_.c(), requestor, XCB_CW_EVENT_MASK, &mask);
    const uint32_t size = uint32_t(std::min<std::size_t>(bytes.size(), UINT32_MAX));
    xcb_change_property(link_.c(), XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32, 1, &size);
    transfers_.push_back(Transfer{requestor, property, value, 0, Clock::now()});
    return true;
}

void SelectionServer::nextChunk(const xcb_property_notify_event_t& notify)
{
    if (notify.state != XCB_PROPERTY_DELETE) return;
    const auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
        return t.requestor == notify.window && t.property == notify.atom;
    });
    if (it == transfers_.end()) return;
    const std::string& bytes = *it->value.bytes;
    const std::size_t unit = it->value.format / 8;
    const std::size_t size = std::min(chunk_ - chunk_ % unit, bytes.size() - it->offset);
    xcb_change_property(link_.c(), XCB_PROP_MODE_REPLACE, it->requestor, it->property,
                        it->value.type, it->value.format, uint32_t(size / unit),
                        bytes.data() + it->offset);
    it->offset += size;
    it->lastStep = Clock::now();
    if (size == 0) {
        // The empty chunk ends the transfer.
        const xcb_window_t requestor = it->requestor;
        transfers_.erase(it);
        if (std::none_of(transfers_.cbegin(), transfers_.cend(),
                         [&](const Transfer& t) { return t.requestor == requestor; }))
            stopWatching(requestor);
    }
    xcb_flush(link_.c());
}

void SelectionServer::stopWatching(xcb_window_t requestor)
{
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(link_.c(), requestor, XCB_CW_EVENT_MASK, &none);
}

void SelectionServer::forget(xcb_window_t requestor, bool windowExists)
{
    transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                    [&](const Transfer& t) { return t.requestor == requestor; }),
                     transfers_.end());
    if (windowExists) {
        stopWatching(requestor);
        xcb_flush(link_.c());
    }
}

void SelectionServer::dropStalled()
{
    const Clock::time_point now = Clock::now();
    std::vector<xcb_window_t> stalled;
    for (const Transfer& transfer : transfers_)
        if (now - transfer.lastStep >= kStall) stalled.push_back(transfer.requestor);
    // It may be gone; an error about it then drops nothing more.
    for (const xcb_window_t requestor : stalled)
        forget(requestor, true);
}

} // namespace keepora::keeper
