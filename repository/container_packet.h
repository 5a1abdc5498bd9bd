#pragma once

#include "repository/item_row.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace keepora {

class ItemTable;

// The binary packet that holds a whole table: it describes its own columns,
// so a packet written by another version of the program can still be read.
//
//   "KPTB", u32 format version (2)
//   u32 column count; per column: u32 name length in bytes, UTF-8 name, u8 type, u32 size
//   per row, per column, the value by type:
//     AutoInc/Int32 i32, Int64 i64, Boolean u8, Double f64,
//     DateTime i64 milliseconds since the epoch (UTC), kNullTime for none,
//     WideString/WideMemo u32 length in bytes + the text in UTF-8; a length
//     with its top bit set (kPrefixOfNextText) stands for the first (length
//     without that bit) bytes of the row's next text column, which follows
//     as a text of its own and ends no character there: a caption that
//     begins its item's text is stored once
//   u64 row count
//   u32 CRC-32 of every byte before it
//
// All numbers little-endian. The row count follows the rows so that adding a
// row leaves every earlier byte as it was, and a save can redo just the end.
//
// Version 2, still read, has no texts that stand for a prefix of the next.
// Version 1, still read, differs from 2 in three points: names and texts are
// a u32 count of UTF-16 units followed by the UTF-16 units, and the row count
// (u64) stands between the columns and the rows.
inline constexpr qint64 kNullTime = std::numeric_limits<qint64>::min();
inline constexpr quint32 kPacketVersion = 3;
inline constexpr quint32 kPrefixOfNextText = 0x80000000u;

// The values of one column; only the member for its type is filled.
struct PacketColumn
{
    std::vector<qint64> integers; // AutoInc, Int32, Int64, Boolean
    std::vector<double> reals;    // Double
    std::vector<qint64> times;    // DateTime, as stored
    std::vector<QString> texts;   // WideString, WideMemo
};

struct TablePacket
{
    QList<ColumnDef> columns;
    std::vector<PacketColumn> values; // parallel to columns
    qsizetype rowCount = 0;

    // One value as a variant of its column's type (null date-time for none).
    QVariant value(int column, qsizetype row) const;
};

// Writes a packet piece by piece into a buffer whose memory is reused between
// packets: touching fresh memory costs more than writing the packet. Lets a
// caller that kept an earlier packet cut it back to the first row that
// changed and write only what follows.
class PacketWriter
{
public:
    // Takes each column's values from the row member of the same name
    // (defaults for a name rows do not have), so a packet of an older or
    // newer layout can be produced too.
    PacketWriter(QByteArray& buffer, const QList<ColumnDef>& columns);
    PacketWriter(const PacketWriter&) = delete;
    PacketWriter& operator=(const PacketWriter&) = delete;

    // Drops every byte from `size` on; writing goes on from there.
    void truncate(qsizetype size);
    // Makes room for the rows from `first` on, so that writing them moves
    // the buffer at most once.
    void reserveRows(const std::vector<ItemRow>& rows, std::size_t first);

    void writeHeader();
    void writeRow(const ItemRow& row);
    void writeRowCount(quint64 count);
    void writeChecksum(quint32 checksum);

    qsizetype size() const { return size_; }
    char* data() { return buffer_.data(); }
    // Sets the buffer's size to what was written.
    void finish();

private:
    char* reserve(qsizetype bytes);
    template <typename T> void put(T value);
    void putDouble(double value);
    void putText(QStringView text);
    void putStoredText(const CompactText& text);
    // `text` as a prefix of `next` when it is one, else as itself.
    void putStoredText(const CompactText& text, const CompactText& next);
    void putVariant(ColumnType type, const QVariant& value);
    void putNative(int field, const ItemRow& row);

    struct Source
    {
        ColumnType type;
        int field;    // the row member of the same name, -1 when none
        bool native;  // that member has exactly this column's type
        int nextText; // the row member of the next text column, when both are members; else -1
    };

    QByteArray& buffer_;
    const QList<ColumnDef>& columns_;
    std::vector<Source> sources_;
    qsizetype fixedRowSize_ = 0;
    qsizetype size_ = 0;
};

// CRC-32 continued from `crc` (0 to start) over `length` bytes.
quint32 PacketChecksum(quint32 crc, const char* data, qsizetype length);

QByteArray SerializeTable(const ItemTable& table);
// The size SerializeTable's packet has, found without writing it.
qint64 SerializedTableSize(const ItemTable& table);
void SerializeTableInto(const ItemTable& table, QByteArray& buffer);
QByteArray SerializeRows(const QList<ColumnDef>& columns, const std::vector<ItemRow>& rows);
void SerializeRowsInto(const QList<ColumnDef>& columns, const std::vector<ItemRow>& rows,
                       QByteArray& buffer);

// nullopt when the bytes are not one whole, intact packet.
std::optional<TablePacket> ParsePacket(QByteArrayView bytes);

enum class PacketRows
{
    Read,        // `rows` holds the packet's rows, IDs as stored
    OtherLayout, // another layout, its rows not read: ParsePacket reads it
    Invalid,     // not one whole, intact packet
};

// The rows of a packet of the table's own columns (in any order), decoded
// straight into rows without a column-wise copy first.
PacketRows ReadPacketRows(QByteArrayView bytes, std::vector<ItemRow>& rows);

// Reads many one-row packets one after another, as the records of a journal
// hold them: their texts are carved out of shared slabs (see
// CompactText::Batch) rather than a slab each, and columns like the last
// packet's are not read again. Not to be shared between threads.
class PacketRowReader
{
public:
    PacketRowReader();
    ~PacketRowReader();
    PacketRowReader(const PacketRowReader&) = delete;
    PacketRowReader& operator=(const PacketRowReader&) = delete;

    // As ReadPacketRows, for a packet of exactly one row (Invalid otherwise).
    PacketRows readOne(QByteArrayView bytes, ItemRow& row);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The plain bytes of a packet, handed out in order (e.g. unscrambled piece
// by piece from the file).
class PacketSource
{
public:
    virtual ~PacketSource() = default;
    // Bytes of the whole packet.
    virtual qint64 size() const = 0;
    // The next `length` bytes into `target`; false when they cannot be read.
    virtual bool read(char* target, qsizetype length) = 0;
};

// ReadPacketRows without the whole packet in memory: the bytes pass through
// a window about a megabyte large (larger only for a row that needs it), so
// a large table costs its rows and not a second copy of itself. The packet
// is checked as a whole once its last byte has been read; `rows` is filled
// only when it is intact. A packet of an older version answers
// OtherLayout, like one of other columns: read it whole.
PacketRows StreamPacketRows(PacketSource& source, std::vector<ItemRow>& rows);
// The same rows handed to `take` as they are read, never all in memory. A
// row handed on stays valid only during the call. Rows are handed on before
// the packet is known to be intact: check it with PacketIntact first.
PacketRows StreamEachPacketRow(PacketSource& source,
                               const std::function<void(const ItemRow&)>& take);
// Whether the packet's checksum matches its bytes; reads them all.
bool PacketIntact(PacketSource& source);

} // namespace keepora
