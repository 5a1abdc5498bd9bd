/*
 * Presents the search filter's rows ordered by last use, leaving the filter's own order alone.
 * shown_ holds sorted entries with their key and their row in the filter; position_ is the
 * inverse, from filter row to place in shown_, with -1 for a row not placed. The filter's signals
 * drive the handlers, which change shown_, bring position_ up to date and announce the change to
 * the views. insertionPoint() relies on shown_ being sorted by `before`, and mapFromSource() on
 * position_ being rebuilt after places change.
 */
#include "browse/model/newest_first.h"

#include "browse/model/item_model.h"
#include "browse/model/item_search.h"

#include <algorithm>

namespace keepora {

namespace {
// More rows whose last use changed at once than this are sorted again as a
// whole rather than moved one by one.
constexpr int kMostMoves = 64;
} // namespace

NewestFirst::NewestFirst(ItemModel& model, ItemSearchFilter& search, QObject* parent)
    : QAbstractProxyModel(parent), model_(model), search_(search)
{
    QAbstractProxyModel::setSourceModel(&search);
    // Reads the rows already present, so the model and the filter must be ready for use by now.
    rebuild();
    connect(&search, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&search, &QAbstractItemModel::modelReset, this, [this] {
        rebuild();
        endResetModel();
    });
    // rowsAboutToBeInserted is not handled: where a row goes depends on its last use, which can be
    // read only once the row is there.
    connect(&search, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { sourceRowsInserted(first, last); });
    connect(&search, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                sourceRowsAboutToBeRemoved(first, last);
            });
    connect(&search, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { sourceRowsRemoved(first, last); });
    connect(&search, &QAbstractItemModel::dataChanged, this, &NewestFirst::sourceDataChanged);
    connect(&search, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &NewestFirst::sourceLayoutAboutToBeChanged);
    connect(&search, &QAbstractItemModel::layoutChanged, this, &NewestFirst::sourceLayoutChanged);
    connect(&search, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
}

// sourceRow counts the filter's rows, so modelRow() turns it into the model's before the item is
// read. The entry keeps the filter's number, the one mapToSource() needs.
NewestFirst::Entry NewestFirst::entryOf(int sourceRow) const
{
    const ItemRow& row = model_.rowAt(search_.modelRow(sourceRow));
    return {ItemModel::LastUsedKey(row), row.ID, sourceRow};
}

void NewestFirst::rebuild()
{
    const int count = search_.rowCount();
    shown_.clear();
    shown_.reserve(std::size_t(count));
    // Newest last in the table mostly: taken from the end, a history is in
    // order already, or nearly.
    for (int r = count - 1; r >= 0; --r)
        shown_.push_back(entryOf(r));
    // The check is a single pass, cheap beside the sort it can save.
    if (!std::is_sorted(shown_.begin(), shown_.end(), before))
        std::sort(shown_.begin(), shown_.end(), before);
    rebuildPositions();
}

void NewestFirst::rebuildPositions()
{
    // With five filter rows and shown_ holding sources 4 and 1, position_ becomes {-1, 1, -1, -1,
    // 0}.
    position_.assign(std::size_t(search_.rowCount()), -1);
    for (std::size_t p = 0; p < shown_.size(); ++p) {
        const auto source = std::size_t(shown_[p].source);
        if (source < position_.size()) position_[source] = int(p);
    }
}

int NewestFirst::insertionPoint(const Entry& entry) const
{
    return int(std::lower_bound(shown_.begin(), shown_.end(), entry, before) - shown_.begin());
}

void NewestFirst::sourceRowsInserted(int first, int last)
{
    const int count = last - first + 1;
    // Old entries first take the numbers the filter now uses; the new rows stay at -1 in position_
    // until they are placed.
    for (Entry& entry : shown_)
        if (entry.source >= first) entry.source += count;
    rebuildPositions();
    // Neighbours in the filter can land far apart here, so the rows are announced one at a time.
    // position_ is rebuilt before endInsertRows(), as listeners may map indexes on hearing of it.
    for (int r = first; r <= last; ++r) {
        const Entry entry = entryOf(r);
        const int at = insertionPoint(entry);
        beginInsertRows({}, at, at);
        shown_.insert(shown_.begin() + at, entry);
        rebuildPositions();
        endInsertRows();
    }
}

void NewestFirst::sourceRowsAboutToBeRemoved(int first, int last)
{
    // Removed here, while the search filter still has them; the rows after
    // them are renumbered once it has let them go.
    std::vector<int> gone;
    for (int r = first; r <= last; ++r) {
        const int at = r < int(position_.size()) ? position_[std::size_t(r)] : -1;
        if (at >= 0) gone.push_back(at);
    }
    std::sort(gone.begin(), gone.end());
    // Contiguous runs, from the end, so earlier positions stay as they are.
    while (!gone.empty()) {
        // With gone {3, 4, 7}, place 7 is removed first, then 3 to 4 as one range.
        const int to = gone.back();
        int from = to;
        gone.pop_back();
        while (!gone.empty() && gone.back() == from - 1) {
            from = gone.back();
            gone.pop_back();
        }
        beginRemoveRows({}, from, to);
        shown_.erase(shown_.begin() + from, shown_.begin() + to + 1);
        rebuildPositions();
        endRemoveRows();
    }
}

void NewestFirst::sourceRowsRemoved(int first, int last)
{
    const int count = last - first + 1;
    // Entries within the gap have left already, so only those above `last` are lowered: after rows
    // 2 to 3 go, source 5 becomes 3.
    for (Entry& entry : shown_)
        if (entry.source > last) entry.source -= count;
    rebuildPositions();
}

void NewestFirst::sourceDataChanged(const QModelIndex& from, const QModelIndex& to,
                                    const QList<int>& roles)
{
    if (!from.isValid() || !to.isValid()) return;
    // The rows whose place changed: their last use is not the one they are
    // sorted by.
    std::vector<int> moved;
    // Collects filter rows rather than places, since a move shifts the places of other rows;
    // position_ is asked again before each move.
    for (int r = from.row(); r <= to.row(); ++r) {
        const int at = r < int(position_.size()) ? position_[std::size_t(r)] : -1;
        if (at < 0) continue;
        if (entryOf(r).key != shown_[std::size_t(at)].key) moved.push_back(r);
    }
    if (int(moved.size()) > kMostMoves) {
        // A single move rebuilds position_ in full, so beyond the limit one layout change with one
        // rebuild() takes over. The first call saves the persistent indexes that the second one
        // restores.
        sourceLayoutAboutToBeChanged();
        sourceLayoutChanged();
    } else {
        for (const int r : moved) {
            const int at = position_[std::size_t(r)];
            const Entry entry = entryOf(r);
            // Where it goes among the others.
            const Entry old = shown_[std::size_t(at)];
            // Taken out so that insertionPoint() counts only the other rows, then put back,
            // because beginMoveRows() has to find the list as the views know it.
            shown_.erase(shown_.begin() + at);
            // Counted without the row itself, so this is its final place. From 2 to 5,
            // beginMoveRows() is told 6; from 5 to 2, it is told 2.
            const int goes = insertionPoint(entry);
            shown_.insert(shown_.begin() + at, old);
            // The row stays where it is but still needs its new key; Qt refuses a move of a row
            // onto its own place.
            if (goes == at) {
                shown_[std::size_t(at)] = entry;
                continue;
            }
            // The destination counts the rows as they are before the move.
            beginMoveRows({}, at, at, {}, goes > at ? goes + 1 : goes);
            shown_.erase(shown_.begin() + at);
            shown_.insert(shown_.begin() + goes, entry);
            rebuildPositions();
            endMoveRows();
        }
    }
    // One change for the rows' whole span here, not one per row.
    int low = -1;
    int high = -1;
    // Runs after the moves, so the places are current. Rows at 9, 2 and 5 give one change from 2
    // to 9, which also covers the unchanged rows between them.
    for (int r = from.row(); r <= to.row(); ++r) {
        const int at = r < int(position_.size()) ? position_[std::size_t(r)] : -1;
        if (at < 0) continue;
        low = low < 0 ? at : std::min(low, at);
        high = std::max(high, at);
    }
    if (low >= 0) Q_EMIT dataChanged(index(low, from.column()), index(high, to.column()), roles);
}

void NewestFirst::sourceLayoutAboutToBeChanged()
{
    // Emitted before the list is taken, so that persistent indexes made in response are included.
    Q_EMIT layoutAboutToBeChanged();
    layoutIndexes_ = persistentIndexList();
    // A place means nothing after the sort, so the indexes are remembered by their filter row.
    layoutSources_.clear();
    for (const QModelIndex& index : std::as_const(layoutIndexes_))
        layoutSources_.push_back(
            index.row() < int(shown_.size()) ? shown_[std::size_t(index.row())].source : -1);
}

void NewestFirst::sourceLayoutChanged()
{
    // In the re-sort from sourceDataChanged() the filter rows keep their numbers, so the
    // remembered ones find their new places in the rebuilt position_. `now` must match
    // layoutIndexes_ in order and length, as changePersistentIndexList() pairs the two; a row
    // without a place gives an invalid index.
    rebuild();
    QModelIndexList now;
    now.reserve(layoutIndexes_.size());
    for (qsizetype i = 0; i < layoutIndexes_.size(); ++i) {
        const int source = layoutSources_[std::size_t(i)];
        const int at =
            source >= 0 && source < int(position_.size()) ? position_[std::size_t(source)] : -1;
        now << (at >= 0 ? index(at, layoutIndexes_[i].column()) : QModelIndex());
    }
    changePersistentIndexList(layoutIndexes_, now);
    layoutIndexes_.clear();
    layoutSources_.clear();
    Q_EMIT layoutChanged();
}

QModelIndex NewestFirst::mapToSource(const QModelIndex& proxy) const
{
    // An index of another model counts rows in a different order and would lead to the wrong item.
    if (!proxy.isValid() || proxy.model() != this || proxy.row() >= int(shown_.size())) return {};
    return search_.index(shown_[std::size_t(proxy.row())].source, proxy.column());
}

QModelIndex NewestFirst::mapFromSource(const QModelIndex& source) const
{
    if (!source.isValid() || source.row() >= int(position_.size())) return {};
    // -1 occurs while inserted rows are being placed one by one.
    const int at = position_[std::size_t(source.row())];
    return at < 0 ? QModelIndex() : createIndex(at, source.column());
}

QModelIndex NewestFirst::index(int row, int column, const QModelIndex& parent) const
{
    // Bounded by shown_ rather than the filter, whose count can differ in the middle of an insert
    // or a removal.
    if (parent.isValid() || row < 0 || row >= int(shown_.size()) || column < 0 ||
        column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex NewestFirst::parent(const QModelIndex&) const
{
    return {};
}

QModelIndex NewestFirst::sibling(int row, int column, const QModelIndex&) const
{
    return index(row, column);
}

bool NewestFirst::hasChildren(const QModelIndex& parent) const
{
    // Answered from shown_ so that it agrees with rowCount() even while the filter's count is
    // ahead.
    return !parent.isValid() && !shown_.empty();
}

int NewestFirst::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(shown_.size());
}

int NewestFirst::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : search_.columnCount();
}

} // namespace keepora
