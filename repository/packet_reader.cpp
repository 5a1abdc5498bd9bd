// Reading packets of both format versions, into columns or straight into rows.
#include "platform/process.h"
#include "repository/container_packet.h"
#include "repository/packet_layout.h"
#include "repository/packet_text.h"

#include <QSet>
#include <QVarLengthArray>
#include <QtEndian>
#include <climits>
#include <cstring>

namespace keepora {

using namespace packet;

namespace {

class Reader
{
public:
    Reader() = default;
    Reader(const char* begin, const char* end) : in_(begin), end_(end) {}

    qsizetype remaining() const { return end_ - in_; }
    const char* position() const { return in_; }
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
    bool getBytes(const char*& data, qsizetype length)
    {
        if (remaining() < length) return false;
        data = in_;
        in_ += length;
        return true;
    }

private:
    const char* in_ = nullptr;
    const char* end_ = nullptr;
};

// A text as stored: UTF-16 units in version 1, UTF-8 from version 2 on.
struct RawText
{
    const char* data = nullptr;
    qsizetype bytes = 0;
    // From version 3: the text is the first `bytes` bytes of the next text
    // column's, and `data` is not set yet.
    bool prefixOfNext = false;
};

bool GetRawText(Reader& in, quint32 version, RawText& text)
{
    quint32 length = 0;
    if (!in.get(length)) return false;
    text.prefixOfNext = version >= kPrefixVersion && (length & kPrefixOfNextText) != 0;
    if (text.prefixOfNext) {
        text.bytes = qsizetype(length & ~kPrefixOfNextText);
        text.data = nullptr;
        return true;
    }
    const qsizetype bytes = version == kFirstVersion ? 2 * qsizetype(length) : qsizetype(length);
    text.bytes = bytes;
    return in.getBytes(text.data, bytes);
}

bool DecodeRawText(const RawText& raw, quint32 version, QString& text)
{
    if (version != kFirstVersion) return DecodePacketText(raw.data, raw.bytes, text);
    const qsizetype units = raw.bytes / 2;
    text = QString(units, Qt::Uninitialized);
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        std::memcpy(text.data(), raw.data, std::size_t(raw.bytes));
    } else {
        for (qsizetype i = 0; i < units; ++i)
            text[i] = QChar(qFromLittleEndian<quint16>(raw.data + 2 * i));
    }
    return true;
}

struct Header
{
    quint32 version = 0;
    QList<ColumnDef> columns;
    quint64 rowCount = 0;
    Reader rows; // from the first row to the end of the last
};

bool ReadColumns(Reader& in, quint32 version, QList<ColumnDef>& columns)
{
    quint32 count = 0;
    if (!in.get(count) || count > kMaxColumns) return false;
    QSet<QString> names;
    for (quint32 i = 0; i < count; ++i) {
        ColumnDef column;
        RawText name;
        quint8 type = 0;
        quint32 size = 0;
        if (!GetRawText(in, version, name) || name.bytes == 0 ||
            name.bytes > 4 * qsizetype(kMaxNameLength) ||
            !DecodeRawText(name, version, column.name) ||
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

// The columns of the packet read last, so that a run of small packets of the
// same columns (the records of a journal) reads them once.
struct KnownColumns
{
    QByteArray head; // from the magic to the end of the columns
    quint32 version = 0;
    QList<ColumnDef> columns;
    std::vector<int> fields; // see OwnLayoutFields
};

std::vector<int> OwnLayoutFields(const QList<ColumnDef>& columns);

std::optional<Header> ReadHeader(QByteArrayView bytes, KnownColumns* known = nullptr)
{
    constexpr qsizetype kSmallest = sizeof kMagic + 4 + 4 + 8 + 4;
    if (bytes.size() < kSmallest) return std::nullopt;
    const char* begin = bytes.data();
    const char* end = begin + bytes.size() - 4;
    if (qFromLittleEndian<quint32>(end) != PacketChecksum(0, begin, end - begin))
        return std::nullopt;

    Header header;
    Reader in(begin, end);
    // The columns describe themselves to their end: the same bytes are the same columns.
    if (known && !known->head.isEmpty() && known->head.size() <= end - begin &&
        std::memcmp(begin, known->head.constData(), std::size_t(known->head.size())) == 0) {
        header.version = known->version;
        header.columns = known->columns;
        in = Reader(begin + known->head.size(), end);
    } else {
        const char* magic = nullptr;
        if (!in.getBytes(magic, sizeof kMagic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 ||
            !in.get(header.version) || header.version < kFirstVersion ||
            header.version > kPacketVersion || !ReadColumns(in, header.version, header.columns))
            return std::nullopt;
        if (known) {
            known->head = QByteArray(begin, in.position() - begin);
            known->version = header.version;
            known->columns = header.columns;
            known->fields = OwnLayoutFields(header.columns);
        }
    }

    const char* rowsEnd = end;
    if (header.version == kFirstVersion) {
        if (!in.get(header.rowCount)) return std::nullopt;
    } else {
        if (in.remaining() < 8) return std::nullopt;
        rowsEnd = end - 8;
        header.rowCount = qFromLittleEndian<quint64>(rowsEnd);
    }
    header.rows = Reader(end - in.remaining(), rowsEnd);

    qsizetype rowSize = 0;
    for (const ColumnDef& column : header.columns)
        rowSize += FixedSize(column.type);
    // A row count the remaining bytes cannot hold is garbage; refuse it before
    // reserving memory for it.
    const qsizetype room = header.rows.remaining();
    if (rowSize == 0 ? header.rowCount != 0 : header.rowCount > quint64(room / rowSize))
        return std::nullopt;
    return header;
}

// Reads the values of one row, handing each to the sink by column index.
template <typename Sink>
bool ReadRow(const QList<ColumnDef>& columns, quint32 version, Reader& in, Sink& sink)
{
    const qsizetype columnCount = columns.size();
    // A text that stands for the beginning of the next text column's.
    int prefixColumn = -1;
    qsizetype prefixBytes = 0;
    for (qsizetype c = 0; c < columnCount; ++c) {
        const int column = int(c);
        switch (columns[c].type) {
        case ColumnType::AutoInc:
        case ColumnType::Int32: {
            qint32 value = 0;
            if (!in.get(value)) return false;
            sink.integer(column, value);
            break;
        }
        case ColumnType::Int64: {
            qint64 value = 0;
            if (!in.get(value)) return false;
            sink.integer(column, value);
            break;
        }
        case ColumnType::Boolean: {
            quint8 value = 0;
            if (!in.get(value) || value > 1) return false;
            sink.integer(column, value);
            break;
        }
        case ColumnType::Double: {
            double value = 0;
            if (!in.getDouble(value)) return false;
            sink.real(column, value);
            break;
        }
        case ColumnType::DateTime: {
            qint64 value = 0;
            if (!in.get(value)) return false;
            sink.time(column, value);
            break;
        }
        case ColumnType::WideString:
        case ColumnType::WideMemo: {
            RawText raw;
            if (!GetRawText(in, version, raw)) return false;
            if (raw.prefixOfNext) {
                if (prefixColumn >= 0) return false; // the next text must be whole
                prefixColumn = column;
                prefixBytes = raw.bytes;
                break;
            }
            if (prefixColumn >= 0) {
                // Within the text, and not inside one of its characters.
                if (prefixBytes > raw.bytes ||
                    (prefixBytes < raw.bytes && (quint8(raw.data[prefixBytes]) & 0xC0) == 0x80) ||
                    !sink.text(prefixColumn, RawText{raw.data, prefixBytes}))
                    return false;
                prefixColumn = -1;
            }
            if (!sink.text(column, raw)) return false;
            break;
        }
        }
    }
    return prefixColumn < 0 && sink.endRow();
}

// Walks every value of every row, handing each to the sink by column index.
template <typename Sink> bool ReadRows(Header& header, Sink& sink)
{
    Reader& in = header.rows;
    for (quint64 r = 0; r < header.rowCount; ++r) {
        sink.beginRow(std::size_t(r));
        if (!ReadRow(header.columns, header.version, in, sink)) return false;
    }
    return in.atEnd();
}

QDateTime TimeFromValue(qint64 value)
{
    return value == kNullTime ? QDateTime() : QDateTime::fromMSecsSinceEpoch(value, Qt::UTC);
}

// Fills a TablePacket column by column.
class ColumnSink
{
public:
    ColumnSink(TablePacket& packet, quint32 version) : packet_(packet), version_(version)
    {
        const auto rows = std::size_t(packet.rowCount);
        packet.values.resize(packet.columns.size());
        for (qsizetype c = 0; c < packet.columns.size(); ++c) {
            PacketColumn& column = packet.values[c];
            switch (packet.columns[c].type) {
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
    }

    void beginRow(std::size_t) {}
    bool endRow() { return true; }
    void integer(int c, qint64 value) { packet_.values[c].integers.push_back(value); }
    void real(int c, double value) { packet_.values[c].reals.push_back(value); }
    void time(int c, qint64 value) { packet_.values[c].times.push_back(value); }
    bool text(int c, const RawText& raw)
    {
        return DecodeRawText(raw, version_, packet_.values[c].texts.emplace_back());
    }

private:
    TablePacket& packet_;
    quint32 version_;
};

// Decodes into the members of ItemRow. A text that repeats the one of the row
// before (the same application, the same window) shares its string instead
// of allocating another copy: loading a large table mostly costs fresh memory.
class RowSink
{
public:
    // `fields` and `batch` outlive the sink; the texts are carved from `batch`.
    RowSink(std::vector<ItemRow>& rows, const std::vector<int>& fields, quint32 version,
            CompactText::Batch& batch)
        : batch_(batch), rows_(rows), fields_(fields), previous_(qsizetype(fields.size())),
          version_(version)
    {
    }

    void beginRow(std::size_t r)
    {
        row_ = &rows_[r];
        before_ = r > 0 ? &rows_[r - 1] : nullptr;
        content_ = {};
        captionPending_ = false;
    }
    void integer(int c, qint64 value)
    {
        ItemRow& row = *row_;
        switch (fields_[c]) {
        case 0:
            row.ID = qint32(value);
            break;
        case 6:
            row.ContentType = qint32(value);
            break;
        case 7:
            row.Protected = value != 0;
            break;
        case 8:
            row.Favorite = value != 0;
            break;
        case 9:
            row.TimesUsed = value;
            break;
        case 13:
            row.WithReminder = qint32(value);
            break;
        case 14:
            row.EventType = qint32(value);
            break;
        default:
            break;
        }
    }
    void real(int, double value) { row_->ItemSize = value; }
    void time(int c, qint64 value)
    {
        (fields_[c] == 3 ? row_->LastUsed : row_->ReminderDate) = TimeFromValue(value);
    }
    bool text(int c, const RawText& raw)
    {
        const int field = fields_[c];
        RawText& previous = previous_[c];
        const bool repeated = before_ && raw.bytes == previous.bytes && raw.bytes > 0 &&
                              std::memcmp(raw.data, previous.data, std::size_t(raw.bytes)) == 0;
        previous = raw;
        // The caption waits for the text, whose beginning it mostly is.
        if (field == kCaptionField) {
            caption_ = raw;
            captionRepeated_ = repeated;
            captionPending_ = true;
            return true;
        }
        if (field == kContentField) content_ = raw;
        CompactText& text = *NativeText(field, *row_);
        if (repeated) {
            text = *NativeText(field, *before_);
            return true;
        }
        return decode(raw, text);
    }
    bool endRow()
    {
        if (!captionPending_) return true;
        captionPending_ = false;
        ItemRow& row = *row_;
        if (version_ != kFirstVersion && IsPrefix(caption_, content_)) {
            row.Caption = row.TheContent.prefix(caption_.bytes);
            return true;
        }
        if (captionRepeated_) {
            row.Caption = before_->Caption;
            return true;
        }
        if (!decode(caption_, row.Caption)) return false;
        if (row.Caption.isPrefixOf(row.TheContent))
            row.Caption = row.TheContent.prefix(row.Caption.byteCount());
        return true;
    }
    // The bytes of the row before moved: compare no text with them.
    void forgetPrevious() { std::fill(previous_.begin(), previous_.end(), RawText{}); }

private:
    static constexpr int kCaptionField = 1;
    static constexpr int kContentField = 2;

    // True when the bytes of `prefix` begin `whole` and end where one of its
    // characters ends.
    static bool IsPrefix(const RawText& prefix, const RawText& whole)
    {
        if (prefix.bytes == 0 || prefix.bytes > whole.bytes ||
            std::memcmp(prefix.data, whole.data, std::size_t(prefix.bytes)) != 0)
            return false;
        return prefix.bytes == whole.bytes || (quint8(whole.data[prefix.bytes]) & 0xC0) != 0x80;
    }

    bool decode(const RawText& raw, CompactText& text)
    {
        if (version_ == kFirstVersion) {
            QString decoded;
            if (!DecodeRawText(raw, version_, decoded)) return false;
            text = decoded;
            return true;
        }
        if (PacketTextUnits(raw.data, raw.bytes) < 0) return false;
        text = batch_.make(raw.data, raw.bytes);
        return true;
    }

    CompactText::Batch& batch_;
    std::vector<ItemRow>& rows_;
    const std::vector<int>& fields_; // column index -> ItemRow member
    QVarLengthArray<RawText, 16> previous_;
    quint32 version_;
    ItemRow* row_ = nullptr;
    const ItemRow* before_ = nullptr;
    RawText caption_;
    RawText content_;
    bool captionPending_ = false;
    bool captionRepeated_ = false;
};

// For every packet column its ItemRow member, when the packet has exactly
// the table's columns; empty otherwise.
std::vector<int> OwnLayoutFields(const QList<ColumnDef>& columns)
{
    const QList<ColumnDef>& own = ItemColumns();
    if (columns.size() != own.size()) return {};
    std::vector<int> fields;
    std::vector<bool> taken(std::size_t(own.size()), false);
    for (const ColumnDef& column : columns) {
        const int field = ItemColumnIndex(column.name);
        if (field < 0 || taken[std::size_t(field)] || own[field].type != column.type ||
            own[field].size != column.size)
            return {};
        taken[std::size_t(field)] = true;
        fields.push_back(field);
    }
    return fields;
}

} // namespace

std::optional<TablePacket> ParsePacket(QByteArrayView bytes)
{
    std::optional<Header> header = ReadHeader(bytes);
    if (!header) return std::nullopt;
    TablePacket packet;
    packet.columns = header->columns;
    packet.rowCount = qsizetype(header->rowCount);
    ColumnSink sink(packet, header->version);
    if (!ReadRows(*header, sink)) return std::nullopt;
    return packet;
}

namespace {

// The bytes of a PacketSource from a position on, refilled as they are used.
class Window
{
public:
    Window(PacketSource& source, qint64 limit) : source_(source), limit_(limit) {}

    const char* begin() const { return buffer_.constData() + used_; }
    const char* end() const { return buffer_.constData() + filled_; }
    // Every byte up to the limit has been read into the window.
    bool exhausted() const { return read_ == limit_; }
    void consume(const char* to) { used_ = to - buffer_.constData(); }
    quint32 checksum() const { return crc_; }

    // Reads more: keeps the bytes not used yet and adds at least as many
    // again, growing the window when one row fills it.
    bool refill()
    {
        const qsizetype kept = filled_ - used_;
        if (buffer_.isEmpty())
            buffer_.resize(kFirstSize);
        else if (kept * 2 > buffer_.size())
            buffer_.resize(buffer_.size() * 2);
        if (kept > 0 && used_ > 0)
            std::memmove(buffer_.data(), buffer_.constData() + used_, std::size_t(kept));
        used_ = 0;
        filled_ = kept;
        const qsizetype length = qsizetype(std::min<qint64>(buffer_.size() - kept, limit_ - read_));
        if (length > 0 && !source_.read(buffer_.data() + filled_, length)) return false;
        crc_ = PacketChecksum(crc_, buffer_.constData() + filled_, length);
        filled_ += length;
        read_ += length;
        return true;
    }

private:
    static constexpr qsizetype kFirstSize = 1 << 20;
    PacketSource& source_;
    const qint64 limit_;
    QByteArray buffer_;
    qsizetype used_ = 0;
    qsizetype filled_ = 0;
    qint64 read_ = 0;
    quint32 crc_ = 0;
};

} // namespace

namespace {

// The rows of a packet read through a window. With `take`, rows are handed
// on in batches as they are read (all but the last, which the next one may
// share texts with) and `rows` ends up empty; without, `rows` gets them all.
PacketRows StreamRows(PacketSource& source, std::vector<ItemRow>& rows,
                      const std::function<void(const ItemRow&)>* take)
{
    // Row count (8 bytes) and checksum (4 bytes) follow the rows.
    constexpr qint64 kTail = 12;
    const qint64 total = source.size();
    if (total < qint64(sizeof kMagic + 4 + 4) + kTail) return PacketRows::Invalid;
    const qint64 rowsEnd = total - kTail;
    Window window(source, rowsEnd);
    if (!window.refill()) return PacketRows::Invalid;

    // The columns are read from the first window; a packet whose columns do
    // not fit in it, or of another version, is read whole.
    Reader in(window.begin(), window.end());
    const char* magic = nullptr;
    quint32 version = 0;
    QList<ColumnDef> columns;
    if (!in.getBytes(magic, sizeof kMagic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 ||
        !in.get(version) || version == kFirstVersion || version > kPacketVersion ||
        !ReadColumns(in, version, columns))
        return PacketRows::OtherLayout;
    std::vector<int> fields = OwnLayoutFields(columns);
    if (fields.empty()) return PacketRows::OtherLayout;
    window.consume(in.position());

    constexpr std::size_t kBatch = 1024;
    std::vector<ItemRow> read;
    if (take) {
        read.reserve(kBatch);
    } else {
        // About as many rows as the packet holds with short texts: one more
        // reservation at most for longer ones, and never more than its size allows.
        qsizetype rowSize = 0;
        for (const ColumnDef& column : columns)
            rowSize += FixedSize(column.type);
        read.reserve(std::size_t(rowsEnd / (rowSize + 64)));
        PreferHugePages(read.data(), read.capacity() * sizeof(ItemRow));
    }
    quint64 count = 0;
    CompactText::Batch batch;
    RowSink sink(read, fields, version, batch);
    for (;;) {
        Reader row(window.begin(), window.end());
        if (row.atEnd() && window.exhausted()) break;
        read.emplace_back();
        sink.beginRow(read.size() - 1);
        if (ReadRow(columns, version, row, sink)) {
            window.consume(row.position());
            ++count;
            if (take && read.size() == kBatch) {
                for (std::size_t r = 0; r + 1 < read.size(); ++r)
                    (*take)(read[r]);
                read.erase(read.begin(), read.end() - 1);
            }
            continue;
        }
        // The row goes on beyond the window, or it is broken.
        read.pop_back();
        if (window.exhausted() || !window.refill()) return PacketRows::Invalid;
        sink.forgetPrevious();
    }

    char tail[kTail];
    if (!source.read(tail, kTail)) return PacketRows::Invalid;
    const quint32 crc = PacketChecksum(window.checksum(), tail, 8);
    if (qFromLittleEndian<quint64>(tail) != count || qFromLittleEndian<quint32>(tail + 8) != crc)
        return PacketRows::Invalid;
    if (take) {
        for (const ItemRow& row : read)
            (*take)(row);
        read.clear();
    } else {
        // The reservation was generous and is taken in huge pages: the end
        // past the rows goes back until rows are added there.
        ReleaseUnusedPages(read.data() + read.size(),
                           (read.capacity() - read.size()) * sizeof(ItemRow));
    }
    rows = std::move(read);
    return PacketRows::Read;
}

} // namespace

PacketRows StreamPacketRows(PacketSource& source, std::vector<ItemRow>& rows)
{
    return StreamRows(source, rows, nullptr);
}

PacketRows StreamEachPacketRow(PacketSource& source,
                               const std::function<void(const ItemRow&)>& take)
{
    std::vector<ItemRow> none;
    return StreamRows(source, none, &take);
}

bool PacketIntact(PacketSource& source)
{
    const qint64 total = source.size();
    if (total < 4) return false;
    std::vector<char> buffer(std::size_t(1) << 20);
    quint32 crc = 0;
    for (qint64 at = 0; at < total - 4;) {
        const auto length = qsizetype(std::min<qint64>(qint64(buffer.size()), total - 4 - at));
        if (!source.read(buffer.data(), length)) return false;
        crc = PacketChecksum(crc, buffer.data(), length);
        at += length;
    }
    char stored[4];
    return source.read(stored, 4) && qFromLittleEndian<quint32>(stored) == crc;
}

PacketRows ReadPacketRows(QByteArrayView bytes, std::vector<ItemRow>& rows)
{
    std::optional<Header> header = ReadHeader(bytes);
    if (!header) return PacketRows::Invalid;
    std::vector<int> fields = OwnLayoutFields(header->columns);
    if (fields.empty()) return PacketRows::OtherLayout;

    std::vector<ItemRow> read(std::size_t(header->rowCount));
    CompactText::Batch batch;
    RowSink sink(read, fields, header->version, batch);
    if (!ReadRows(*header, sink)) return PacketRows::Invalid;
    rows = std::move(read);
    return PacketRows::Read;
}

struct PacketRowReader::State
{
    CompactText::Batch batch;
    KnownColumns known;
    std::vector<ItemRow> row = std::vector<ItemRow>(1);
};

PacketRowReader::PacketRowReader() : state_(std::make_unique<State>()) {}

PacketRowReader::~PacketRowReader() = default;

PacketRows PacketRowReader::readOne(QByteArrayView bytes, ItemRow& row)
{
    State& state = *state_;
    std::optional<Header> header = ReadHeader(bytes, &state.known);
    if (!header) return PacketRows::Invalid;
    if (state.known.fields.empty()) return PacketRows::OtherLayout;
    if (header->rowCount != 1) return PacketRows::Invalid;
    state.row.front() = ItemRow();
    RowSink sink(state.row, state.known.fields, header->version, state.batch);
    if (!ReadRows(*header, sink)) return PacketRows::Invalid;
    row = std::move(state.row.front());
    return PacketRows::Read;
}

} // namespace keepora
