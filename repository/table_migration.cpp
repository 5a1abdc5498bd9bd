/*
 * Turns the columns of a decoded packet into item rows. Convert first settles which packet column
 * feeds which table column, then walks the rows once and lets Assign fetch each value through a
 * ColumnReader. Texts are moved out of the packet rather than copied, so a packet can be converted
 * only once. LayoutMatches and DropsColumns look at the column definitions alone and leave the
 * values untouched.
 */
#include "repository/table_migration.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cmath>
#include <limits>

namespace keepora {

namespace {

constexpr qint64 kEventIntervalMs = 50;

enum class Kind
{
    Number,
    Text,
    Time
};

Kind KindOf(ColumnType type)
{
    switch (type) {
    case ColumnType::WideString:
    case ColumnType::WideMemo:
        return Kind::Text;
    case ColumnType::DateTime:
        return Kind::Time;
    // Everything else counts as a number, so a new text or time type needs its own case above, or
    // it would be read from the numeric values.
    default:
        return Kind::Number;
    }
}

// For every table column, the packet column its values come from (-1: none).
std::vector<int> SourceColumns(const QList<ColumnDef>& packetColumns)
{
    std::vector<int> sources(ItemColumns().size(), -1);
    for (int c = 0; c < packetColumns.size(); ++c) {
        const int field = ItemColumnIndex(packetColumns[c].name);
        // The kinds must agree because Assign picks the reader method by field alone. If two
        // packet columns share a name and kind, the later one wins.
        if (field >= 0 && KindOf(ItemColumns()[field].type) == KindOf(packetColumns[c].type))
            sources[field] = c;
    }
    return sources;
}

// Limits instead of wrapping: 3000000000 read into a qint32 becomes 2147483647.
template <typename T> T Clamped(qint64 value)
{
    return static_cast<T>(
        std::clamp<qint64>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Reads one packet column as the kind of its table column.
class ColumnReader
{
public:
    // Keeps a reference into the packet, which must outlive the reader.
    ColumnReader(TablePacket& packet, int column)
        : values_(packet.values[column]), type_(packet.columns[column].type)
    {
    }

    qint64 integer(qsizetype row) const
    {
        if (type_ != ColumnType::Double) return values_.integers[row];
        const double value = values_.reals[row];
        if (std::isnan(value)) return 0;
        // The bounds lie just inside the qint64 range, so llround cannot overflow; halves round
        // away from zero, 2.5 to 3.
        return static_cast<qint64>(std::llround(std::clamp(value, -9.2e18, 9.2e18)));
    }
    double real(qsizetype row) const
    {
        return type_ == ColumnType::Double ? values_.reals[row] : double(values_.integers[row]);
    }
    // Takes the text out of the packet although the method is const, since values_ is a reference;
    // call it once per cell.
    QString takeText(qsizetype row) const { return std::move(values_.texts[row]); }
    QDateTime time(qsizetype row) const
    {
        const qint64 value = values_.times[row];
        return value == kNullTime ? QDateTime() : QDateTime::fromMSecsSinceEpoch(value, Qt::UTC);
    }

private:
    PacketColumn& values_;
    ColumnType type_;
};

void Assign(ItemRow& row, int field, const ColumnReader& in, qsizetype r)
{
    // The numbers are positions in ItemColumns(), so a change of the column order there must be
    // repeated here.
    switch (field) {
    case 0:
        row.ID = Clamped<qint32>(in.integer(r));
        break;
    case 1:
        row.Caption = in.takeText(r);
        break;
    case 2:
        row.TheContent = in.takeText(r);
        break;
    case 3:
        row.LastUsed = in.time(r);
        break;
    case 4:
        row.CopiedFrom = in.takeText(r);
        break;
    case 5:
        row.Group = in.takeText(r);
        break;
    case 6:
        row.ContentType = Clamped<qint32>(in.integer(r));
        break;
    case 7:
        // A real column is rounded first, so 0.4 reads as false.
        row.Protected = in.integer(r) != 0;
        break;
    case 8:
        row.Favorite = in.integer(r) != 0;
        break;
    case 9:
        row.TimesUsed = in.integer(r);
        break;
    case 10:
        row.ApplicationName = in.takeText(r);
        break;
    case 11:
        row.ReminderDate = in.time(r);
        break;
    case 12:
        row.ItemSize = in.real(r);
        break;
    case 13:
        row.WithReminder = Clamped<qint32>(in.integer(r));
        break;
    case 14:
        row.EventType = Clamped<qint32>(in.integer(r));
        break;
    case 15:
        row.Notes = in.takeText(r);
        break;
    default:
        break;
    }
}

std::vector<ItemRow> Convert(TablePacket& packet, bool keepIds)
{
    const std::vector<int> sources = SourceColumns(packet.columns);
    std::vector<std::pair<int, ColumnReader>> readers;
    // Starting at 1 leaves out the ID column, whose values are replaced by row numbers below.
    for (int field = keepIds ? 0 : 1; field < int(sources.size()); ++field) {
        if (sources[field] >= 0) readers.emplace_back(field, ColumnReader(packet, sources[field]));
    }

    std::vector<ItemRow> rows(std::size_t(packet.rowCount));
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (qsizetype r = 0; r < packet.rowCount; ++r) {
        ItemRow& row = rows[std::size_t(r)];
        for (const auto& [field, reader] : readers)
            Assign(row, field, reader, r);
        if (!keepIds) {
            row.ID = static_cast<qint32>(r + 1);
            // Checking the clock per row costs more than the rows themselves.
            if ((r & 1023) == 0 && sinceEvents.elapsed() >= kEventIntervalMs &&
                QCoreApplication::instance()) {
                // User input waits: a click must not act on a table still being loaded.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                // Restarted after the events have run, so the time they took does not shorten the
                // next stretch of conversion.
                sinceEvents.restart();
            }
        }
    }
    return rows;
}

} // namespace

bool LayoutMatches(const QList<ColumnDef>& packetColumns)
{
    // Positions are not compared: the same columns in another order still match.
    if (packetColumns.size() != ItemColumns().size()) return false;
    return std::all_of(packetColumns.begin(), packetColumns.end(), [](const ColumnDef& column) {
        const int field = ItemColumnIndex(column.name);
        return field >= 0 && ItemColumns()[field].type == column.type &&
               ItemColumns()[field].size == column.size;
    });
}

bool DropsColumns(const QList<ColumnDef>& packetColumns)
{
    const std::vector<int> sources = SourceColumns(packetColumns);
    for (int c = 0; c < packetColumns.size(); ++c) {
        // A column displaced by a later one of the same name counts as dropped too.
        if (std::find(sources.begin(), sources.end(), c) == sources.end()) return true;
    }
    return false;
}

std::vector<ItemRow> TakeRows(TablePacket&& packet)
{
    return Convert(packet, true);
}

std::vector<ItemRow> MigrateRows(TablePacket&& packet)
{
    return Convert(packet, false);
}

} // namespace keepora
