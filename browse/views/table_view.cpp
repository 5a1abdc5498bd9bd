/*
 * Shows the items as a sortable table with optional grouping, a period filter, value filters and a
 * layout that can be turned into bytes and back. Rows pass through a chain of models: the item
 * model, the search filter, sort_ (which also applies the period and value filters) and, while a
 * column is grouped, grouping_ on top. Indexes have to be mapped through these in order, downwards
 * or upwards. The filter settings are held in the view, for the menu and the saved layout, and
 * again in sort_, which decides on rows; the setters update both before they signal.
 */
#include "browse/views/table_view.h"

#include "browse/model/item_grouping.h"
#include "browse/model/item_model.h"
#include "browse/model/item_search.h"
#include "settings/translate.h"

#include <QComboBox>
#include <QDataStream>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>

namespace keepora {

namespace {
constexpr int kRowHeight = 28;
// Leads every saved layout; restoreLayout refuses bytes that start with another value.
constexpr quint32 kLayoutMagic = 0x4b504c31; // "KPL1"

// One text line per cell, every row the same height; the group cell is
// edited in a drop-down of the known group names.
class RowDelegate : public QStyledItemDelegate
{
public:
    // The function is held by reference, not copied, so one assigned to the view's groupNames
    // later is used by the next editor. The referenced object must stay alive as long as editors
    // can be opened.
    RowDelegate(std::function<QStringList()>& groupNames, QObject* parent)
        : QStyledItemDelegate(parent), groupNames_(groupNames)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        if (index.column() != ItemModel::ColGroup)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("groupEditor"));
        box->setEditable(true);
        // A typed name goes to the model through setModelData, so the box need not add it to its
        // own list.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->lineEdit()->setMaxLength(kMaxGroupName);
        box->setAccessibleName(Translate(QStringLiteral("Group")));
        if (groupNames_) box->addItems(groupNames_());
        return box;
    }
    // Both directions use the edit text rather than the chosen list entry, so a group name that is
    // not in the list can be shown and stored too.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setEditText(index.data(Qt::EditRole).toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentText(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    static constexpr int kMaxGroupName = 50;
    std::function<QStringList()>& groupNames_;
};

// The row member a text column shows; nullptr for the other columns.
CompactText ItemRow::*TextMember(int column)
{
    switch (column) {
    case ItemModel::ColCaption:
        return &ItemRow::Caption;
    case ItemModel::ColCopiedFrom:
        return &ItemRow::CopiedFrom;
    case ItemModel::ColApplicationName:
        return &ItemRow::ApplicationName;
    case ItemModel::ColGroup:
        return &ItemRow::Group;
    case ItemModel::ColNotes:
        return &ItemRow::Notes;
    default:
        return nullptr;
    }
}

// As QString::compare(a, b, Qt::CaseInsensitive), on ASCII texts without
// making strings.
int CompareIgnoringCase(const CompactText& a, const CompactText& b)
{
    // Folds A to Z by adding 32 to the byte, so "Abc" against "abD" is equal for two letters and
    // then gives -1, as c comes before d. When the shared length is equal the shorter text goes
    // first: "ab" comes before "ABC". If either text is not ASCII, both go through QString.
    if (a.isAscii() && b.isAscii()) {
        const char* x = a.bytes();
        const char* y = b.bytes();
        const qsizetype n = std::min(a.byteCount(), b.byteCount());
        for (qsizetype i = 0; i < n; ++i) {
            const auto cx = uchar(x[i] >= 'A' && x[i] <= 'Z' ? x[i] + 32 : x[i]);
            const auto cy = uchar(y[i] >= 'A' && y[i] <= 'Z' ? y[i] + 32 : y[i]);
            if (cx != cy) return cx < cy ? -1 : 1;
        }
        return a.byteCount() == b.byteCount() ? 0 : a.byteCount() < b.byteCount() ? -1 : 1;
    }
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
}

// Sorts by the raw values and keeps the period filter of the Last Used column.
class SortAndPeriod : public QSortFilterProxyModel
{
public:
    SortAndPeriod(ItemModel& model, QObject* parent) : QSortFilterProxyModel(parent), model_(model)
    {
        setSortRole(ItemModel::SortRole);
        setSortCaseSensitivity(Qt::CaseInsensitive);
        // Rows are sorted and filtered again when their data changes, for example after an edit in
        // a cell.
        setDynamicSortFilter(true);
    }
    void setPeriod(LastUsedPeriod period)
    {
        period_ = period;
        // The day is taken once here, so the rows are judged against the same date until the
        // period is set again.
        today_ = QDate::currentDate();
        invalidateFilter();
    }
    void setValues(const QMap<int, QString>& values)
    {
        values_ = values;
        invalidateFilter();
    }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        // Texts compare as stored: turning both into QStrings at each of a
        // sort's million comparisons would cost most of the sort.
        auto* search = static_cast<const ItemSearchFilter*>(sourceModel());
        // Finds the item behind a row of the search filter. While no search is active the row
        // number is used directly, which relies on the filter then keeping the item model's rows
        // in their order. An active search has to be mapped.
        const auto rowOf = [&](const QModelIndex& index) -> const ItemRow& {
            return model_.rowAt(search->isActive() ? search->mapToSource(index).row()
                                                   : index.row());
        };
        // The member pointer reads the stored text in place. Columns without one, such as dates
        // and numbers, fall through to the base class, which compares their SortRole values.
        if (CompactText ItemRow::*text = TextMember(left.column()))
            return CompareIgnoringCase(rowOf(left).*text, rowOf(right).*text) < 0;
        return QSortFilterProxyModel::lessThan(left, right);
    }
    bool filterAcceptsRow(int sourceRow, const QModelIndex& parent) const override
    {
        // A row has to match the filter of each column in values_ and then the period. The filters
        // were stored through FilterValue, so the cell's text gets the same treatment before they
        // are compared.
        for (auto it = values_.cbegin(); it != values_.cend(); ++it) {
            const QModelIndex index = sourceModel()->index(sourceRow, it.key(), parent);
            if (FilterValue(index.data(Qt::DisplayRole).toString()) != it.value()) return false;
        }
        if (period_ == LastUsedPeriod::All) return true;
        // SortRole delivers the time itself, which the period test needs instead of the displayed
        // text.
        const QModelIndex index = sourceModel()->index(sourceRow, ItemModel::ColLastUsed, parent);
        return InLastUsedPeriod(index.data(ItemModel::SortRole).toDateTime(), period_, today_);
    }

private:
    ItemModel& model_;
    LastUsedPeriod period_ = LastUsedPeriod::All;
    QDate today_;
    QMap<int, QString> values_;
};
} // namespace

QString FilterValue(const QString& shown)
{
    // Filters ignore case and take an empty text and a missing one alike.
    return shown.trimmed().toLower();
}

// These are the same five columns that TextMember knows; a new text column has to be added in both
// places.
bool ItemTableView::valueFilterable(int column)
{
    return column == ItemModel::ColCaption || column == ItemModel::ColCopiedFrom ||
           column == ItemModel::ColApplicationName || column == ItemModel::ColGroup ||
           column == ItemModel::ColNotes;
}

// A null value removes the column's filter, while any other value, even an empty one, is stored as
// a filter. Columns that cannot be filtered are ignored without a signal.
void ItemTableView::setValueFilter(int column, const QString& value)
{
    if (!valueFilterable(column)) return;
    if (value.isNull())
        values_.remove(column);
    else
        values_.insert(column, FilterValue(value));
    static_cast<SortAndPeriod*>(sort_)->setValues(values_);
    Q_EMIT filterChanged();
    Q_EMIT layoutStateChanged();
}

// Counts over the item model and not the filtered rows, so values hidden by the current filter can
// still be chosen. Spellings that differ in case share an entry that keeps the first one met:
// "Word", "Excel", "word" gives "Word" with 2, then "Excel" with 1.
QStringList ItemTableView::filterChoices(int column, int most) const
{
    // The column's values, most frequent first, as the rows show them.
    QHash<QString, QPair<int, QString>> counted;
    for (int r = 0; r < model_.rowCount(); ++r) {
        const QString shown = model_.index(r, column).data(Qt::DisplayRole).toString().trimmed();
        auto& entry = counted[FilterValue(shown)];
        if (entry.first++ == 0) entry.second = shown;
    }
    QList<QPair<int, QString>> sorted = counted.values();
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        // Equal counts are ordered by text, because the hash hands out its entries in no fixed
        // order and the menu would vary.
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QStringList choices;
    for (const auto& entry : sorted) {
        if (choices.size() >= most) break;
        choices << entry.second;
    }
    return choices;
}

// This is the order of the header menu. Saved layouts store the enum's number and not the position
// here, so the list can be rearranged without affecting them.
QList<LastUsedPeriod> LastUsedFilterPeriods()
{
    return {LastUsedPeriod::All,          LastUsedPeriod::Today,      LastUsedPeriod::Yesterday,
            LastUsedPeriod::Last7Days,    LastUsedPeriod::LastWeek,   LastUsedPeriod::Last14Days,
            LastUsedPeriod::LastTwoWeeks, LastUsedPeriod::Last30Days, LastUsedPeriod::LastMonth,
            LastUsedPeriod::LastYear,     LastUsedPeriod::Earlier};
}

QString LastUsedPeriodText(LastUsedPeriod period)
{
    switch (period) {
    case LastUsedPeriod::All:
        return Translate(QStringLiteral("(All)"));
    case LastUsedPeriod::Today:
        return Translate(QStringLiteral("Today"));
    case LastUsedPeriod::Yesterday:
        return Translate(QStringLiteral("Yesterday"));
    case LastUsedPeriod::Last7Days:
        return Translate(QStringLiteral("Last 7 days"));
    case LastUsedPeriod::LastWeek:
        return Translate(QStringLiteral("Last week"));
    case LastUsedPeriod::Last14Days:
        return Translate(QStringLiteral("Last 14 days"));
    case LastUsedPeriod::LastTwoWeeks:
        return Translate(QStringLiteral("Last two weeks"));
    case LastUsedPeriod::Last30Days:
        return Translate(QStringLiteral("Last 30 days"));
    case LastUsedPeriod::LastMonth:
        return Translate(QStringLiteral("Last month"));
    case LastUsedPeriod::LastYear:
        return Translate(QStringLiteral("Last year"));
    case LastUsedPeriod::Earlier:
        return Translate(QStringLiteral("Earlier"));
    }
    return {};
}

// Example with today as Wednesday the 15th: dayOfWeek is 3, so weekStart is two days back, Monday
// the 13th. LastWeek then covers the 6th to the 12th, Last7Days the 8th to the 14th and Last14Days
// the 1st to the 14th. The rolling periods leave out today itself.
bool InLastUsedPeriod(const QDateTime& utc, LastUsedPeriod period, const QDate& today)
{
    if (period == LastUsedPeriod::All) return true;
    // An item without a valid time belongs to no period but All.
    if (!utc.isValid()) return false;
    // The borders are local days, so the time is converted first: 23:30 UTC already counts as the
    // next day at one hour ahead of UTC.
    const QDate day = utc.toLocalTime().date();
    const QDate weekStart = today.addDays(1 - today.dayOfWeek());
    const QDate monthStart(today.year(), today.month(), 1);
    switch (period) {
    case LastUsedPeriod::Today:
        return day == today;
    case LastUsedPeriod::Yesterday:
        return day == today.addDays(-1);
    case LastUsedPeriod::Last7Days:
        return day >= today.addDays(-7) && day < today;
    case LastUsedPeriod::LastWeek:
        return day >= weekStart.addDays(-7) && day < weekStart;
    case LastUsedPeriod::Last14Days:
        return day >= today.addDays(-14) && day < today;
    case LastUsedPeriod::LastTwoWeeks:
        return day >= weekStart.addDays(-14) && day < weekStart;
    case LastUsedPeriod::Last30Days:
        return day >= today.addDays(-30) && day < today;
    case LastUsedPeriod::LastMonth:
        return day >= monthStart.addMonths(-1) && day < monthStart;
    case LastUsedPeriod::LastYear:
        return day.year() == today.year() - 1;
    case LastUsedPeriod::Earlier:
        // Ends where LastYear begins, so no day falls into both.
        return day < QDate(today.year() - 1, 1, 1);
    case LastUsedPeriod::All:
        break;
    }
    return true;
}

ItemTableView::ItemTableView(ItemModel& model, ItemSearchFilter& search, QWidget* parent)
    : QTreeView(parent), model_(model)
{
    setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    setAccessibleName(Translate(QStringLiteral("Research")));
    // The search filter must be the source of sort_, as several methods cast sort_->sourceModel()
    // back to it.
    sort_ = new SortAndPeriod(model, this);
    sort_->setSourceModel(&search);
    setModel(sort_);
    setRootIsDecorated(false);
    // Lets the tree measure one row for them all, which holds because RowDelegate gives each row
    // the same height.
    setUniformRowHeights(true);
    setSortingEnabled(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Editing starts with a click on a selected cell or the platform's edit key; a double click is
    // left free for other uses.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setTextElideMode(Qt::ElideRight);
    setWordWrap(false);
    setIconSize(QSize(22, 22));
    // The selection keeps its colours when the view loses the focus.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    setPalette(palette);
    setItemDelegate(new RowDelegate(groupNames, this));
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header(), &QWidget::customContextMenuRequested, this, &ItemTableView::headerMenu);
    // The header stays the same object when setGroupColumn changes the model, so connecting once
    // is enough.
    connect(header(), &QHeaderView::sortIndicatorChanged, this, &ItemTableView::layoutStateChanged);
    connect(header(), &QHeaderView::sectionResized, this, &ItemTableView::layoutStateChanged);
    connect(header(), &QHeaderView::sectionMoved, this, &ItemTableView::layoutStateChanged);
    applyDesign();
}

ItemTableView::~ItemTableView() = default;

// While the view is hidden a layout request is only noted, which saves the work of laying out rows
// nobody sees. showEvent catches up on it.
void ItemTableView::doItemsLayout()
{
    if (!isVisible()) {
        layoutDeferred_ = true;
        return;
    }
    layoutDeferred_ = false;
    QTreeView::doItemsLayout();
}

void ItemTableView::showEvent(QShowEvent* event)
{
    // The widget already counts as visible when this event arrives, so the call gets past the
    // check in doItemsLayout.
    if (layoutDeferred_) doItemsLayout();
    QTreeView::showEvent(event);
}

QSortFilterProxyModel* ItemTableView::sortModel() const
{
    return sort_;
}

void ItemTableView::applyDesign()
{
    QHeaderView* h = header();
    h->setSectionsMovable(true);
    h->setStretchLastSection(false);
    h->setMinimumSectionSize(20);
    for (int c = 0; c < ItemModel::ColumnCount; ++c)
        h->setSectionResizeMode(c, QHeaderView::Interactive);
    setColumnHidden(ItemModel::ColID, true);
    // Unlike the ID and the reminder date, this column is offered in the "Columns" menu, which is
    // why it is given a width below as well.
    setColumnHidden(ItemModel::ColContentType, true);
    setColumnHidden(ItemModel::ColReminderDate, true);
    setColumnWidth(ItemModel::ColIcon, 31);
    setColumnWidth(ItemModel::ColContentType, 31);
    setColumnWidth(ItemModel::ColProtected, 60);
    setColumnWidth(ItemModel::ColCaption, 260);
    setColumnWidth(ItemModel::ColCopiedFrom, 108);
    setColumnWidth(ItemModel::ColApplicationName, 104);
    setColumnWidth(ItemModel::ColLastUsed, 125);
    setColumnWidth(ItemModel::ColGroup, 90);
    setColumnWidth(ItemModel::ColItemSize, 70);
    setColumnWidth(ItemModel::ColWithReminder, 68);
    setColumnWidth(ItemModel::ColFavorite, 60);
    setColumnWidth(ItemModel::ColTimesUsed, 94);
    setColumnWidth(ItemModel::ColNotes, 200);
    for (int c : {int(ItemModel::ColIcon), int(ItemModel::ColContentType),
                  int(ItemModel::ColProtected), int(ItemModel::ColFavorite)})
        h->setSectionResizeMode(c, QHeaderView::Fixed);
    h->setSortIndicatorShown(true);
    // Column -1 means unsorted: the arrow goes away and sort_ returns to the order of its source.
    h->setSortIndicator(-1, Qt::AscendingOrder);
    sort_->sort(-1);
}

int ItemTableView::groupColumn() const
{
    return grouping_ ? grouping_->groupColumn() : -1;
}

// Also refuses numbers outside the model, so headerMenu can pass in the -1 it gets for a click
// beside the columns.
bool ItemTableView::groupable(int column)
{
    return column != ItemModel::ColItemSize && column != ItemModel::ColTimesUsed &&
           column != ItemModel::ColID && column != ItemModel::ColIcon && column >= 0 &&
           column < ItemModel::ColumnCount;
}

// Swaps the top of the model chain; a negative column takes the grouping away. The present column,
// or one that cannot be grouped, changes nothing and sends no signal.
void ItemTableView::setGroupColumn(int column)
{
    if (column == groupColumn() || (column >= 0 && !groupable(column))) return;
    // Setting another model makes the header start over, so widths, order, hidden columns and the
    // sort arrow are saved first and put back after the change.
    const QByteArray headerState = header()->saveState();
    ItemGrouping* old = grouping_;
    grouping_ = nullptr;
    if (column >= 0) {
        grouping_ = new ItemGrouping(*sort_, column, this);
        setModel(grouping_);
        // Group rows draw their own arrow.
        setRootIsDecorated(false);
    } else {
        setModel(sort_);
        setRootIsDecorated(false);
    }
    // Deleted only now that the view has its new model, so the view is never left on a destroyed
    // one.
    delete old;
    header()->restoreState(headerState);
    Q_EMIT layoutStateChanged();
}

void ItemTableView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    if (!isGroupRow(index)) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    painter->save();
    const bool selected = selectionModel()->isRowSelected(index.row(), index.parent());
    // Spans the whole viewport from its left edge, whatever the columns' widths and scroll
    // position, so a group row looks like one bar.
    const QRect row(0, option.rect.top(), viewport()->width(), option.rect.height());
    painter->fillRect(row, selected ? palette().color(QPalette::Active, QPalette::Highlight)
                                    : QColor(0xe4, 0xeb, 0xf5));
    painter->setPen(QColor(0xb8, 0xc4, 0xd6));
    painter->drawLine(row.bottomLeft(), row.bottomRight());
    QFont bold = font();
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(selected ? QColor(Qt::white) : QColor(0x1c, 0x2f, 0x4a));
    const QString arrow = isExpanded(index) ? QStringLiteral("\u25BE ") : QStringLiteral("\u25B8 ");
    // The text starts 6 pixels in and moves with horizontal scrolling, although the bar behind it
    // stays.
    painter->drawText(row.adjusted(6 - horizontalOffset(), 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      arrow + index.siblingAtColumn(0).data().toString());
    painter->restore();
}

void ItemTableView::setLastUsedFilter(LastUsedPeriod period)
{
    period_ = period;
    static_cast<SortAndPeriod*>(sort_)->setPeriod(period);
    Q_EMIT filterChanged();
    Q_EMIT layoutStateChanged();
}

// Walks down the chain from grouping to sorting to search to the item model, and gives the row
// there. An invalid index and a group row both give -1, so callers have to check before using the
// result.
int ItemTableView::sourceRow(const QModelIndex& index) const
{
    if (!index.isValid()) return -1;
    QModelIndex sorted = index;
    if (grouping_) {
        if (grouping_->isGroup(index)) return -1;
        sorted = grouping_->mapToSource(index);
    }
    const QModelIndex searched = sort_->mapToSource(sorted);
    return static_cast<const QAbstractProxyModel*>(sort_->sourceModel())
        ->mapToSource(searched)
        .row();
}

// The way back up from an item model row. The result is invalid when the search or a filter hides
// the row, and otherwise points to its caption cell.
QModelIndex ItemTableView::viewIndexOfSourceRow(int sourceRow) const
{
    auto* search = static_cast<QAbstractProxyModel*>(sort_->sourceModel());
    const QModelIndex searched =
        search->mapFromSource(search->sourceModel()->index(sourceRow, ItemModel::ColCaption));
    const QModelIndex sorted = sort_->mapFromSource(searched);
    if (!sorted.isValid()) return {};
    return grouping_ ? grouping_->mapFromSource(sorted) : sorted;
}

bool ItemTableView::isGroupRow(const QModelIndex& index) const
{
    return grouping_ && grouping_->isGroup(index);
}

int ItemTableView::shownItemCount() const
{
    // Counted below the grouping, so group rows are not included.
    return sort_->rowCount();
}

double ItemTableView::shownSizeSum() const
{
    double sum = 0;
    auto* search = static_cast<ItemSearchFilter*>(sort_->sourceModel());
    if (!search->isActive() && period_ == LastUsedPeriod::All) {
        // Every row is shown: add them up without the proxies' mapping.
        for (int r = 0; r < model_.rowCount(); ++r)
            sum += model_.rowAt(r).ItemSize;
        return sum;
    }
    // Row numbers of sort_ mean nothing to the item model, so each is mapped through sorting and
    // then search before its size is read.
    for (int r = 0; r < sort_->rowCount(); ++r)
        sum += model_.rowAt(search->mapToSource(sort_->mapToSource(sort_->index(r, 0))).row())
                   .ItemSize;
    return sum;
}

// Ungrouped, this is the caption cell of the first row, or an invalid index when there is none.
// With grouping it is the first top-level row of grouping_, which need not stand for an item.
QModelIndex ItemTableView::firstItemIndex() const
{
    if (!grouping_) return sort_->index(0, ItemModel::ColCaption);
    return grouping_->index(0, 0);
}

void ItemTableView::headerMenu(const QPoint& position)
{
    // Gives the column's own number even after columns were moved, and -1 beside the last one.
    // With -1 just the entries that need no column remain.
    const int column = header()->logicalIndexAt(position);
    QMenu menu(this);
    if (groupable(column)) {
        QAction* group = menu.addAction(Translate(QStringLiteral("Group By This Field")));
        connect(group, &QAction::triggered, this, [this, column] { setGroupColumn(column); });
    }
    if (grouping_) {
        QAction* ungroup = menu.addAction(Translate(QStringLiteral("Remove grouping")));
        connect(ungroup, &QAction::triggered, this, [this] { setGroupColumn(-1); });
    }
    if (valueFilterable(column)) {
        QMenu* filter = menu.addMenu(Translate(QStringLiteral("Filter")));
        QAction* all = filter->addAction(Translate(QStringLiteral("(All)")));
        all->setCheckable(true);
        all->setChecked(!values_.contains(column));
        connect(all, &QAction::triggered, this,
                [this, column] { setValueFilter(column, QString()); });
        for (const QString& value : filterChoices(column, 30)) {
            QAction* action =
                filter->addAction(value.isEmpty() ? Translate(QStringLiteral("(Blanks)")) : value);
            action->setCheckable(true);
            // The default stands for "no filter" and is a text cells are not expected to hold, so
            // without a filter not even "(Blanks)" gets a tick.
            action->setChecked(values_.value(column, QStringLiteral("\x01")) == FilterValue(value));
            connect(action, &QAction::triggered, this, [this, column, value] {
                // A null text would clear the filter in setValueFilter, so a null choice is
                // replaced by one that is not null.
                setValueFilter(column, value.isNull() ? QStringLiteral("") : value);
            });
        }
    }
    if (column == ItemModel::ColLastUsed) {
        QMenu* filter = menu.addMenu(Translate(QStringLiteral("Filter")));
        for (LastUsedPeriod period : LastUsedFilterPeriods()) {
            QAction* action = filter->addAction(LastUsedPeriodText(period));
            action->setCheckable(true);
            action->setChecked(period == period_);
            connect(action, &QAction::triggered, this,
                    [this, period] { setLastUsedFilter(period); });
        }
    }
    QMenu* chooser = menu.addMenu(Translate(QStringLiteral("Columns")));
    for (int c = 0; c < ItemModel::ColumnCount; ++c) {
        if (c == ItemModel::ColID || c == ItemModel::ColReminderDate) continue; // never offered
        QString caption = model_.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // A column without a visible title is listed under its accessible name.
        if (caption.isEmpty())
            caption = model_.headerData(c, Qt::Horizontal, Qt::AccessibleTextRole).toString();
        QAction* action = chooser->addAction(caption);
        action->setCheckable(true);
        action->setChecked(!isColumnHidden(c));
        // Connected after setChecked, so setting the first tick does not already act on the
        // column.
        connect(action, &QAction::toggled, this, [this, c](bool on) {
            setColumnHidden(c, !on);
            Q_EMIT layoutStateChanged();
        });
    }
    // Blocks until the menu closes, so the menu can live on the stack and the chosen action runs
    // while it still exists.
    menu.exec(header()->mapToGlobal(position));
}

QByteArray ItemTableView::saveLayout() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Fixes the stream format, so layouts stay readable when the program runs with a newer Qt.
    // restoreLayout must use the same version and read the fields in the same order.
    out.setVersion(QDataStream::Qt_6_4);
    out << kLayoutMagic << header()->saveState() << qint32(header()->sortIndicatorSection())
        << qint32(header()->sortIndicatorOrder()) << qint32(groupColumn()) << qint32(period_);
    // The value filters come last, as a count followed by pairs of column and text, so bytes that
    // end before them can still be read.
    out << qint32(values_.size());
    for (auto it = values_.cbegin(); it != values_.cend(); ++it)
        out << qint32(it.key()) << it.value();
    return bytes;
}

bool ItemTableView::restoreLayout(const QByteArray& layout)
{
    QDataStream in(layout);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    QByteArray headerState;
    qint32 sortColumn = -1, sortOrder = 0, group = -1, period = 0;
    in >> magic >> headerState >> sortColumn >> sortOrder >> group >> period;
    // These checks come before the first change, so a layout refused here leaves the view
    // untouched.
    if (in.status() != QDataStream::Ok || magic != kLayoutMagic || sortColumn < -1 ||
        sortColumn >= ItemModel::ColumnCount || group < -1 || group >= ItemModel::ColumnCount ||
        period < 0 || period > int(LastUsedPeriod::Earlier))
        return false;
    // Has to come before the header is restored, as it changes the model and puts back the header
    // state from before. From here on a false return can leave the view partly changed;
    // LoadGridLayout then restores the earlier layout.
    setGroupColumn(group);
    if (!header()->restoreState(headerState)) return false;
    // Columns that are never shown stay hidden whatever the layout says.
    setColumnHidden(ItemModel::ColID, true);
    setColumnHidden(ItemModel::ColReminderDate, true);
    header()->setSortIndicator(sortColumn, Qt::SortOrder(sortOrder));
    // Sorts the rows directly, so they agree with the arrow without depending on the header's
    // signal.
    sort_->sort(sortColumn, Qt::SortOrder(sortOrder));
    // Value filters follow in layouts that have them.
    QMap<int, QString> values;
    qint32 count = 0;
    if (!in.atEnd()) {
        in >> count;
        // The count comes from the file, so the loop also ends at a read error or after as many
        // pairs as there are columns. A pair for a column that cannot be filtered is read, to keep
        // the place in the stream, and then dropped.
        for (qint32 i = 0;
             i < count && in.status() == QDataStream::Ok && i < ItemModel::ColumnCount; ++i) {
            qint32 column = -1;
            QString value;
            in >> column >> value;
            if (valueFilterable(column)) values.insert(column, FilterValue(value));
        }
        if (in.status() != QDataStream::Ok) return false;
    }
    values_ = values;
    static_cast<SortAndPeriod*>(sort_)->setValues(values_);
    // Comes last because it sends filterChanged: by then the value filters are in place too, and
    // receivers see the finished state.
    setLastUsedFilter(LastUsedPeriod(period));
    return true;
}

} // namespace keepora
