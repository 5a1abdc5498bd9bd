#include "repository/journal_codec.h"

#include "common/scrambler.h"
#include "repository/container_packet.h"
#include "repository/table_migration.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace keepora {

namespace {

constexpr qsizetype kFrameBytes = 12;
// How many of the container's last bytes identify it.
constexpr qsizetype kBaseTailBytes = 16;
// No single row comes near this; a larger length is a damaged frame.
constexpr quint32 kLargestPayload = 1u << 30;

template <typename T> void Put(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

template <typename T> bool Get(QByteArrayView in, qsizetype& at, T& value)
{
    if (in.size() - at < qsizetype(sizeof(T))) return false;
    value = qFromLittleEndian<T>(in.data() + at);
    at += sizeof(T);
    return true;
}

QByteArray Frame(const QByteArray& payload)
{
    QByteArray record;
    record.reserve(kFrameBytes + payload.size());
    const auto length = quint32(payload.size());
    Put(record, length);
    Put(record, quint32(~length));
    Put(record, PacketChecksum(0, payload.constData(), payload.size()));
    const qsizetype at = record.size();
    record.resize(at + payload.size());
    ScrambleBytes(payload.constData(), payload.size(), record.data() + at, payload.size(),
                  DefaultScrambleKey());
    return record;
}

bool DecodePayload(QByteArrayView payload, JournalRecord& record, PacketRowReader& rows)
{
    qsizetype at = 0;
    quint8 op = 0;
    if (!Get(payload, at, op)) return false;
    switch (JournalOp(op)) {
    case JournalOp::Begin: {
        quint32 version = 0;
        qint64 size = 0;
        quint32 tailLength = 0;
        if (!Get(payload, at, version) || version != kJournalVersion || !Get(payload, at, size) ||
            !Get(payload, at, tailLength) || payload.size() - at != qsizetype(tailLength))
            return false;
        record.op = JournalOp::Begin;
        record.base.size = size;
        record.base.tail = payload.sliced(at).toByteArray();
        return true;
    }
    case JournalOp::Remove:
        record.op = JournalOp::Remove;
        return Get(payload, at, record.id) && at == payload.size();
    case JournalOp::Put: {
        record.op = JournalOp::Put;
        if (!Get(payload, at, record.id)) return false;
        const QByteArrayView packet = payload.sliced(at);
        switch (rows.readOne(packet, record.row)) {
        case PacketRows::Invalid:
            return false;
        case PacketRows::Read:
            break;
        case PacketRows::OtherLayout: {
            std::optional<TablePacket> parsed = ParsePacket(packet);
            if (!parsed) return false;
            std::vector<ItemRow> other = TakeRows(std::move(*parsed));
            if (other.size() != 1) return false;
            record.row = std::move(other.front());
            break;
        }
        }
        record.row.ID = record.id;
        return true;
    }
    }
    return false;
}

bool OnlyZeros(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

} // namespace

JournalBase JournalBase::Of(QByteArrayView container)
{
    const qsizetype tail = std::min(kBaseTailBytes, container.size());
    return {container.size(), container.last(tail).toByteArray()};
}

JournalBase JournalBase::OfEnd(qint64 size, QByteArrayView end)
{
    const qsizetype tail = qsizetype(std::min<qint64>(kBaseTailBytes, size));
    return {size, end.last(tail).toByteArray()};
}

qsizetype JournalBase::tailBytes()
{
    return kBaseTailBytes;
}

QByteArray EncodeJournalBegin(const JournalBase& base)
{
    QByteArray payload;
    Put(payload, quint8(JournalOp::Begin));
    Put(payload, kJournalVersion);
    Put(payload, qint64(base.size));
    Put(payload, quint32(base.tail.size()));
    payload.append(base.tail);
    return Frame(payload);
}

QByteArray EncodeJournalPut(const ItemRow& row)
{
    QByteArray payload;
    Put(payload, quint8(JournalOp::Put));
    Put(payload, qint32(row.ID));
    payload.append(SerializeRows(ItemColumns(), {row}));
    return Frame(payload);
}

QByteArray EncodeJournalRemove(qint32 id)
{
    QByteArray payload;
    Put(payload, quint8(JournalOp::Remove));
    Put(payload, id);
    return Frame(payload);
}

namespace {

enum class FrameRead
{
    Whole,
    Torn, // cut short by the file's end, or zeros only from here: an unfinished write
    Bad,  // a whole frame that is not a record
};

// The record whose frame starts at `bytes[at]`, and where it ends.
FrameRead ReadFrame(QByteArrayView bytes, qsizetype at, QByteArray& plain, JournalRecord& record,
                    PacketRowReader& rows, qsizetype& end)
{
    const QByteArrayView rest = bytes.sliced(at);
    // A crash may leave a record cut short, or the file longer than what
    // reached it (zeros); either is the unfinished last write.
    if (rest.size() < kFrameBytes || OnlyZeros(rest)) return FrameRead::Torn;
    qsizetype read = 0;
    quint32 length = 0, complement = 0, checksum = 0;
    Get(rest, read, length);
    Get(rest, read, complement);
    Get(rest, read, checksum);
    if (complement != quint32(~length) || length > kLargestPayload) return FrameRead::Bad;
    if (rest.size() - kFrameBytes < qsizetype(length)) return FrameRead::Torn;
    plain.resize(length);
    UnscrambleBytes(rest.data() + kFrameBytes, length, plain.data(), length, DefaultScrambleKey());
    if (PacketChecksum(0, plain.constData(), length) != checksum ||
        !DecodePayload(plain, record, rows))
        return FrameRead::Bad;
    end = at + kFrameBytes + qsizetype(length);
    return FrameRead::Whole;
}

// Where the next whole record after damage at `from` starts, or -1. The
// length, its complement and the checksum must all agree: damaged bytes
// pass for a frame only by a chance not worth counting.
qsizetype NextWholeFrame(QByteArrayView bytes, qsizetype from, QByteArray& plain,
                         PacketRowReader& rows)
{
    for (qsizetype at = from; at + kFrameBytes <= bytes.size(); ++at) {
        const quint32 length = qFromLittleEndian<quint32>(bytes.data() + at);
        if (qFromLittleEndian<quint32>(bytes.data() + at + 4) != quint32(~length) ||
            length > kLargestPayload || bytes.size() - at - kFrameBytes < qsizetype(length))
            continue;
        JournalRecord record;
        qsizetype end = 0;
        if (ReadFrame(bytes, at, plain, record, rows, end) == FrameRead::Whole &&
            record.op != JournalOp::Begin)
            return at;
    }
    return -1;
}

} // namespace

JournalScan ScanJournal(QByteArrayView bytes)
{
    JournalScan scan;
    QByteArray plain;
    bool damaged = false;
    PacketRowReader rows; // one for all records: they share its slabs
    qsizetype at = 0;
    while (at < bytes.size()) {
        JournalRecord record;
        qsizetype end = 0;
        FrameRead frame = ReadFrame(bytes, at, plain, record, rows, end);
        if (frame == FrameRead::Torn) {
            scan.end = JournalEnd::Torn;
            break;
        }
        // Only the first record begins the journal.
        const bool first = at == 0;
        if (frame == FrameRead::Whole && first != (record.op == JournalOp::Begin))
            frame = FrameRead::Bad;
        if (frame == FrameRead::Bad) {
            // Without its beginning a journal cannot be told to follow the
            // container: nothing of it is taken.
            if (first) {
                damaged = true;
                break;
            }
            // The records after the damage are as good as those before it.
            damaged = true;
            at = NextWholeFrame(bytes, at + 1, plain, rows);
            if (at < 0) break;
            continue;
        }
        if (first)
            scan.base = std::move(record.base);
        else
            scan.records.push_back(std::move(record));
        at = end;
        if (!damaged) scan.validBytes = at;
    }
    if (damaged) scan.end = JournalEnd::Damaged;
    return scan;
}

} // namespace keepora
