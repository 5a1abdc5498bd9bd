#pragma once

#include "repository/item_table_observer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <limits>
#include <vector>

namespace keepora {

class ItemTable;

// Keeps the scrambled container of one table between saves and redoes only
// what follows the first row that changed since the last one: a capture adds
// or marks a row at the end, and rewriting a table of 100 000 items from
// scratch would cost several times as long as writing it to disk.
//
// The bytes are always exactly those of SerializeTable + ScrambleBytes of the
// whole table; every doubt (a reset, suspended updates, a failed write,
// another folder) makes the next save start from nothing.
class ContainerWriter final : public ItemTableObserver
{
public:
    explicit ContainerWriter(const ItemTable& table) : table_(table) {}

    // The scrambled container of the table as it is now, for `settingsFolder`.
    // Valid until the next call.
    QByteArrayView prepare(const QString& settingsFolder);
    // The bytes of the last prepare() did not reach the disk.
    void forget() { valid_ = false; }
    // Gives the kept bytes back; the next prepare() starts from nothing.
    void release();

    void rowsAboutToBeReset() override;
    void rowsReset() override;
    void rowAboutToBeInserted(int index) override { changedAt(index); }
    void rowInserted(int index) override { changedAt(index); }
    void rowChanged(int index) override { changedAt(index); }
    void rowAboutToBeRemoved(int index) override { changedAt(index); }
    void rowRemoved(int index) override { changedAt(index); }

private:
    static constexpr std::size_t kUnchanged = std::numeric_limits<std::size_t>::max();

    // Scrambler key and CRC before the byte at a multiple of kCheckpointBytes.
    struct Checkpoint
    {
        quint16 key = 0;
        quint32 crc = 0;
    };

    void changedAt(int index);
    void rewriteFrom(std::size_t firstRow);

    const ItemTable& table_;
    QByteArray bytes_;                 // the scrambled container of the last save
    std::vector<qsizetype> rowStarts_; // offset of every row, then the end of the rows
    std::vector<Checkpoint> checkpoints_;
    std::size_t firstChanged_ = kUnchanged; // natural position
    bool valid_ = false;
    bool resetting_ = false; // between rowsAboutToBeReset and rowsReset
    QString folder_;
};

} // namespace keepora
