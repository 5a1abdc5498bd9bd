#include "platform/x11/clipboard_keeper/selection_copy.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

namespace keepora::keeper {

namespace {

// An owner that answers nothing for this long is taken to hang.
constexpr auto kStall = std::chrono::seconds(5);

enum class Read
{
    Ok,
    Refused,
    Stalled
};

class Reader
{
public:
    Reader(Link& link, xcb_atom_t selection, Clock::time_point deadline)
        : link_(link), selection_(selection), deadline_(deadline),
          property_(link.atom("KEEPORA_KEEPER_COPY")), incr_(link.atom("INCR"))
    {
    }

    Read read(xcb_atom_t target, Value& value)
    {
        xcb_connection_t* c = link_.c();
        xcb_delete_property(c, link_.window(), property_);
        xcb_convert_selection(c, link_.window(), selection_, target, property_, XCB_CURRENT_TIME);
        xcb_flush(c);
        std::optional<xcb_atom_t> answered;
        while (!answered) {
            Owned<xcb_generic_event_t> event = link_.nextEvent(waitUntil());
            if (!event) return Read::Stalled;
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
            if (notify->requestor == link_.window() && notify->target == target)
                answered = notify->property;
        }
        if (*answered == XCB_ATOM_NONE) return Read::Refused;
        std::string bytes;
        xcb_atom_t type = XCB_ATOM_NONE;
        uint8_t format = 8;
        if (!take(bytes, type, format)) return Read::Refused;
        if (type == incr_) {
            // The first value was only the size; the chunks follow, each
            // once we have deleted the one before, until an empty one.
            type = XCB_ATOM_NONE;
            bytes.clear();
            for (;;) {
                if (!waitForNewValue()) return Read::Stalled;
                const std::size_t before = bytes.size();
                if (!take(bytes, type, format)) return Read::Refused;
                if (bytes.size() == before) break;
            }
        }
        value.type = type;
        value.format = format;
        value.bytes = std::make_shared<const std::string>(std::move(bytes));
        return Read::Ok;
    }

private:
    Clock::time_point waitUntil() const { return std::min(deadline_, Clock::now() + kStall); }

    // Reads our property with delete (which, in an incremental transfer,
    // asks for the next chunk) and appends its bytes.
    bool take(std::string& into, xcb_atom_t& type, uint8_t& format)
    {
        xcb_connection_t* c = link_.c();
        const auto cookie = xcb_get_property(c, 1, link_.window(), property_,
                                             XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4);
        Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
        xcb_flush(c);
        if (!reply || reply->type == XCB_ATOM_NONE) return false;
        if (type == XCB_ATOM_NONE || reply->type != incr_) type = reply->type;
        format = reply->format ? reply->format : 8;
        into.append(static_cast<const char*>(xcb_get_property_value(reply.get())),
                    std::size_t(xcb_get_property_value_length(reply.get())));
        return true;
    }

    bool waitForNewValue()
    {
        while (Owned<xcb_generic_event_t> event = link_.nextEvent(waitUntil())) {
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (notify->window == link_.window() && notify->atom == property_ &&
                notify->state == XCB_PROPERTY_NEW_VALUE)
                return true;
        }
        return false;
    }

    Link& link_;
    xcb_atom_t selection_;
    Clock::time_point deadline_;
    xcb_atom_t property_;
    xcb_atom_t incr_;
};

bool IsResourceType(xcb_atom_t type)
{
    return type == XCB_ATOM_PIXMAP || type == XCB_ATOM_BITMAP || type == XCB_ATOM_DRAWABLE ||
           type == XCB_ATOM_WINDOW || type == XCB_ATOM_COLORMAP || type == XCB_ATOM_CURSOR ||
           type == XCB_ATOM_FONT;
}

} // namespace

Contents CopySelection(Link& link, xcb_atom_t selection, Clock::time_point deadline)
{
    Reader reader(link, selection, deadline);
    const xcb_atom_t targetsAtom = link.atom("TARGETS");
    Value offered;
    if (reader.read(targetsAtom, offered) != Read::Ok || offered.format != 32) return {};
    std::vector<xcb_atom_t> targets(offered.bytes->size() / 4);
    std::memcpy(targets.data(), offered.bytes->data(), targets.size() * 4);

    std::vector<xcb_atom_t> skipped = {targetsAtom, XCB_ATOM_NONE};
    for (const char* name : {"MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INCR",
                             "INSERT_SELECTION", "INSERT_PROPERTY", "CLIPBOARD_MANAGER"})
        skipped.push_back(link.atom(name));
    const xcb_atom_t png = link.atom("image/png");
    const bool offersPng = std::find(targets.cbegin(), targets.cend(), png) != targets.cend();

    Contents contents;
    for (const xcb_atom_t target : targets) {
        if (std::find(skipped.cbegin(), skipped.cend(), target) != skipped.cend() ||
            contents.count(target))
            continue;
        if (offersPng && target != png && link.atomName(target).rfind("image/", 0) == 0) continue;
        Value value;
        switch (reader.read(target, value)) {
        case Read::Ok:
            break;
        case Read::Refused:
            continue;
        case Read::Stalled:
            return {};
        }
        if (IsResourceType(value.type)) continue;
        // The names of one text mostly carry the same bytes: kept once.
        for (const auto& [other, kept] : contents) {
            if (*kept.bytes == *value.bytes) {
                value.bytes = kept.bytes;
                break;
            }
        }
        contents.emplace(target, value);
    }
    return contents;
}

} // namespace keepora::keeper
