#include "repository/container_packet.h"

#include "repository/item_table.h"
#include "repository/packet_layout.h"
#include "repository/packet_text.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <libdeflate.h>

namespace keepora {

using namespace packet;

namespace {

qint64 TimeValue(const QDateTime& time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : kNullTime;
}

// A text written as the prefix of the next text column's.
bool StoredAsPrefix(const CompactText& text, const CompactText& next)
{
    return !text.isEmpty() && text.byteCount() < qsizetype(kPrefixOfNextText) &&
           text.isPrefixOf(next);
}

} // namespace

quint32 PacketChecksum(quint32 crc, const char* data, qsizetype length)
{
    return libdeflate_crc32(crc, data, static_cast<std::size_t>(length));
}

QVariant TablePacket::value(int column, qsizetype row) const
{
    const PacketColumn& values = this->values[column];
    switch (columns[column].type) {
    case ColumnType::AutoInc:
    case ColumnType::Int32:
        return qint32(values.integers[row]);
    case ColumnType::Int64:
        return values.integers[row];
    case ColumnType::Boolean:
        return values.integers[row] != 0;
    case ColumnType::Double:
        return values.reals[row];
    case ColumnType::DateTime: {
        const qint64 time = values.times[row];
        return time == kNullTime ? QDateTime() : QDateTime::fromMSecsSinceEpoch(time, Qt::UTC);
    }
    case ColumnType::WideString:
    case ColumnType::WideMemo:
        return values.texts[row];
    }
    return {};
}

PacketWriter::PacketWriter(QByteArray& buffer, const QList<ColumnDef>& columns)
    : buffer_(buffer), columns_(columns), size_(buffer.size())
{
    sources_.reserve(columns.size());
    for (const ColumnDef& column : columns) {
        const int field = ItemColumnIndex(column.name);
        const bool native = field >= 0 && ItemColumns()[field].type == column.type;
        sources_.push_back({column.type, field, native, -1});
        fixedRowSize_ += FixedSize(column.type);
    }
    // A text member followed by another: it may be written as its prefix.
    for (std::size_t c = 0; c < sources_.size(); ++c) {
        if (!sources_[c].native || !IsText(sources_[c].type)) continue;
        for (std::size_t n = c + 1; n < sources_.size(); ++n) {
            if (!IsText(sources_[n].type)) continue;
            if (sources_[n].native) sources_[c].nextText = sources_[n].field;
            break;
        }
    }
}

void PacketWriter::truncate(qsizetype size)
{
    Q_ASSERT(size >= 0 && size <= size_);
    size_ = size;
}

void PacketWriter::reserveRows(const std::vector<ItemRow>& rows, std::size_t first)
{
    qsizetype bytes = fixedRowSize_ * qsizetype(rows.size() - std::min(first, rows.size()));
    for (std::size_t r = first; r < rows.size(); ++r) {
        for (const Source& source : sources_) {
            if (!source.native || !IsText(source.type)) continue;
            bytes += NativeText(source.field, rows[r])->byteCount();
        }
    }
    const qsizetype wanted = size_ + bytes + 64 * qsizetype(sources_.size() + 1);
    // The table shrank a lot: give the memory back.
    if (size_ == 0 && buffer_.capacity() > 2 * wanted + (1 << 20)) buffer_ = QByteArray();
    if (buffer_.size() < wanted) buffer_.resize(wanted + wanted / 8);
}

char* PacketWriter::reserve(qsizetype bytes)
{
    if (size_ + bytes > buffer_.size()) {
        // Grows the size, not just the capacity: QByteArray leaves new bytes
        // uninitialised, and size() marks how far writing may go.
        buffer_.resize(std::max(size_ + bytes, buffer_.size() + buffer_.size() / 2 + 4096));
    }
    return buffer_.data() + size_;
}

template <typename T> void PacketWriter::put(T value)
{
    qToLittleEndian(value, reserve(sizeof(T)));
    size_ += sizeof(T);
}

void PacketWriter::putDouble(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    put<quint64>(bits);
}

void PacketWriter::putText(QStringView text)
{
    char* out = reserve(4 + MaxPacketTextBytes(text.size()));
    const qsizetype length = EncodePacketText(text, out + 4);
    qToLittleEndian(static_cast<quint32>(length), out);
    size_ += 4 + length;
}

void PacketWriter::putStoredText(const CompactText& text)
{
    // Rows hold their texts as the packet writes them.
    const qsizetype length = text.byteCount();
    char* out = reserve(4 + length);
    qToLittleEndian(static_cast<quint32>(length), out);
    if (length > 0) std::memcpy(out + 4, text.bytes(), std::size_t(length));
    size_ += 4 + length;
}

void PacketWriter::putStoredText(const CompactText& text, const CompactText& next)
{
    if (StoredAsPrefix(text, next))
        put<quint32>(kPrefixOfNextText | quint32(text.byteCount()));
    else
        putStoredText(text);
}

void PacketWriter::putVariant(ColumnType type, const QVariant& value)
{
    switch (type) {
    case ColumnType::AutoInc:
    case ColumnType::Int32:
        put<qint32>(value.toInt());
        break;
    case ColumnType::Int64:
        put<qint64>(value.toLongLong());
        break;
    case ColumnType::Boolean:
        put<quint8>(value.toBool() ? 1 : 0);
        break;
    case ColumnType::Double:
        putDouble(value.toDouble());
        break;
    case ColumnType::DateTime:
        put<qint64>(TimeValue(value.toDateTime()));
        break;
    case ColumnType::WideString:
    case ColumnType::WideMemo:
        putText(value.toString());
        break;
    }
}

// The member's own type: no conversion on the path every save takes.
void PacketWriter::putNative(int field, const ItemRow& row)
{
    switch (field) {
    case 0:
        put<qint32>(row.ID);
        break;
    case 3:
        put<qint64>(TimeValue(row.LastUsed));
        break;
    case 6:
        put<qint32>(row.ContentType);
        break;
    case 7:
        put<quint8>(row.Protected);
        break;
    case 8:
        put<quint8>(row.Favorite);
        break;
    case 9:
        put<qint64>(row.TimesUsed);
        break;
    case 11:
        put<qint64>(TimeValue(row.ReminderDate));
        break;
    case 12:
        putDouble(row.ItemSize);
        break;
    case 13:
        put<qint32>(row.WithReminder);
        break;
    case 14:
        put<qint32>(row.EventType);
        break;
    default:
        putStoredText(*NativeText(field, row));
        break;
    }
}

void PacketWriter::writeHeader()
{
    for (const char c : kMagic)
        put<quint8>(quint8(c));
    put<quint32>(kPacketVersion);
    put<quint32>(quint32(columns_.size()));
    for (const ColumnDef& column : columns_) {
        putText(column.name);
        put<quint8>(quint8(column.type));
        put<quint32>(quint32(column.size));
    }
}

void PacketWriter::writeRow(const ItemRow& row)
{
    // One check for the fixed part; texts make room for themselves.
    reserve(fixedRowSize_);
    for (const Source& source : sources_) {
        if (source.nextText >= 0)
            putStoredText(*NativeText(source.field, row), *NativeText(source.nextText, row));
        else if (source.native)
            putNative(source.field, row);
        else
            putVariant(source.type, source.field >= 0 ? ItemValue(row, source.field) : QVariant());
    }
}

void PacketWriter::writeRowCount(quint64 count)
{
    put<quint64>(count);
}

void PacketWriter::writeChecksum(quint32 checksum)
{
    put<quint32>(checksum);
}

void PacketWriter::finish()
{
    buffer_.resize(size_);
}

qint64 SerializedTableSize(const ItemTable& table)
{
    const QList<ColumnDef>& columns = ItemColumns();
    qint64 size = sizeof packet::kMagic + 4 + 4;
    qint64 fixedRow = 0;
    for (const ColumnDef& column : columns) {
        size += 4 + PacketTextBytes(column.name) + 1 + 4;
        fixedRow += packet::FixedSize(column.type);
    }
    // The text member written after each text member, as the writer has it.
    std::vector<int> nextText(std::size_t(columns.size()), -1);
    for (int field = 0, previous = -1; field < columns.size(); ++field) {
        if (!packet::IsText(columns[field].type)) continue;
        if (previous >= 0) nextText[std::size_t(previous)] = field;
        previous = field;
    }
    for (const ItemRow& row : table.rows()) {
        size += fixedRow;
        for (int field = 0; field < columns.size(); ++field) {
            const CompactText* text = packet::NativeText(field, row);
            if (!text) continue;
            const int next = nextText[std::size_t(field)];
            if (next < 0 || !StoredAsPrefix(*text, *packet::NativeText(next, row)))
                size += text->byteCount();
        }
    }
    return size + 8 + 4; // row count and checksum
}

QByteArray SerializeTable(const ItemTable& table)
{
    return SerializeRows(ItemColumns(), table.rows());
}

void SerializeTableInto(const ItemTable& table, QByteArray& buffer)
{
    SerializeRowsInto(ItemColumns(), table.rows(), buffer);
}

QByteArray SerializeRows(const QList<ColumnDef>& columns, const std::vector<ItemRow>& rows)
{
    QByteArray packet;
    SerializeRowsInto(columns, rows, packet);
    return packet;
}

void SerializeRowsInto(const QList<ColumnDef>& columns, const std::vector<ItemRow>& rows,
                       QByteArray& buffer)
{
    PacketWriter out(buffer, columns);
    out.truncate(0);
    out.reserveRows(rows, 0);
    out.writeHeader();
    for (const ItemRow& row : rows)
        out.writeRow(row);
    out.writeRowCount(rows.size());
    out.writeChecksum(PacketChecksum(0, out.data(), out.size()));
    out.finish();
}

} // namespace keepora
