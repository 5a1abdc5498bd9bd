/*
 * Keeps the rows in a vector sorted by ID and a second vector, the view, holding the slot numbers
 * of the visible rows in the chosen order. The cursor is a position in the view, not a slot. A
 * change updates the rows, the content index if it is built, and the view, and tells the save
 * state before the observers. Deletion marks a slot dead and compact() later closes the gaps,
 * renumbering the view. Between beginUpdate() and the matching endUpdate(), the positional notices
 * are replaced by a single pair of reset calls.
 */
#include "repository/item_table.h"

#include <QtDebug>
#include <algorithm>

namespace keepora {

namespace {

const ItemRow& EmptyRow()
{
    static const ItemRow row;
    return row;
}

// An invalid time becomes the null "none" value; 14:00 at UTC+2 becomes 12:00 UTC.
QDateTime InUtc(const QDateTime& time)
{
    if (!time.isValid()) return {};
    return time.timeSpec() == Qt::UTC ? time : time.toUTC();
}

} // namespace

template <typename Fn> void ItemTable::notify(Fn&& fn)
{
    if (saveState_) fn(saveState_.get());
    // An observer may detach itself while being told.
    const QList<ItemTableObserver*> observers = observers_;
    for (ItemTableObserver* observer : observers)
        fn(observer);
}

const std::vector<ItemRow>& ItemTable::rows() const
{
    // Callers index the result by natural position, so dead slots must be gone first.
    compact();
    return slots_;
}

ItemTable::Slot ItemTable::slotOf(qint32 id) const
{
    // Dead slots take part in the search, which is why they keep their IDs; a hit on one counts as
    // not found.
    const auto it = std::lower_bound(slots_.begin(), slots_.end(), id,
                                     [](const ItemRow& row, qint32 key) { return row.ID < key; });
    if (it == slots_.end() || it->ID != id) return -1;
    const Slot slot = static_cast<Slot>(it - slots_.begin());
    return dead_[slot] ? -1 : slot;
}

// The pointer is good only until the table next changes or compacts, as both can move rows.
const ItemRow* ItemTable::findById(qint32 id) const
{
    const Slot slot = slotOf(id);
    return slot < 0 ? nullptr : &slots_[slot];
}

bool ItemTable::visible(Slot slot) const
{
    return !dead_[slot] && (!filter_ || filter_(slots_[slot]));
}

// Equal keys fall back to the slot number, which follows the ID. No two slots compare equal, so
// each row has exactly one place in the view.
bool ItemTable::viewLess(Slot a, Slot b) const
{
    if (order_ != ItemOrder::Natural) {
        const qint64 ka = OrderKey(order_, slots_[a]);
        const qint64 kb = OrderKey(order_, slots_[b]);
        if (ka != kb) return ka < kb;
    }
    return a < b;
}

// The binary search needs every row already in the view to stand where its present key puts it.
// post() therefore takes a changed row out before asking.
std::size_t ItemTable::viewInsertPosition(Slot slot) const
{
    const auto it = std::lower_bound(view_.begin(), view_.end(), slot,
                                     [this](Slot a, Slot b) { return viewLess(a, b); });
    return static_cast<std::size_t>(it - view_.begin());
}

// Fills the view afresh and puts the cursor on the row with keepId, or on the first row if that is
// hidden or gone. IDs are positive, so 0 means there is no row to keep.
void ItemTable::rebuildView(qint32 keepId)
{
    view_.clear();
    const Slot count = static_cast<Slot>(slots_.size());
    if (order_ == ItemOrder::Natural) {
        view_.reserve(slots_.size());
        for (Slot s = 0; s < count; ++s) {
            if (visible(s)) view_.push_back(s);
        }
    } else {
        // Keys are computed once per row, not once per comparison.
        std::vector<std::pair<qint64, Slot>> keyed;
        keyed.reserve(slots_.size());
        for (Slot s = 0; s < count; ++s) {
            if (visible(s)) keyed.emplace_back(OrderKey(order_, slots_[s]), s);
        }
        // Pairs compare by key, then slot, the same order as viewLess(); later binary searches
        // depend on the two agreeing.
        std::sort(keyed.begin(), keyed.end());
        view_.reserve(keyed.size());
        for (const auto& entry : keyed)
            view_.push_back(entry.second);
    }

    const Slot keep = keepId ? slotOf(keepId) : -1;
    const auto it = keep < 0 ? view_.end() : std::find(view_.begin(), view_.end(), keep);
    if (it != view_.end()) {
        pos_ = static_cast<std::size_t>(it - view_.begin());
        eof_ = false;
    } else {
        first();
    }
}

const ItemRow& ItemTable::current() const
{
    return hasCurrent() ? slots_[view_[pos_]] : EmptyRow();
}

void ItemTable::first()
{
    pos_ = 0;
    eof_ = view_.empty();
}

void ItemTable::next()
{
    // Adding to pos_ rather than subtracting from the size keeps an empty view from wrapping below
    // zero.
    if (pos_ + 1 < view_.size()) {
        ++pos_;
        eof_ = false;
    } else {
        eof_ = true;
    }
}

int ItemTable::viewPosition(qint32 id) const
{
    const Slot slot = slotOf(id);
    if (slot < 0 || !visible(slot)) return -1;
    const std::size_t position = viewInsertPosition(slot);
    // The search gives a place even for a slot the view lacks, so the entry found there is
    // checked.
    return position < view_.size() && view_[position] == slot ? static_cast<int>(position) : -1;
}

bool ItemTable::locate(qint32 id)
{
    const int position = viewPosition(id);
    if (position < 0) return false;
    pos_ = static_cast<std::size_t>(position);
    eof_ = false;
    return true;
}

void ItemTable::setIndexName(const QString& name)
{
    const auto order = ItemOrderFromName(name);
    if (!order)
        qWarning("Item table: unknown index \"%s\", using the natural order", qPrintable(name));
    const ItemOrder wanted = order.value_or(ItemOrder::Natural);
    // Selecting the order already in use costs no rebuild and leaves the cursor and eof()
    // untouched.
    if (wanted == order_) return;
    order_ = wanted;
    rebuildView(currentId());
}

QString ItemTable::indexName() const
{
    switch (order_) {
    case ItemOrder::Natural:
        return {};
    case ItemOrder::CheckLimits:
        return QStringLiteral("checklimits");
    case ItemOrder::LastUsed:
        return QStringLiteral("lastused");
    case ItemOrder::MostUsed:
        return QStringLiteral("mostused");
    }
    return {};
}

void ItemTable::setFilter(Filter filter)
{
    const qint32 keep = currentId();
    filter_ = std::move(filter);
    rebuildView(keep);
}

void ItemTable::setFavoriteFilter(bool on)
{
    if (on)
        setFilter([](const ItemRow& row) { return row.Favorite; });
    else
        clearFilter();
}

void ItemTable::normaliseTimes(ItemRow& row) const
{
    // Loaded times are UTC already: only the others are assigned.
    for (QDateTime* time : {&row.LastUsed, &row.ReminderDate})
        if (time->timeSpec() != Qt::UTC || !time->isValid()) *time = InUtc(*time);
}

qint32 ItemTable::append(ItemRow row)
{
    // The new ID is above all present ones, so adding at the end keeps the slots sorted. Any ID
    // the caller set is overwritten.
    row.ID = nextId_++;
    normaliseTimes(row);
    shareStrings(row);
    const Slot slot = static_cast<Slot>(slots_.size());
    // Without suspended updates there are no dead slots, so a slot number is
    // also the row's natural index.
    if (updatesSuspended())
        resetBegins();
    else
        notify([slot](ItemTableObserver* o) { o->rowAboutToBeInserted(slot); });

    slots_.push_back(std::move(row));
    dead_.push_back(0);
    const ItemRow& added = slots_.back();
    // An index not yet built needs no upkeep, since building it reads all live rows.
    if (contentIndexBuilt_) contentIndex_.add(added.TheContent.view(), added.ID);
    // A row the filter hides is stored all the same, but the cursor stays where it was.
    if (visible(slot)) {
        pos_ = viewInsertPosition(slot);
        view_.insert(view_.begin() + static_cast<std::ptrdiff_t>(pos_), slot);
        eof_ = false;
    }
    const qint32 id = added.ID;
    notify([id](ItemTableObserver* o) { o->rowTouched(id); });

    if (!updatesSuspended()) notify([slot](ItemTableObserver* o) { o->rowInserted(slot); });
    if (afterPost_) afterPost_();
    return id;
}

void ItemTable::post(const ItemRow& values)
{
    if (!hasCurrent()) return;
    const Slot slot = view_[pos_];
    ItemRow& row = slots_[slot];
    if (updatesSuspended()) resetBegins();

    // Copied before anything is overwritten, as values may refer to the current row itself.
    ItemRow updated = values;
    updated.ID = row.ID;
    normaliseTimes(updated);
    if (contentIndexBuilt_ && updated.TheContent != row.TheContent) {
        // Must run while the row still holds its old text, under which the index knows it.
        contentIndex_.remove(row.TheContent.view(), row.ID);
        contentIndex_.add(updated.TheContent.view(), row.ID);
    }
    row = std::move(updated);
    notify([id = row.ID](ItemTableObserver* o) { o->rowTouched(id); });

    // A changed key or filter value may move the row within the view.
    if (order_ != ItemOrder::Natural || filter_) {
        view_.erase(view_.begin() + static_cast<std::ptrdiff_t>(pos_));
        if (visible(slot)) {
            pos_ = viewInsertPosition(slot);
            view_.insert(view_.begin() + static_cast<std::ptrdiff_t>(pos_), slot);
            eof_ = false;
        } else if (pos_ >= view_.size()) {
            // The hidden row was last in the view: the one before it becomes current, at the end.
            // Otherwise the following row has slid into pos_.
            pos_ = view_.empty() ? 0 : view_.size() - 1;
            eof_ = true;
        }
    }

    if (!updatesSuspended()) notify([slot](ItemTableObserver* o) { o->rowChanged(slot); });
    if (afterPost_) afterPost_();
}

void ItemTable::deleteCurrent()
{
    if (!hasCurrent()) return;
    const Slot slot = view_[pos_];
    if (updatesSuspended())
        resetBegins();
    else
        notify([slot](ItemTableObserver* o) { o->rowAboutToBeRemoved(slot); });

    ItemRow& row = slots_[slot];
    if (contentIndexBuilt_) contentIndex_.remove(row.TheContent.view(), row.ID);
    // The ID stays so that the slots remain ordered for look-ups by ID.
    const qint32 id = row.ID;
    // Frees the texts at once, though the slot itself lasts until compaction.
    row = ItemRow();
    row.ID = id;
    dead_[slot] = 1;
    ++deadCount_;
    notify([id](ItemTableObserver* o) { o->rowTouched(id); });

    // With A, B, C and the cursor on B, C slides into position 1 and becomes current. Deleting C
    // next leaves A current with eof() set, so a loop of deletions ends.
    view_.erase(view_.begin() + static_cast<std::ptrdiff_t>(pos_));
    if (pos_ < view_.size()) {
        eof_ = false;
    } else {
        // Past the last row: the row before it is current, at the end.
        pos_ = view_.empty() ? 0 : view_.size() - 1;
        eof_ = true;
    }

    if (!updatesSuspended()) {
        // Restores the rule that slot numbers equal natural indexes outside suspended updates,
        // before observers hear of the removal.
        compact();
        notify([slot](ItemTableObserver* o) { o->rowRemoved(slot); });
    }
    if (afterDelete_) afterDelete_();
}

// Moves live rows down over the dead ones, keeping their order. With slot 1 of four dead, moved is
// 0, -1, 1, 2 and a view of 3, 0 becomes 2, 0. The cursor needs no change because positions in the
// view stay the same.
void ItemTable::compact() const
{
    if (deadCount_ == 0) return;
    std::vector<Slot> moved(slots_.size(), -1);
    Slot kept = 0;
    for (Slot s = 0; s < static_cast<Slot>(slots_.size()); ++s) {
        if (dead_[s]) continue;
        // Skips rows before the first gap, which would otherwise be moved onto themselves.
        if (kept != s) slots_[kept] = std::move(slots_[s]);
        moved[s] = kept++;
    }
    slots_.resize(kept);
    dead_.assign(kept, 0);
    deadCount_ = 0;
    for (Slot& s : view_)
        s = moved[s];
}

void ItemTable::clear()
{
    if (updatesSuspended())
        resetBegins();
    else
        notify([](ItemTableObserver* o) { o->rowsAboutToBeReset(); });

    slots_.clear();
    dead_.clear();
    deadCount_ = 0;
    view_.clear();
    first();
    contentIndex_.clear();
    // An empty index is already right for an empty table. nextId_ is left alone, so IDs of cleared
    // rows are not handed out again.
    contentIndexBuilt_ = true;
    notify([](ItemTableObserver* o) { o->rowsReplaced(); });

    if (!updatesSuspended()) notify([](ItemTableObserver* o) { o->rowsReset(); });
}

void ItemTable::shareStrings(ItemRow& row)
{
    constexpr qsizetype kLongestShared = 64;
    constexpr qsizetype kMostShared = 4096;
    // A text's caption is mostly its beginning, for a short text the whole.
    if (!row.Caption.isEmpty() && !row.Caption.sharesBlockWith(row.TheContent) &&
        row.Caption.isPrefixOf(row.TheContent))
        row.Caption = row.TheContent.prefix(row.Caption.byteCount());
    for (CompactText* value : {&row.CopiedFrom, &row.ApplicationName, &row.Group}) {
        // The limit counts UTF-8 bytes, not characters. Once 4096 values are held, new ones are no
        // longer added but known ones are still shared.
        if (value->isEmpty() || value->byteCount() > kLongestShared) continue;
        const QByteArray key = value->view().toByteArray();
        const auto known = sharedValues_.constFind(key);
        if (known != sharedValues_.cend())
            *value = known.value();
        else if (sharedValues_.size() < kMostShared)
            sharedValues_.insert(key, *value);
    }
}

void ItemTable::replaceAll(std::vector<ItemRow> rows)
{
    sharedValues_.clear();
    if (updatesSuspended())
        resetBegins();
    else
        notify([](ItemTableObserver* o) { o->rowsAboutToBeReset(); });

    const auto byId = [](const ItemRow& a, const ItemRow& b) { return a.ID < b.ID; };
    if (!std::is_sorted(rows.begin(), rows.end(), byId))
        std::stable_sort(rows.begin(), rows.end(), byId);
    // Look-ups by ID need unique, positive IDs; a row without one gets a new
    // number rather than being dropped.
    qint32 maxId = rows.empty() ? 0 : std::max(rows.back().ID, 0);
    bool renumbered = false;
    qint32 previous = 0;
    for (ItemRow& row : rows) {
        // Catches zero, negative and repeated IDs. For 3, 3, 5 the second 3 becomes 6, and the
        // sort below gives 3, 5, 6; the next append gets 7.
        if (row.ID <= previous) {
            row.ID = ++maxId;
            renumbered = true;
        } else {
            previous = row.ID;
        }
        normaliseTimes(row);
    }
    if (renumbered) std::stable_sort(rows.begin(), rows.end(), byId);

    slots_ = std::move(rows);
    dead_.assign(slots_.size(), 0);
    deadCount_ = 0;
    nextId_ = maxId + 1;
    contentIndex_.clear();
    // Building is put off until the index is first needed, so loading does not wait for it.
    contentIndexBuilt_ = false;
    rebuildView(0);
    notify([](ItemTableObserver* o) { o->rowsReplaced(); });

    if (!updatesSuspended()) notify([](ItemTableObserver* o) { o->rowsReset(); });
}

void ItemTable::beginUpdate()
{
    ++updateDepth_;
}

void ItemTable::endUpdate()
{
    // A surplus call is ignored, and only the outermost one goes on to finish the update.
    if (updateDepth_ == 0 || --updateDepth_ > 0) return;
    // Done before the reset is announced, so observers that read the table again find natural
    // indexes.
    compact();
    if (resetPending_) {
        resetPending_ = false;
        notify([](ItemTableObserver* o) { o->rowsReset(); });
    }
}

void ItemTable::resetBegins()
{
    // Announces the reset before the first change only; a suspended stretch without changes causes
    // no reset at all.
    if (resetPending_) return;
    resetPending_ = true;
    notify([](ItemTableObserver* o) { o->rowsAboutToBeReset(); });
}

void ItemTable::addObserver(ItemTableObserver* observer)
{
    if (observer && !observers_.contains(observer)) observers_.append(observer);
}

void ItemTable::removeObserver(ItemTableObserver* observer)
{
    observers_.removeAll(observer);
}

void ItemTable::ensureContentIndex() const
{
    // append(), post() and deleteCurrent() keep a built index current, so it is built again only
    // after replaceAll().
    if (contentIndexBuilt_) return;
    contentIndex_.rebuild(slots_.size(), [this](const auto& add) {
        for (std::size_t s = 0; s < slots_.size(); ++s)
            if (!dead_[s]) add(slots_[s].TheContent.view(), slots_[s].ID);
    });
    contentIndexBuilt_ = true;
}

void ItemTable::prepareContentIndex() const
{
    ensureContentIndex();
}

QList<qint32> ItemTable::idsWithContent(const QString& text) const
{
    ensureContentIndex();
    const CompactText stored(text);
    // Candidates are only rows whose content may match; the full comparison below decides.
    QList<qint32> ids = contentIndex_.candidates(stored.view());
    // A fingerprint can be shared by another text, very rarely.
    ids.removeIf([&](qint32 id) {
        const ItemRow* row = findById(id);
        return !row || row->TheContent != stored;
    });
    return ids;
}

} // namespace keepora
