#include "repository/journal_replay.h"

#include "repository/compact_text.h"
#include "repository/packet_layout.h"

#include <algorithm>

namespace keepora {

namespace {

// The text members of a row; the caption last, since it is mostly the
// beginning of the content.
constexpr int kTextFields[] = {2, 4, 5, 10, 15, 1};
constexpr int kCaptionField = 1;

// Gives the texts of `row`, just read from a record, the blocks they will
// keep: those of `old` (the row it replaces) or of `beside` (the row next
// to it in the table) where they are the same, else blocks carved from
// `batch`. A caption that begins the content shares the content's block.
void SettleTexts(ItemRow& row, const ItemRow* old, const ItemRow* beside, CompactText::Batch& batch)
{
    for (const int field : kTextFields) {
        CompactText& text = *packet::NativeText(field, row);
        if (text.isEmpty()) continue;
        if (field == kCaptionField && text.isPrefixOf(row.TheContent)) {
            text = row.TheContent.prefix(text.byteCount());
            continue;
        }
        if (old && text == *packet::NativeText(field, *old)) {
            text = *packet::NativeText(field, *old);
        } else if (beside && text == *packet::NativeText(field, *beside)) {
            text = *packet::NativeText(field, *beside);
        } else {
            text = batch.keep(text);
        }
    }
}

} // namespace

void ReplayJournal(std::vector<ItemRow>& rows, std::vector<JournalRecord>& records)
{
    if (records.empty()) return;
    // The last word on each row, in ID order: an earlier record of the same
    // row is never looked at again.
    std::vector<JournalRecord*> last;
    last.reserve(records.size());
    for (JournalRecord& record : records)
        last.push_back(&record);
    std::stable_sort(last.begin(), last.end(),
                     [](const JournalRecord* a, const JournalRecord* b) { return a->id < b->id; });
    std::size_t kept = 0;
    for (std::size_t k = 0; k < last.size(); ++k) {
        if (k + 1 < last.size() && last[k + 1]->id == last[k]->id) continue;
        last[kept++] = last[k];
    }
    last.resize(kept);

    const auto byId = [](const ItemRow& row, qint32 id) { return row.ID < id; };
    const auto present = [&](qint32 id) {
        const auto it = std::lower_bound(rows.begin(), rows.end(), id, byId);
        return it != rows.end() && it->ID == id;
    };
    std::size_t added = 0;
    for (const JournalRecord* record : last)
        if (record->op == JournalOp::Put && !present(record->id)) ++added;

    // Merged from the end, in place: the rows the journal adds (nearly always
    // at the end) make room first, and the rows it removes leave a gap that
    // closes once at the end. Reading never falls behind writing.
    CompactText::Batch batch;
    std::size_t read = rows.size();
    rows.resize(rows.size() + added);
    std::size_t write = rows.size();
    for (std::size_t next = last.size(); next > 0;) {
        JournalRecord& record = *last[next - 1];
        if (read > 0 && rows[read - 1].ID > record.id) {
            --read;
            --write;
            if (write != read) rows[write] = std::move(rows[read]);
            continue;
        }
        --next;
        const bool replaces = read > 0 && rows[read - 1].ID == record.id;
        if (record.op == JournalOp::Put) {
            const ItemRow* beside = write < rows.size() ? &rows[write] : nullptr;
            SettleTexts(record.row, replaces ? &rows[read - 1] : nullptr, beside, batch);
            rows[--write] = std::move(record.row);
        }
        if (replaces) --read;
    }
    rows.erase(rows.begin() + std::ptrdiff_t(read), rows.begin() + std::ptrdiff_t(write));

    // The rows of the records not taken hold the journal reader's slabs.
    for (JournalRecord& record : records)
        record.row = ItemRow();
}

} // namespace keepora
