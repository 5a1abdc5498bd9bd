#include "platform/x11/selection_reader.h"

#include <QElapsedTimer>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <xcb/xcb.h>

namespace keepora::x11 {

namespace {
struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Owned = std::unique_ptr<T, FreeDeleter>;

// A transfer that keeps up this rate may take longer than the read's time-out.
// A local owner streams far faster even on a busy machine; one that trickles
// or stops is cut off, and the longest a read can block is the time-out plus
// the read limit at this rate.
constexpr qint64 kFastBytesPerSecond = 4 * 1024 * 1024;
// A size hint is the owner's word; memory is set aside for no more than this.
constexpr qint64 kMaxReservation = 16 * 1024 * 1024;
} // namespace

// The event we wait for: a selection answer for our window, or a new value
// of our property during an incremental transfer.
struct SelectionReader::Event
{
    uint8_t type = 0; // XCB_SELECTION_NOTIFY or XCB_PROPERTY_NOTIFY
    uint32_t property = 0;
};

SelectionReader::SelectionReader()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return;
    }
    connection_ = c;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    createWindow();
    property_ = atom("KEEPORA_SELECTION");
    incr_ = atom("INCR");
}

void SelectionReader::createWindow()
{
    window_ = xcb_generate_id(connection_);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
}

// An owner whose transfer was given up on goes on answering into our
// property: a late answer, or the next chunk once the property is deleted.
// A fresh window keeps that out of every later read.
void SelectionReader::abandonTransfer()
{
    xcb_destroy_window(connection_, window_);
    createWindow();
    xcb_flush(connection_);
}

SelectionReader::~SelectionReader()
{
    if (connection_) {
        xcb_destroy_window(connection_, window_);
        xcb_disconnect(connection_);
    }
}

uint32_t SelectionReader::atom(const QByteArray& name)
{
    const auto cookie = xcb_intern_atom(connection_, 0, uint16_t(name.size()), name.constData());
    Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
    return reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
}

void SelectionReader::setInterruption(int wakeFd,
                                      std::function<bool(const xcb_generic_event_t*)> onEvent)
{
    wakeFd_ = wakeFd;
    onEvent_ = std::move(onEvent);
}

bool SelectionReader::waitFor(Event& wanted, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        while (Owned<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_NOTIFY && wanted.type == XCB_SELECTION_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
                if (notify->requestor == window_) {
                    wanted.property = notify->property;
                    return true;
                }
            } else if (type == XCB_PROPERTY_NOTIFY && wanted.type == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
                if (notify->window == window_ && notify->atom == property_ &&
                    notify->state == XCB_PROPERTY_NEW_VALUE)
                    return true;
            }
            if (onEvent_ && onEvent_(event.get())) {
                interrupted_ = true;
                return false;
            }
        }
        if (xcb_connection_has_error(connection_)) return false;
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0) return false;
        pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        ::poll(fds, wakeFd_ >= 0 ? 2 : 1, int(left));
        if (wakeFd_ >= 0 && (fds[1].revents & POLLIN) && onEvent_ && onEvent_(nullptr)) {
            interrupted_ = true;
            return false;
        }
    }
}

SelectionReader::Status SelectionReader::read(const char* selection, const QByteArray& target,
                                              QByteArray& data, const Limits& limits)
{
    data.clear();
    if (!connection_) return Status::Failed;
    interrupted_ = false;
    QElapsedTimer elapsed;
    elapsed.start();
    // The time left of the read's allowance with `received` bytes so far.
    const auto left = [&](qint64 received) {
        const qint64 ms =
            limits.timeoutMs + received * 1000 / kFastBytesPerSecond - elapsed.elapsed();
        return int(std::clamp<qint64>(ms, 0, INT_MAX));
    };
    const uint32_t selectionAtom = atom(QByteArray(selection));
    const uint32_t targetAtom = atom(target);
    xcb_delete_property(connection_, window_, property_);
    xcb_convert_selection(connection_, window_, selectionAtom, targetAtom, property_,
                          XCB_CURRENT_TIME);
    xcb_flush(connection_);

    Event answer{XCB_SELECTION_NOTIFY};
    if (!waitFor(answer, left(0))) {
        if (xcb_connection_has_error(connection_)) return Status::Failed;
        abandonTransfer();
        return interrupted_ ? Status::Interrupted : Status::TimedOut;
    }
    if (answer.property == XCB_ATOM_NONE) return Status::Refused;

    // Reading with delete tells an incremental owner to send the next chunk.
    // The property's length is asked first, so that a value above the cap is
    // never fetched.
    enum class Take
    {
        Ok,
        TooLarge,
        Failed
    };
    auto take = [this, &limits](QByteArray& into, uint32_t* type) {
        const auto peek =
            xcb_get_property(connection_, 0, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
        Owned<xcb_get_property_reply_t> size(xcb_get_property_reply(connection_, peek, nullptr));
        if (!size) return Take::Failed;
        if (limits.maxBytes > 0 && into.size() + qint64(size->bytes_after) > limits.maxBytes)
            return Take::TooLarge;
        const auto cookie = xcb_get_property(connection_, 1, window_, property_,
                                             XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4);
        Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, nullptr));
        if (!reply) return Take::Failed;
        *type = reply->type;
        const int length = xcb_get_property_value_length(reply.get());
        into.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        return Take::Ok;
    };
    auto fail = [this, &data](Status status) {
        abandonTransfer();
        data = QByteArray(); // gives the memory back too
        return status;
    };
    uint32_t type = 0;
    QByteArray first;
    switch (take(first, &type)) {
    case Take::Ok:
        break;
    case Take::TooLarge:
        return fail(Status::TooLarge);
    case Take::Failed:
        return fail(Status::Failed);
    }
    xcb_flush(connection_);
    if (type != incr_) {
        data = first;
        return Status::Ok;
    }
    // Incremental: the first value is only the owner's size hint, a lower
    // bound of what follows. One above the cap ends the read at once; one
    // below it is trusted only as far as a modest reservation goes.
    if (first.size() >= 4) {
        quint32 hint = 0;
        std::memcpy(&hint, first.constData(), 4);
        if (limits.maxBytes > 0 && qint64(hint) > limits.maxBytes) return fail(Status::TooLarge);
        data.reserve(qsizetype(qMin<qint64>(hint, kMaxReservation)));
    }
    for (;;) {
        Event chunk{XCB_PROPERTY_NOTIFY};
        if (!waitFor(chunk, left(data.size())))
            return fail(xcb_connection_has_error(connection_) ? Status::Failed
                        : interrupted_                        ? Status::Interrupted
                                                              : Status::Incomplete);
        const qsizetype before = data.size();
        switch (take(data, &type)) {
        case Take::Ok:
            break;
        case Take::TooLarge:
            return fail(Status::TooLarge);
        case Take::Failed:
            return fail(Status::Failed);
        }
        xcb_flush(connection_);
        if (data.size() == before) return Status::Ok; // a zero-length chunk ends the transfer
    }
}

} // namespace keepora::x11
