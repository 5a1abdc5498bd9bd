#pragma once

#include <cstdint>

#include <QByteArray>

struct xcb_connection_t;

namespace keepora::x11 {

// Reads one target of a selection over a connection of its own, with the
// incremental (INCR) protocol for large transfers. Much faster than the
// toolkit's own reader for megabytes of data. Never use it for a selection
// this process owns: the answer would have to come from the very thread
// that is waiting for it.
class SelectionReader
{
public:
    enum class Status { Ok, Refused, TimedOut, Failed };

    SelectionReader();
    ~SelectionReader();
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    bool isConnected() const { return connection_ != nullptr; }
    // `timeoutMs` bounds each wait for the owner (the first answer and every chunk).
    Status read(const char* selection, const QByteArray& target, QByteArray& data, int timeoutMs);

private:
    struct Event;
    bool waitFor(Event& event, int timeoutMs);
    uint32_t atom(const QByteArray& name);

    xcb_connection_t* connection_ = nullptr;
    uint32_t window_ = 0;
    uint32_t property_ = 0;
    uint32_t incr_ = 0;
};

} // namespace keepora::x11
