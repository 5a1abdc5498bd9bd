#pragma once

#include "repository/content_index.h"
#include "repository/item_order.h"
#include "repository/item_row.h"
#include "repository/item_table_observer.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace keepora {

// The in-memory item table: every captured item is one row. Rows are kept in
// natural order (ascending ID). A cursor walks the active view, which is the
// natural order or one of the named indexes, narrowed by an optional filter.
//
// The cursor behaves like a dataset cursor: next() on the last row sets eof()
// and stays there, so loops test eof(), not hasCurrent().
class ItemTable
{
public:
    using Filter = std::function<bool(const ItemRow&)>;

    ItemTable() = default;
    ItemTable(const ItemTable&) = delete;
    ItemTable& operator=(const ItemTable&) = delete;

    int recordCount() const { return static_cast<int>(view_.size()); }
    int totalCount() const { return static_cast<int>(slots_.size()) - deadCount_; }
    // Natural order, unfiltered.
    const std::vector<ItemRow>& rows() const;
    const ItemRow* findById(qint32 id) const;

    // Cursor over the active view.
    bool hasCurrent() const { return pos_ < view_.size(); }
    const ItemRow& current() const; // an empty row when there is none
    qint32 currentId() const { return hasCurrent() ? current().ID : 0; }
    void first();
    void next();
    bool eof() const { return eof_ || view_.empty(); }
    // Makes the row with `id` current when the active view shows it; else
    // returns false and leaves the cursor where it was.
    bool locate(qint32 id);
    // Position of the row with `id` in the active view, -1 when not shown.
    int viewPosition(qint32 id) const;

    // Order and filter. Both keep the current row when it stays visible and
    // otherwise go to the first row. An unknown index name selects the
    // natural order.
    void setIndexName(const QString& name);
    QString indexName() const;
    void setFilter(Filter filter);
    void clearFilter() { setFilter({}); }
    void setFavoriteFilter(bool on);
    bool isFiltered() const { return static_cast<bool>(filter_); }

    // Changes.
    qint32 append(ItemRow row);    // assigns the ID; the row becomes current
    void post(const ItemRow& row); // every column but ID into the current row
    void deleteCurrent();          // the next row of the view becomes current
    void clear();
    // Takes the rows as they are, IDs included; fires no save trigger.
    void replaceAll(std::vector<ItemRow> rows);

    // Save triggers; an empty function detaches.
    void setAfterPost(std::function<void()> handler) { afterPost_ = std::move(handler); }
    void setAfterDelete(std::function<void()> handler) { afterDelete_ = std::move(handler); }
    bool hasAfterDelete() const { return static_cast<bool>(afterDelete_); }

    // While updates are suspended, observers get one reset at the end instead
    // of a call per change.
    void beginUpdate();
    void endUpdate();
    bool updatesSuspended() const { return updateDepth_ > 0; }
    void addObserver(ItemTableObserver* observer);
    void removeObserver(ItemTableObserver* observer);

    // What the container writer keeps between saves. Held by the table so it
    // can never outlive it or be confused with another table's, and told of
    // every change before any observer (which might itself save). A cache:
    // setting it does not change the table, hence const.
    ItemTableObserver* saveState() const { return saveState_.get(); }
    void setSaveState(std::unique_ptr<ItemTableObserver> state) const
    {
        saveState_ = std::move(state);
    }

    // IDs of the rows whose TheContent equals `text` exactly, ascending.
    QList<qint32> idsWithContent(const QString& text) const;
    // Builds the index idsWithContent() uses, which is otherwise built at
    // its first call (after every load): for 100 000 rows tens of
    // milliseconds that the first capture after a start should not wait for.
    void prepareContentIndex() const;

private:
    using Slot = int;

    Slot slotOf(qint32 id) const;
    bool visible(Slot slot) const;
    bool viewLess(Slot a, Slot b) const;
    std::size_t viewInsertPosition(Slot slot) const;
    void rebuildView(qint32 keepId);
    void compact() const;
    void normaliseTimes(ItemRow& row) const;
    void shareStrings(ItemRow& row);
    void ensureContentIndex() const;

    template <typename Fn> void notify(Fn&& fn);
    void resetBegins();
    void resetEnds();

    // Deleted rows stay as dead slots until the next compaction, so that a
    // long walk of deletions does not move the whole table each time.
    mutable std::vector<ItemRow> slots_;
    mutable std::vector<char> dead_;
    mutable int deadCount_ = 0;
    // Slot numbers of the active view, in view order.
    mutable std::vector<Slot> view_;

    ItemOrder order_ = ItemOrder::Natural;
    Filter filter_;
    std::size_t pos_ = 0;
    bool eof_ = true;
    qint32 nextId_ = 1;

    // Short values that many captured rows repeat (source, application,
    // group) are held once and shared by every row that has them.
    QHash<QByteArray, CompactText> sharedValues_;

    mutable ContentIndex contentIndex_;
    mutable bool contentIndexBuilt_ = false;

    std::function<void()> afterPost_;
    std::function<void()> afterDelete_;
    int updateDepth_ = 0;
    bool resetPending_ = false;
    QList<ItemTableObserver*> observers_;
    mutable std::unique_ptr<ItemTableObserver> saveState_;
};

} // namespace keepora
