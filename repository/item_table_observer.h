#pragma once

#include <QtGlobal>

namespace keepora {

// Told about changes of the item table so an item model can follow. Indexes
// are positions in the table's natural order (rows()). The "about to" calls
// come before the table changes, the others after, matching the begin/end
// pairs of QAbstractItemModel.
class ItemTableObserver
{
public:
    virtual ~ItemTableObserver() = default;

    virtual void rowsAboutToBeReset() {}
    virtual void rowsReset() = 0;
    virtual void rowAboutToBeInserted(int /*index*/) {}
    virtual void rowInserted(int index) = 0;
    virtual void rowChanged(int index) = 0;
    virtual void rowAboutToBeRemoved(int /*index*/) {}
    virtual void rowRemoved(int index) = 0;

    // By ID, and also while updates are suspended (when the calls above are
    // folded into one reset): the row with `id` was added, changed or
    // deleted. What a change log needs to write only what changed.
    virtual void rowTouched(qint32 /*id*/) {}
    // Every row was replaced at once (cleared, loaded).
    virtual void rowsReplaced() {}
};

} // namespace keepora
