/*
 * Merges the records of a set-aside journal into a table that has changed since, by comparing
 * three states of a row: in `base`, in `rows` and in the journal's last record of it. Everything
 * is decided while `rows` is still as it came, since the binary searches and the lookup of equal
 * rows depend on that. Only then are replacements and removals applied in one pass and the new
 * rows appended.
 */
#include "repository/journal_recovery.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace keepora {

namespace {

// Rows that may be equal but for their IDs share this.
std::pair<qint64, qsizetype> LooksOf(const ItemRow& row)
{
    // An invalid time counts as 0 to give such a row a key too. The key only narrows the search;
    // EqualButForId decides.
    return {row.LastUsed.isValid() ? row.LastUsed.toMSecsSinceEpoch() : 0,
            row.TheContent.byteCount()};
}

bool EqualButForId(const ItemRow& a, const ItemRow& b)
{
    ItemRow same = a;
    same.ID = b.ID;
    return same == b;
}

const ItemRow* FindById(const std::vector<ItemRow>& rows, qint32 id)
{
    const auto at =
        std::lower_bound(rows.begin(), rows.end(), id,
                         [](const ItemRow& row, qint32 wanted) { return row.ID < wanted; });
    return at != rows.end() && at->ID == id ? &*at : nullptr;
}

} // namespace

MergedChanges MergeKeptJournal(std::vector<ItemRow>& rows, const std::vector<ItemRow>& base,
                               std::vector<JournalRecord>& records)
{
    MergedChanges merged;
    // The last word of the journal on each row.
    std::map<qint32, JournalRecord*> last;
    for (JournalRecord& record : records)
        if (record.op != JournalOp::Begin) last[record.id] = &record;

    std::multimap<std::pair<qint64, qsizetype>, qint32> looks;
    for (const ItemRow& row : rows)
        looks.emplace(LooksOf(row), row.ID);
    const auto present = [&](const ItemRow& wanted) {
        const auto [from, to] = looks.equal_range(LooksOf(wanted));
        for (auto it = from; it != to; ++it)
            if (const ItemRow* row = FindById(rows, it->second); row && EqualButForId(*row, wanted))
                return true;
        return false;
    };

    std::unordered_map<qint32, const ItemRow*> replacements; // ID -> new value, null: removed
    std::vector<ItemRow> added;
    // The last row has the highest ID, so new IDs go on from it and appending keeps the order: 41
    // gives 42, while an empty table or a last ID below zero gives 1.
    qint32 nextId = rows.empty() ? 1 : std::max(rows.back().ID, 0) + 1;
    for (const auto& [id, record] : last) {
        const ItemRow* before = FindById(base, id);
        // A Remove of a row unknown to `base` has nothing to do. `present` looks at `rows` alone,
        // so two equal rows the journal added under different IDs both come in.
        if (!before) {
            if (record->op == JournalOp::Put && !present(record->row)) {
                ItemRow row = record->row;
                row.ID = nextId++;
                added.push_back(std::move(row));
            }
            continue;
        }
        // Only a row nobody changed since the journal was kept aside.
        const ItemRow* now = FindById(rows, id);
        // With "a" in `base`, "b" in `rows` and "c" in the journal, "b" stays; a row gone from
        // `rows` stays gone.
        if (!now || *now != *before) continue;
        if (record->op == JournalOp::Put) {
            if (record->row != *now) replacements[id] = &record->row;
        } else {
            replacements[id] = nullptr;
        }
    }

    if (!replacements.empty()) {
        std::vector<ItemRow> kept;
        kept.reserve(rows.size());
        for (ItemRow& row : rows) {
            const auto change = replacements.find(row.ID);
            if (change == replacements.end()) {
                kept.push_back(std::move(row));
            } else if (change->second) {
                kept.push_back(*change->second);
                ++merged.changed;
            } else {
                ++merged.removed;
            }
        }
        rows = std::move(kept);
    }
    merged.added = int(added.size());
    for (ItemRow& row : added)
        rows.push_back(std::move(row));
    return merged;
}

} // namespace keepora
