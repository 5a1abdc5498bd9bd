#pragma once
#include <QAbstractProxyModel>
#include <vector>

namespace keepora {

class ItemModel;
class ItemSearchFilter;

// The rows of the search filter newest first: by last use, the newer ID
// first where two were last used at the same moment, so the order never
// depends on luck. Keeps the order as rows come, go and are used, moving a
// row where its last use changed. Sorting a large history is one sort of
// plain numbers, where a general sorting proxy asks the models for two
// indexes and a comparison each time.
class NewestFirst : public QAbstractProxyModel
{
    Q_OBJECT
public:
    NewestFirst(ItemModel& model, ItemSearchFilter& search, QObject* parent = nullptr);

    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;

private:
    struct Entry
    {
        qint64 key; // ItemModel::LastUsedKey
        qint32 id;
        int source; // row of the search filter
    };
    // a is shown before b.
    static bool before(const Entry& a, const Entry& b)
    {
        return a.key != b.key ? a.key > b.key : a.id > b.id;
    }
    Entry entryOf(int sourceRow) const;
    void rebuild();
    void rebuildPositions();
    // Where `entry` goes among the shown rows.
    int insertionPoint(const Entry& entry) const;
    void sourceRowsInserted(int first, int last);
    void sourceRowsAboutToBeRemoved(int first, int last);
    void sourceRowsRemoved(int first, int last);
    void sourceDataChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles);
    void sourceLayoutAboutToBeChanged();
    void sourceLayoutChanged();

    ItemModel& model_;
    ItemSearchFilter& search_;
    std::vector<Entry> shown_;  // in the order shown
    std::vector<int> position_; // by source row: its row here
    QModelIndexList layoutIndexes_;
    std::vector<int> layoutSources_;
};

} // namespace keepora
