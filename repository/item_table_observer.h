#pragma once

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
};

} // namespace keepora
