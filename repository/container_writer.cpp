#include "repository/container_writer.h"

#include "common/scrambler.h"
#include "repository/container_packet.h"
#include "repository/item_table.h"

#include <algorithm>

namespace keepora {

namespace {

// Small enough that redoing one piece is cheap, large enough that the
// checkpoints of a big table stay a few kilobytes.
constexpr qsizetype kCheckpointBytes = 64 * 1024;

} // namespace

void ContainerWriter::rowsAboutToBeReset()
{
    // While updates are suspended, the table reports no change until the
    // reset ends, so nothing learnt in between can be trusted.
    resetting_ = true;
    valid_ = false;
}

void ContainerWriter::rowsReset()
{
    resetting_ = false;
    valid_ = false;
}

void ContainerWriter::release()
{
    valid_ = false;
    bytes_ = QByteArray();
    rowStarts_ = {};
    checkpoints_ = {};
}

void ContainerWriter::changedAt(int index)
{
    if (index < 0) {
        valid_ = false;
        return;
    }
    firstChanged_ = std::min(firstChanged_, std::size_t(index));
}

QByteArrayView ContainerWriter::prepare(const QString& settingsFolder)
{
    const bool sameFolder = settingsFolder == folder_;
    folder_ = settingsFolder;
    const bool certain = !resetting_ && !table_.updatesSuspended();
    const bool trusted = valid_ && certain && sameFolder;
    // Until this save is complete, its bytes are no base for the next one.
    valid_ = false;

    const std::size_t rowCount = table_.rows().size();
    const std::size_t oldRowCount = rowStarts_.empty() ? 0 : rowStarts_.size() - 1;
    if (!trusted ||
        (firstChanged_ != kUnchanged && (firstChanged_ > oldRowCount || firstChanged_ > rowCount)))
        rewriteFrom(0);
    else if (firstChanged_ != kUnchanged)
        rewriteFrom(firstChanged_);
    firstChanged_ = kUnchanged;
    valid_ = certain;
    return bytes_;
}

void ContainerWriter::rewriteFrom(std::size_t firstRow)
{
    const std::vector<ItemRow>& rows = table_.rows();
    const ScrambleKey key = DefaultScrambleKey();

    // The rows before firstRow, their bytes and so the running key and CRC up
    // to them are as they were: start again from the checkpoint before them.
    const qsizetype rowsBegin = firstRow == 0 ? 0 : rowStarts_[firstRow];
    const std::size_t checkpoint = std::size_t(rowsBegin / kCheckpointBytes);
    const qsizetype from = qsizetype(checkpoint) * kCheckpointBytes;
    if (firstRow == 0) checkpoints_.assign(1, Checkpoint{key.start, 0});
    checkpoints_.resize(checkpoint + 1);
    const Checkpoint start = checkpoints_[checkpoint];
    // Only the scrambled bytes are kept: the plain ones between checkpoint
    // and first changed row come back from them.
    UnscramblePiece(bytes_.constData() + from, bytes_.data() + from, rowsBegin - from, key,
                    start.key);

    PacketWriter out(bytes_, ItemColumns());
    out.truncate(rowsBegin);
    out.reserveRows(rows, firstRow);
    if (firstRow == 0) {
        rowStarts_.clear();
        out.writeHeader();
    } else {
        rowStarts_.resize(firstRow);
    }
    rowStarts_.reserve(rows.size() + 1);
    for (std::size_t r = firstRow; r < rows.size(); ++r) {
        rowStarts_.push_back(out.size());
        out.writeRow(rows[r]);
    }
    rowStarts_.push_back(out.size());
    out.writeRowCount(rows.size());

    // CRC up to the checksum, keeping its state at every checkpoint on the way.
    const qsizetype checked = out.size();
    quint32 crc = start.crc;
    for (qsizetype at = from; at < checked; at += kCheckpointBytes) {
        const qsizetype length = std::min(kCheckpointBytes, checked - at);
        crc = PacketChecksum(crc, out.data() + at, length);
        if (length == kCheckpointBytes) checkpoints_.push_back(Checkpoint{0, crc});
    }
    out.writeChecksum(crc);
    out.finish();

    char* data = bytes_.data();
    const qsizetype end = bytes_.size();
    quint16 running = start.key;
    std::size_t next = checkpoint + 1;
    for (qsizetype at = from; at < end; at += kCheckpointBytes) {
        const qsizetype length = std::min(kCheckpointBytes, end - at);
        running = ScramblePiece(data + at, data + at, length, key, running);
        if (next < checkpoints_.size()) checkpoints_[next++].key = running;
    }
}

} // namespace keepora
