#pragma once

#include "platform/x11/clipboard_keeper/keeper_link.h"

namespace keepora::keeper {

// Reads every target the owner of `selection` offers, as a clipboard
// manager does when it takes a selection over, with the incremental (INCR)
// protocol for large values. Passed over: the protocol's own targets, values
// that name resources of the owner's connection (pixmaps, windows), which
// end with it, and, when PNG is offered, the other encodings of the same
// picture (an owner encodes each on request: all of them would take seconds
// and many times the memory). Empty when the owner offers nothing readable
// or stops answering before `deadline`.
Contents CopySelection(Link& link, xcb_atom_t selection, Clock::time_point deadline);

} // namespace keepora::keeper
