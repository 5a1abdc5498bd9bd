#pragma once

#include "repository/container_writer.h"
#include "repository/item_table_observer.h"
#include "repository/journal_codec.h"

#include <QFile>
#include <QString>
#include <memory>
#include <vector>

namespace keepora {

class ItemTable;

QString JournalPath(const QString& settingsFolder);

// How the item table reaches the disk. The container holds the whole table
// as of its last rewrite; the journal beside it holds every change since, one
// record per changed row, each synced before the save returns. A change thus
// costs a few hundred bytes and one sync, whatever the size of the history.
//
// The container is rewritten (atomically, the journal begun anew after it)
// when there is no journal to add to, when the table was replaced as a whole,
// when the journal has grown past the container's size, at start when the
// journal held changes, and at close.
//
// Lives with its table (as the table's save state), told of every change.
class ContainerJournal final : public ItemTableObserver
{
public:
    static ContainerJournal& For(const ItemTable& table);

    explicit ContainerJournal(const ItemTable& table) : table_(table), writer_(table) {}
    ~ContainerJournal() override;

    // Every change since the last save, durable when it returns true: as
    // journal records or by a rewrite of the container. False when nothing
    // could be written; the next save writes the same changes again.
    bool save(const QString& settingsFolder);
    // Rewrites the container from the whole table and begins an empty
    // journal. False when the container could not be written; the old
    // container and its journal are left as they were.
    bool compact(const QString& settingsFolder);
    // True when a compaction would change something on disk: the journal
    // holds changes, or some are not saved yet.
    bool hasJournalled() const
    {
        return journalRecords_ > 0 || !touched_.empty() || replaced_ || !journal_;
    }

    // The table was just loaded from `settingsFolder`: its container is
    // `base`, and the journal there holds `journalBytes` of whole records
    // begun for it (0: none that can be added to). Later saves add to it.
    void adopt(const QString& settingsFolder, const JournalBase& base, qint64 journalBytes,
               int journalRecords);

    void rowsAboutToBeReset() override { writer_.rowsAboutToBeReset(); }
    void rowsReset() override { writer_.rowsReset(); }
    void rowAboutToBeInserted(int index) override { writer_.rowAboutToBeInserted(index); }
    void rowInserted(int index) override { writer_.rowInserted(index); }
    void rowChanged(int index) override { writer_.rowChanged(index); }
    void rowAboutToBeRemoved(int index) override { writer_.rowAboutToBeRemoved(index); }
    void rowRemoved(int index) override { writer_.rowRemoved(index); }
    void rowTouched(qint32 id) override { touched_.push_back(id); }
    void rowsReplaced() override;

private:
    bool append();
    bool beginJournal(const JournalBase& base);
    bool journalFull() const;

    const ItemTable& table_;
    ContainerWriter writer_;
    std::vector<qint32> touched_; // IDs changed since the last save
    bool replaced_ = true;        // no journal record can say what changed
    QString folder_;
    std::unique_ptr<QFile> journal_; // open for adding; none when it cannot be added to
    qint64 containerBytes_ = 0;
    int journalRecords_ = 0;
};

} // namespace keepora
