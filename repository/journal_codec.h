#pragma once

#include "repository/item_row.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <vector>

namespace keepora {

// The change journal beside the container: every change of the item table
// since the container was last written, one record per changed row, so that
// a capture writes and syncs a few hundred bytes instead of the whole table.
//
// A record on disk:
//   u32 payload length, u32 the length's bitwise complement,
//   u32 CRC-32 of the plain payload, the payload scrambled on its own
//   (the scrambler's key starts afresh for every record).
// The payload's first byte names the record:
//   Begin  (1): u32 journal version (1), i64 the container's size,
//               u32 n, n bytes: the container's last bytes (see JournalBase)
//   Put    (2): i32 ID, then the row as a one-row table packet, which names
//               its columns, so a record of another layout can still be read
//   Remove (3): i32 ID
// All numbers little-endian. A journal starts with one Begin record.
//
// Put and Remove set the row with an ID to a value or to nothing, so
// replaying a journal onto a container that already holds some of its
// changes gives the same table as replaying it onto the one it began with.
inline constexpr quint32 kJournalVersion = 1;

// Which container a journal follows: its size and its last bytes. The
// scrambled end of the container depends on every byte before it, and
// those bytes include the packet's CRC, so they tell containers apart.
struct JournalBase
{
    qint64 size = 0;
    QByteArray tail;

    static JournalBase Of(QByteArrayView container);
    // The same from the container's size and at least its last tailBytes().
    static JournalBase OfEnd(qint64 size, QByteArrayView end);
    static qsizetype tailBytes();
    friend bool operator==(const JournalBase&, const JournalBase&) = default;
};

enum class JournalOp : quint8
{
    Begin = 1,
    Put = 2,
    Remove = 3,
};

struct JournalRecord
{
    JournalOp op = JournalOp::Put;
    qint32 id = 0;    // Put, Remove
    ItemRow row;      // Put
    JournalBase base; // Begin
};

QByteArray EncodeJournalBegin(const JournalBase& base);
QByteArray EncodeJournalPut(const ItemRow& row);
QByteArray EncodeJournalRemove(qint32 id);

enum class JournalEnd
{
    Clean,   // every byte belongs to a whole, intact record
    Torn,    // the last record was cut short by a crash: dropped
    Damaged, // bytes from `validBytes` on are not whole records; the intact
             // records found after them are in `records` all the same
};

struct JournalScan
{
    std::optional<JournalBase> base;    // empty when the Begin record is missing
    std::vector<JournalRecord> records; // after Begin, in order
    JournalEnd end = JournalEnd::Clean;
    qsizetype validBytes = 0; // the whole records from the start, up to any damage
};

// Reads a journal's records. A record cut short by the end of the file, or
// zeros alone from some point to the end, is a torn tail: a crash during its
// write, dropped. A whole frame that fails its checksum or does not decode,
// or bytes that are no frame at all, are damage, wherever they are: the scan
// goes on at the next whole record after them. A damaged first record
// (Begin) ends the scan: the journal cannot be told to follow its container.
JournalScan ScanJournal(QByteArrayView bytes);

} // namespace keepora
