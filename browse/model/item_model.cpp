/*
 * Offers the rows of an ItemTable to Qt views as a flat table with one column per field. The model
 * keeps no copy of the rows: it registers as an observer of the table, and the row callbacks at
 * the end turn the table's changes into the begin and end calls Qt requires. data() reads the row
 * afresh for each role, giving raw values for sorting and formatted text or small pictures for
 * display. Icons and formatted times are cached and dropped when their source or pattern changes.
 * Edits are not written here but handed to postEdit.
 */
#include "browse/model/item_model.h"

#include "browse/model/date_format.h"
#include "settings/translate.h"

#include <QIcon>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <limits>

namespace keepora {

namespace {
// The pixmap is cleared first because a new QPixmap has undefined content.
QPixmap Drawn(const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return pixmap;
}
} // namespace

// The table is held by reference and must outlive the model, whose destructor still calls it.
ItemModel::ItemModel(ItemTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table)
{
    setDateTimeFormat(QStringLiteral("dd/mm/yyyy"), QStringLiteral("hh:nn"));
    table_.addObserver(this);
}

ItemModel::~ItemModel()
{
    // Without this the table would go on calling a destroyed observer.
    table_.removeObserver(this);
}

void ItemModel::setIconSource(std::function<QPixmap(int)> source)
{
    iconSource_ = std::move(source);
    iconsChanged();
}

void ItemModel::iconsChanged()
{
    // No view has drawn an icon since the last change (as at start): none
    // needs telling, and telling the sorting proxies about every row costs
    // tens of milliseconds in a large history.
    if (icons_.isEmpty()) return;
    icons_.clear();
    // The two icon columns are neighbours, so one range covers both.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, ColIcon), index(rowCount() - 1, ColContentType),
                           {Qt::DecorationRole});
}

void ItemModel::setDateTimeFormat(const QString& date, const QString& time)
{
    // Date and time are joined before the conversion, so the cache and the comparison below need
    // only one pattern.
    const QString pattern = QtDateTimePattern(date + QLatin1Char(' ') + time);
    // Every proxy above sorts again on this signal: nothing to say when
    // nothing changes.
    if (pattern == dateTimePattern_) return;
    dateTimePattern_ = pattern;
    // The cached texts were made with the old pattern and must go before views ask again.
    shownTimes_.clear();
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, ColLastUsed), index(rowCount() - 1, ColLastUsed),
                           {Qt::DisplayRole});
}

int ItemModel::rowOfId(qint32 id) const
{
    // Rows are in ascending ID order.
    const auto& rows = table_.rows();
    // The search finds the first ID not below `id`, which may be a different one. With IDs 3, 7
    // and 9, looking for 7 gives row 1, while 8 lands on 9 and gives -1.
    auto it = std::lower_bound(rows.begin(), rows.end(), id,
                               [](const ItemRow& row, qint32 value) { return row.ID < value; });
    return it != rows.end() && it->ID == id ? static_cast<int>(it - rows.begin()) : -1;
}

// The names stand in the order of the column enum, so a new column needs its name at the same
// position. They are not translated; headerData() falls back on them.
QString ItemModel::columnName(int column)
{
    static const char* const names[ColumnCount] = {"ID",
                                                   "Icon",
                                                   "ContentType",
                                                   "Protected",
                                                   "Caption",
                                                   "CopiedFrom",
                                                   "ApplicationName",
                                                   "LastUsed",
                                                   "Group",
                                                   "ItemSize",
                                                   "WithReminder",
                                                   "ReminderDate",
                                                   "Favorite",
                                                   "TimesUsed",
                                                   "Notes"};
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(names[column]) : QString();
}

int ItemModel::rowCount(const QModelIndex& parent) const
{
    // Between rowsAboutToBeReset() and rowsReset() the model claims to be empty, so data() does
    // not reach into rows that are being replaced.
    return parent.isValid() || resetting_ ? 0 : table_.totalCount();
}

int ItemModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QPixmap ItemModel::iconPicture(int contentType) const
{
    auto it = icons_.constFind(contentType);
    if (it != icons_.constEnd()) return *it;
    const QPixmap picture = iconSource_ ? iconSource_(contentType) : QPixmap();
    // An empty picture is stored too, so the source is asked once per content type until
    // iconsChanged().
    icons_.insert(contentType, picture);
    return picture;
}

// Invalid times give empty text. The cache key is the moment in UTC milliseconds, so equal times
// in different rows share one entry.
QString ItemModel::formatDateTime(const QDateTime& utc) const
{
    if (!utc.isValid()) return {};
    // A view asks for the same cells again and again while it paints and
    // scrolls; turning a time into local text is the dear part.
    const qint64 key = utc.toMSecsSinceEpoch();
    if (auto it = shownTimes_.constFind(key); it != shownTimes_.constEnd()) return *it;
    // The cache is emptied as a whole at 4096 entries, which bounds its size without tracking
    // which entries are old.
    if (shownTimes_.size() >= 4096) shownTimes_.clear();
    const QString text = utc.toLocalTime().toString(dateTimePattern_);
    shownTimes_.insert(key, text);
    return text;
}

// For a reminder 90 seconds from `now`, 90000 ms / 60000 gives 1.5, shown as "1.50 minute(s)
// remaining" after the date.
QString ItemModel::reminderHint(const ItemRow& row, const QDateTime& now) const
{
    if (row.WithReminder != 4 || !row.ReminderDate.isValid())
        return Translate(QStringLiteral("No reminder for this item"));
    // Without sign: a reminder that is past shows its distance from now too.
    const double minutes = std::abs(double(now.msecsTo(row.ReminderDate))) / 60000.0;
    QLocale locale;
    // Clearing the omit flag turns digit grouping on: 1500 minutes read "1,500.00" in an English
    // locale.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return formatDateTime(row.ReminderDate) + QStringLiteral(" (") +
           locale.toString(minutes, 'f', 2) + QLatin1Char(' ') +
           Translate(QStringLiteral("minute(s) remaining")) + QLatin1Char(')');
}

QString ItemModel::formatSize(double kb)
{
    return QLocale().toString(kb, 'f', 2);
}

QPixmap ItemModel::protectedMark()
{
    // Made at the first call and then shared, since a QPixmap can only be created once the GUI
    // application exists. The same holds for the other two marks.
    static const QPixmap mark = Drawn([](QPainter& p) {
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.6));
        // Qt counts angles in sixteenths of a degree, so this is the upper half of the ellipse.
        // Its middle is at y = 1.5 + 8 / 2 = 5.5, where the two lines take over.
        p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
        p.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
        p.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xd4, 0xa0, 0x17));
        // Drawn last, so that the body starting at y = 7 covers the line ends at 7.5.
        p.drawRoundedRect(QRectF(2.5, 7, 11, 8), 1.5, 1.5);
    });
    return mark;
}

QPixmap ItemModel::favoriteMark()
{
    static const QPixmap mark = Drawn([](QPainter& p) {
        QPainterPath star;
        // Ten points, 36 degrees apart, alternate between the outer radius 7.5 and the inner 3.2.
        // The first is at -90 degrees, the top tip: (8, 8.5 - 7.5) = (8, 1).
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 3.2 : 7.5;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF point(8 + r * std::cos(a), 8.5 + r * std::sin(a));
            i ? star.lineTo(point) : star.moveTo(point);
        }
        star.closeSubpath();
        p.setPen(QPen(QColor(0xb8, 0x86, 0x0b), 1));
        p.setBrush(QColor(0xff, 0xc8, 0x20));
        p.drawPath(star);
    });
    return mark;
}

QPixmap ItemModel::reminderMark()
{
    static const QPixmap mark = Drawn([](QPainter& p) {
        p.setPen(QPen(QColor(0x2b, 0x6c, 0xb0), 1.6));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(2, 2, 12, 12));
        // Both hands start at (8, 8), the centre of the circle.
        p.drawLine(QPointF(8, 8), QPointF(8, 4.5));
        p.drawLine(QPointF(8, 8), QPointF(10.5, 9.5));
    });
    return mark;
}

// The checks on the row come first, because rowAt() is called with it unconditionally afterwards.
// IdRole gives the item's ID whatever the column, so callers need not build an index for the ID
// column.
QVariant ItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ItemRow& row = rowAt(index.row());
    const int column = index.column();
    if (role == IdRole) return row.ID;
    // Raw values, because formatted text would sort wrongly: "10.00" comes before "9.00" as text.
    // ItemGrouping builds its keys from this role as well.
    if (role == SortRole) {
        switch (column) {
        case ColID:
            return row.ID;
        case ColIcon:
        case ColContentType:
            return row.ContentType;
        case ColProtected:
            return row.Protected;
        case ColCaption:
            return row.Caption.toString();
        case ColCopiedFrom:
            return row.CopiedFrom.toString();
        case ColApplicationName:
            return row.ApplicationName.toString();
        case ColLastUsed:
            return row.LastUsed;
        case ColGroup:
            return row.Group.toString();
        case ColItemSize:
            return row.ItemSize;
        case ColWithReminder:
            return row.WithReminder;
        case ColReminderDate:
            return row.ReminderDate;
        case ColFavorite:
            return row.Favorite;
        case ColTimesUsed:
            return row.TimesUsed;
        case ColNotes:
            return row.Notes.toString();
        default:
            return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (column) {
        case ColID:
            return row.ID;
        case ColCaption:
            return row.Caption.toString();
        case ColCopiedFrom:
            return row.CopiedFrom.toString();
        case ColApplicationName:
            return row.ApplicationName.toString();
        case ColLastUsed:
            return formatDateTime(row.LastUsed);
        case ColGroup:
            return row.Group.toString();
        case ColItemSize:
            return formatSize(row.ItemSize);
        case ColReminderDate:
            return formatDateTime(row.ReminderDate);
        case ColTimesUsed:
            return QString::number(row.TimesUsed);
        case ColNotes:
            return row.Notes.toString();
        // The columns that show only a picture have no text; their content comes from the
        // decoration and accessible roles.
        default:
            return {};
        }
    case Qt::DecorationRole:
        switch (column) {
        case ColIcon:
        case ColContentType:
            return iconPicture(row.ContentType);
        case ColProtected:
            // An empty QVariant leaves the cell blank, so a mark appears only where the flag is
            // set.
            return row.Protected ? QVariant(protectedMark()) : QVariant();
        case ColFavorite:
            return row.Favorite ? QVariant(favoriteMark()) : QVariant();
        case ColWithReminder:
            return row.WithReminder == 4 ? QVariant(reminderMark()) : QVariant();
        default:
            return {};
        }
    case Qt::ToolTipRole:
        switch (column) {
        case ColCaption:
            return row.Caption.toString();
        case ColCopiedFrom:
            return row.CopiedFrom.toString();
        case ColApplicationName:
            return row.ApplicationName.toString();
        case ColNotes:
            return row.Notes.toString();
        case ColWithReminder:
            // Worked out at each request, because the distance to the reminder changes with the
            // clock.
            return reminderHint(row, now());
        default:
            return {};
        }
    // Puts the pictures into words for assistive tools; columns that have text fall back on what
    // they display.
    case Qt::AccessibleTextRole:
        switch (column) {
        case ColIcon:
        case ColContentType:
            return QString::number(row.ContentType);
        case ColProtected:
            return row.Protected ? Translate(QStringLiteral("Protected")) : QString();
        case ColFavorite:
            return row.Favorite ? Translate(QStringLiteral("Favorite")) : QString();
        case ColWithReminder:
            return row.WithReminder == 4 ? Translate(QStringLiteral("Reminder")) : QString();
        default:
            return data(index, Qt::DisplayRole);
        }
    case Qt::TextAlignmentRole:
        switch (column) {
        case ColItemSize:
        case ColTimesUsed:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        case ColProtected:
        case ColFavorite:
        case ColWithReminder:
            return int(Qt::AlignCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    default:
        return {};
    }
}

// The icon columns have no visible caption but still answer the accessible role.
QVariant ItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (section) {
        case ColIcon:
            return role == Qt::DisplayRole ? QString() : Translate(QStringLiteral("Icon"));
        case ColContentType:
            return role == Qt::DisplayRole ? QString() : QStringLiteral("*");
        case ColCopiedFrom:
            return Translate(QStringLiteral("Copied From"));
        case ColApplicationName:
            return Translate(QStringLiteral("Application Name"));
        case ColLastUsed:
            return Translate(QStringLiteral("Last Used"));
        case ColItemSize:
            return Translate(QStringLiteral("Size (KB)"));
        case ColWithReminder:
            return Translate(QStringLiteral("Reminder"));
        case ColTimesUsed:
            return Translate(QStringLiteral("Times Copied"));
        // An empty caption shows the field's name.
        default:
            return columnName(section);
        }
    }
    return {};
}

// Group and Notes are the editable columns, and setData() relies on this test to refuse the
// others.
Qt::ItemFlags ItemModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == ColGroup || index.column() == ColNotes) flags |= Qt::ItemIsEditable;
    return flags;
}

// Returns true when the edit was handed on or nothing needed changing. The row is not touched and
// no signal is sent here: views see the new text when the table reports the change through
// rowChanged(). Without a postEdit handler every edit is refused.
bool ItemModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || !postEdit) return false;
    QString text = value.toString();
    // The group is cut to 50 characters before the comparison, so a longer entry whose first 50
    // match the stored group posts nothing.
    if (index.column() == ColGroup) text = text.left(50);
    const ItemRow& row = rowAt(index.row());
    if ((index.column() == ColGroup ? row.Group : row.Notes) == text) return true;
    postEdit(row.ID, index.column(), text);
    return true;
}

// To be called while the old rows are still in place; rowsReset() ends what is begun here.
void ItemModel::rowsAboutToBeReset()
{
    beginResetModel();
    resetting_ = true;
}

// Items without a valid time get the smallest key and so rank below every dated one.
qint64 ItemModel::LastUsedKey(const ItemRow& row)
{
    return row.LastUsed.isValid() ? row.LastUsed.toMSecsSinceEpoch()
                                  : std::numeric_limits<qint64>::min();
}

void ItemModel::rowsReset()
{
    // A reset that was not announced is begun here, so that begin and end stay paired.
    if (!resetting_) beginResetModel();
    // Cleared before endResetModel(), because views ask for rowCount() during that call and would
    // otherwise find no rows.
    resetting_ = false;
    endResetModel();
}

// Qt needs this call before the table grows and rowInserted() after it. An unpaired call would
// leave views and proxies with wrong row numbers.
void ItemModel::rowAboutToBeInserted(int index)
{
    beginInsertRows({}, index, index);
}

void ItemModel::rowInserted(int)
{
    endInsertRows();
}

// Reports the whole row, as the callback does not say which field changed. ItemGrouping therefore
// checks the row's group on each such change.
void ItemModel::rowChanged(int index)
{
    Q_EMIT dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
}

// `index` is the position the row still holds; the table removes it between this call and
// rowRemoved().
void ItemModel::rowAboutToBeRemoved(int index)
{
    beginRemoveRows({}, index, index);
}

void ItemModel::rowRemoved(int)
{
    endRemoveRows();
}

} // namespace keepora
