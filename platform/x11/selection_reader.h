#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <xcb/xcb.h>

namespace keepora::x11 {

// Reads one target of a selection over a connection of its own, with the
// incremental (INCR) protocol for large transfers. Much faster than the
// toolkit's own reader for megabytes of data. Never use it for a selection
// this process owns: the answer would have to come from the very thread
// that is waiting for it.
class SelectionReader
{
public:
    enum class Status
    {
        Ok,
        Refused,     // the owner does not offer the target
        TimedOut,    // the owner did not answer at all
        Incomplete,  // an incremental transfer stopped before its end
        TooLarge,    // more than the byte cap (or a size hint above it)
        Failed,      // no connection to the X server
        Interrupted, // given up on at the interruption's word
    };

    // One read is bounded as a whole: `timeoutMs` for the transfer, stretched
    // only by the time the bytes received so far would take at a fast
    // rate, so a large copy that streams fast passes while an owner that
    // trickles or stops is cut off; and never more than `maxBytes`.
    struct Limits
    {
        int timeoutMs = 5000;
        qint64 maxBytes = 0;
    };

    SelectionReader();
    ~SelectionReader();
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    bool isConnected() const { return connection_ != nullptr; }
    // The reader's connection, for a caller that listens to other events on
    // it; those reach `onEvent` while a read waits (see setInterruption).
    xcb_connection_t* connection() const { return connection_; }
    // While a read waits, every event of the connection that is not its
    // answer goes to `onEvent`, and `wakeFd` (unless -1) is watched too:
    // `onEvent` gets null when it becomes readable. A true answer ends the
    // read as Interrupted.
    void setInterruption(int wakeFd, std::function<bool(const xcb_generic_event_t*)> onEvent);
    // On any status but Ok, `data` is empty: part of a copy is never taken
    // for the whole of it.
    Status read(const char* selection, const QByteArray& target, QByteArray& data,
                const Limits& limits);

private:
    struct Event;
    bool waitFor(Event& event, int timeoutMs);
    void createWindow();
    void abandonTransfer();
    uint32_t atom(const QByteArray& name);

    xcb_connection_t* connection_ = nullptr;
    int wakeFd_ = -1;
    std::function<bool(const xcb_generic_event_t*)> onEvent_;
    bool interrupted_ = false;
    uint32_t root_ = 0;
    uint32_t window_ = 0;
    uint32_t property_ = 0;
    uint32_t incr_ = 0;
};

} // namespace keepora::x11
