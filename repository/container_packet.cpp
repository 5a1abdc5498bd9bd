#include "repository/container_packet.h"

#include "repository/item_table.h"

#include <QSet>
#include <QtEndian>
#include <climits>
#include <cstring>
#include <zlib.h>

namespace keepora {

namespace {

constexpr char kMagic[4] = {'K', 'P', 'T', 'B'};
constexpr quint32 kMaxColumns = 4096;
constexpr quint32 kMaxNameLength = 1024;

bool IsText(ColumnType type)
{
    return type == ColumnType::WideString || type == ColumnType::WideMemo;
}

// Bytes a value takes besides a string's characters.
qsizetype FixedSize(ColumnType type)
{
    switch (type) {
    case ColumnType::AutoInc:
    case ColumnType::Int32:
    case ColumnType::WideString:
    case ColumnType::WideMemo:
        return 4;
    case ColumnType::Int64:
    case ColumnType::DateTime:
    case ColumnType::Double:
        return 8;
    case ColumnType::Boolean:
        return 1;
    }
    return 0;
}

qint64 TimeValue(const QDateTime& time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : kNullTime;
}

quint32 Checksum(const char* data, qsizetype length)
{
    return static_cast<quint32>(
        crc32_z(0, reinterpret_cast<const Bytef*>(data), static_cast<z_size_t>(length)));
}

// The text a row member holds, when the column is that member as a string.
const QString* NativeText(int field, const ItemRow& row)
{
    switch (field) {
    case 1:
        return &row.Caption;
    case 2:
        return &row.TheContent;
    case 4:
        return &row.CopiedFrom;
    case 5:
        return &row.Group;
    case 10:
        return &row.ApplicationName;
    case 15:
        return &row.Notes;
    default:
        return nullptr;
    }
}

class Writer
{
public:
    explicit Writer(char* out) : out_(out) {}

    template <typename T> void put(T value)
    {
        qToLittleEndian(value, out_);
        out_ += sizeof(T);
    }
    void putDouble(double value)
    {
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        put<quint64>(bits);
    }
    void putText(const QString& text)
    {
        const auto length = static_cast<quint32>(text.size());
        put<quint32>(length);
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            std::memcpy(out_, text.constData(), std::size_t(length) * 2);
            out_ += std::size_t(length) * 2;
        } else {
            for (const QChar c : text)
                put<quint16>(c.unicode());
        }
    }
    void putVariant(ColumnType type, const QVariant& value)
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
    void putNative(int field, const ItemRow& row)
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
            putText(*NativeText(field, row));
            break;
        }
    }
    char* position() const { return out_; }

private:
    char* out_;
};

class Reader
{
public:
    Reader(const char* begin, const char* end) : in_(begin), end_(end) {}

    qsizetype remaining() const { return end_ - in_; }
    bool atEnd() const { return in_ == end_; }

    template <typename T> bool get(T& value)
    {
        if (remaining() < qsizetype(sizeof(T))) return false;
        value = qFromLittleEndian<T>(in_);
        in_ += sizeof(T);
        return true;
    }
    bool getDouble(double& value)
    {
        quint64 bits = 0;
        if (!get(bits)) return false;
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    bool getText(QString& text)
    {
        quint32 length = 0;
        if (!get(length) || remaining() / 2 < qsizetype(length)) return false;
        text = QString(qsizetype(length), Qt::Uninitialized);
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            std::memcpy(text.data(), in_, std::size_t(length) * 2);
        } else {
            for (quint32 i = 0; i < length; ++i)
                text[i] = QChar(qFromLittleEndian<quint16>(in_ + 2 * i));
        }
        in_ += std::size_t(length) * 2;
        return true;
    }
    bool getBytes(const char*& data, qsizetype length)
    {
        if (remaining() < length) return false;
        data = in_;
        in_ += length;
        return true;
    }

private:
    const char* in_;
    const char* end_;
};

struct ColumnSource
{
    ColumnType type;
    int field;   // the row member of the same name, -1 when none
    bool native; // that member has exactly this column's type
};

std::vector<ColumnSource> SourcesFor(const QList<ColumnDef>& columns)
{
    std::vector<ColumnSource> sources;
    sources.reserve(columns.size());
    for (const ColumnDef& column : columns) {
        const int field = ItemColumnIndex(column.name);
        const bool native = field >= 0 && ItemColumns()[field].type == column.type;
        sources.push_back({column.type, field, native});
    }
    return sources;
}

QVariant SourceValue(const ColumnSource& source, const ItemRow& row)
{
    return source.field >= 0 ? ItemValue(row, source.field) : QVariant();
}

bool ReadColumns(Reader& in, QList<ColumnDef>& columns)
{
    quint32 count = 0;
    if (!in.get(count) || count > kMaxColumns) return false;
    QSet<QString> names;
    for (quint32 i = 0; i < count; ++i) {
        ColumnDef column;
        quint8 type = 0;
        quint32 size = 0;
        if (!in.getText(column.name) || column.name.isEmpty() ||
            column.name.size() > qsizetype(kMaxNameLength) || !in.get(type) ||
            type > quint8(ColumnType::Double) || !in.get(size) || size > quint32(INT_MAX))
            return false;
        // Columns are found by name, so two of the same name are ambiguous.
        const QString key = column.name.toCaseFolded();
        if (names.contains(key)) return false;
        names.insert(key);
        column.type = static_cast<ColumnType>(type);
        column.size = static_cast<int>(size);
        columns.append(column);
    }
    return true;
}

bool ReadValue(Reader& in, ColumnType type, PacketColumn& column)
{
    switch (type) {
    case ColumnType::AutoInc:
    case ColumnType::Int32: {
        qint32 value = 0;
        if (!in.get(value)) return false;
        column.integers.push_back(value);
        return true;
    }
    case ColumnType::Int64: {
        qint64 value = 0;
        if (!in.get(value)) return false;
        column.integers.push_back(value);
        return true;
    }
    case ColumnType::Boolean: {
        quint8 value = 0;
        if (!in.get(value) || value > 1) return false;
        column.integers.push_back(value);
        return true;
    }
    case ColumnType::Double: {
        double value = 0;
        if (!in.getDouble(value)) return false;
        column.reals.push_back(value);
        return true;
    }
    case ColumnType::DateTime: {
        qint64 value = 0;
        if (!in.get(value)) return false;
        column.times.push_back(value);
        return true;
    }
    case ColumnType::WideString:
    case ColumnType::WideMemo:
        column.texts.emplace_back();
        return in.getText(column.texts.back());
    }
    return false;
}

void Reserve(PacketColumn& column, ColumnType type, std::size_t rows)
{
    switch (type) {
    case ColumnType::Double:
        column.reals.reserve(rows);
        break;
    case ColumnType::DateTime:
        column.times.reserve(rows);
        break;
    case ColumnType::WideString:
    case ColumnType::WideMemo:
        column.texts.reserve(rows);
        break;
    default:
        column.integers.reserve(rows);
        break;
    }
}

} // namespace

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
                       QByteArray& packet)
{
    const std::vector<ColumnSource> sources = SourcesFor(columns);

    // One exact allocation: the packet of a large table is tens of megabytes.
    qsizetype size = sizeof kMagic + 4 + 4 + 8 + 4;
    qsizetype rowSize = 0;
    for (const ColumnDef& column : columns) {
        size += 4 + 2 * column.name.size() + 1 + 4;
        rowSize += FixedSize(column.type);
    }
    size += rowSize * qsizetype(rows.size());
    for (const ColumnSource& source : sources) {
        if (!IsText(source.type)) continue;
        for (const ItemRow& row : rows) {
            const QString* text = source.native ? NativeText(source.field, row) : nullptr;
            size += 2 * (text ? text->size() : SourceValue(source, row).toString().size());
        }
    }

    // Room to grow, so that a table gaining a few items does not move the
    // buffer at every save.
    if (packet.capacity() > 2 * size + (1 << 20))
        packet = QByteArray(); // the table shrank a lot: give the memory back
    if (packet.capacity() < size) packet.reserve(size + size / 8);
    packet.resize(size);
    Writer out(packet.data());
    for (const char c : kMagic)
        out.put<quint8>(quint8(c));
    out.put<quint32>(kPacketVersion);
    out.put<quint32>(quint32(columns.size()));
    for (const ColumnDef& column : columns) {
        out.putText(column.name);
        out.put<quint8>(quint8(column.type));
        out.put<quint32>(quint32(column.size));
    }
    out.put<quint64>(rows.size());
    for (const ItemRow& row : rows) {
        for (const ColumnSource& source : sources) {
            if (source.native)
                out.putNative(source.field, row);
            else
                out.putVariant(source.type, SourceValue(source, row));
        }
    }
    const qsizetype body = out.position() - packet.constData();
    Q_ASSERT(body == size - 4);
    out.put<quint32>(Checksum(packet.constData(), body));
}

std::optional<TablePacket> ParsePacket(QByteArrayView bytes)
{
    constexpr qsizetype kSmallest = sizeof kMagic + 4 + 4 + 8 + 4;
    if (bytes.size() < kSmallest) return std::nullopt;
    const char* begin = bytes.data();
    const char* end = begin + bytes.size() - 4;
    if (qFromLittleEndian<quint32>(end) != Checksum(begin, end - begin)) return std::nullopt;

    Reader in(begin, end);
    const char* magic = nullptr;
    quint32 version = 0;
    if (!in.getBytes(magic, sizeof kMagic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 ||
        !in.get(version) || version != kPacketVersion)
        return std::nullopt;

    TablePacket packet;
    if (!ReadColumns(in, packet.columns)) return std::nullopt;
    quint64 rowCount = 0;
    if (!in.get(rowCount)) return std::nullopt;
    qsizetype rowSize = 0;
    for (const ColumnDef& column : packet.columns)
        rowSize += FixedSize(column.type);
    // A row count the remaining bytes cannot hold is garbage; refuse it before
    // reserving memory for it.
    if (rowSize == 0 ? rowCount != 0 : rowCount > quint64(in.remaining() / rowSize))
        return std::nullopt;

    packet.rowCount = qsizetype(rowCount);
    packet.values.resize(packet.columns.size());
    for (qsizetype c = 0; c < packet.columns.size(); ++c)
        Reserve(packet.values[c], packet.columns[c].type, std::size_t(rowCount));
    for (quint64 r = 0; r < rowCount; ++r) {
        for (qsizetype c = 0; c < packet.columns.size(); ++c) {
            if (!ReadValue(in, packet.columns[c].type, packet.values[c])) return std::nullopt;
        }
    }
    if (!in.atEnd()) return std::nullopt;
    return packet;
}

} // namespace keepora
