#pragma once

#include <QtGlobal>
#include <cstdint>

struct xcb_connection_t;

namespace keepora::x11 {

// The window that owns the selection named `selection` (e.g. "CLIPBOARD"), or
// 0 when nobody owns it.
uint32_t SelectionOwner(xcb_connection_t* c, const char* selection);

// The process behind the X client that created `window`, 0 when unknown.
// The server's own record (X-Resource) comes first: it is what the client's
// socket says, so it also works for windows that never set _NET_WM_PID, which
// is true of the hidden owner windows clipboard programs use. Note that it
// names the process that opened the connection; a client that forks
// afterwards is recorded under its parent's PID.
qint64 ClientProcessId(xcb_connection_t* c, uint32_t window);

} // namespace keepora::x11
