#pragma once

#include "repository/item_row.h"
#include "repository/journal_codec.h"

#include <vector>

namespace keepora {

struct MergedChanges
{
    int added = 0;
    int changed = 0;
    int removed = 0;
    int total() const { return added + changed + removed; }
};

// Brings the changes of a journal that could not be replayed in its turn (one
// that could not be read when the program started, and was kept aside while
// the program went on) into `rows`, which followed on from the container
// the journal followed, `base`, without those changes. IDs given since may
// name rows other than the journal's, so:
//
// - a row the journal added comes in under a new ID, unless a row equal to
//   it but for the ID is there already (so merging twice adds nothing);
// - a row of `base` the journal changed or removed is changed or removed
//   only where `rows` still holds it as `base` had it: a later change wins.
//
// Without `base` (the container it followed is not known), every row the
// journal put that is not in `rows` already comes in as a new row, and
// nothing is removed. `rows` and `base` are in ID order, and `rows` stays so.
MergedChanges MergeKeptJournal(std::vector<ItemRow>& rows, const std::vector<ItemRow>& base,
                               std::vector<JournalRecord>& records);

} // namespace keepora
