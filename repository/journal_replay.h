#pragma once

#include "repository/item_row.h"
#include "repository/journal_codec.h"

#include <vector>

namespace keepora {

// Sets each row of `rows` (in ID order, as a container holds them) that the
// journal's records name to the last value they give it: a row put, changed
// or removed. The rows stay in ID order.
//
// Only the last record of each row is taken, and the texts of the rows it
// sets are carved anew out of slabs of their own (see CompactText::Batch),
// so the rows cost what they would cost read from a container: a text the
// row held before, or the row beside it holds, is shared instead. The
// records' rows are emptied; what the journal reader carved for them goes
// with them.
void ReplayJournal(std::vector<ItemRow>& rows, std::vector<JournalRecord>& records);

} // namespace keepora
