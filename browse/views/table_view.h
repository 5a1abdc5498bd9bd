#pragma once

#include <QMap>
#include <QPointer>
#include <QTreeView>
#include <functional>

class QSortFilterProxyModel;

namespace keepora {

class ItemGrouping;
class ItemModel;
class ItemSearchFilter;

// A filter on the Last Used column by a period of the past.
enum class LastUsedPeriod
{
    All,
    Today,
    Yesterday,
    Last7Days,
    LastWeek,
    Last14Days,
    LastTwoWeeks,
    Last30Days,
    LastMonth,
    LastYear,
    Earlier,
};
// The periods the filter list of the Last Used column offers: none looks into
// the future.
QList<LastUsedPeriod> LastUsedFilterPeriods();
QString LastUsedPeriodText(LastUsedPeriod period);
bool InLastUsedPeriod(const QDateTime& utc, LastUsedPeriod period, const QDate& today);
// How a value filter compares a cell's text: trimmed, without regard to case.
QString FilterValue(const QString& shown);

// The table view ("Research"): every column of the item table, sortable by
// its header, groupable by a column, with a footer of totals.
class ItemTableView : public QTreeView
{
    Q_OBJECT
public:
    ItemTableView(ItemModel& model, ItemSearchFilter& search, QWidget* parent = nullptr);
    ~ItemTableView() override;

    // The names the group cell's drop-down offers, most recent first.
    std::function<QStringList()> groupNames;

    // Groups by `column` of the item model, or ends grouping with -1.
    void setGroupColumn(int column);
    int groupColumn() const;
    void setLastUsedFilter(LastUsedPeriod period);
    LastUsedPeriod lastUsedFilter() const { return period_; }
    // Shows only rows whose `column` reads `value` (case and surrounding
    // blanks ignored; an empty value stands for blank cells). A null value
    // ends the filter of that column.
    void setValueFilter(int column, const QString& value);
    QMap<int, QString> valueFilters() const { return values_; }
    static bool valueFilterable(int column);
    // The values the filter list of `column` offers, most frequent first.
    QStringList filterChoices(int column, int most) const;
    static bool groupable(int column);

    // The item row of a view index; -1 for a group row or none.
    int sourceRow(const QModelIndex& index) const;
    QModelIndex viewIndexOfSourceRow(int sourceRow) const;
    bool isGroupRow(const QModelIndex& index) const;
    // Rows the view shows (item rows, groups not counted) and the sum of their sizes.
    int shownItemCount() const;
    double shownSizeSum() const;
    QModelIndex firstItemIndex() const;

    // Column order, visibility, widths, sort, grouping and filter, and back.
    QByteArray saveLayout() const;
    bool restoreLayout(const QByteArray& layout);

    QSortFilterProxyModel* sortModel() const;

Q_SIGNALS:
    void layoutStateChanged();
    // A column filter changed what the view shows.
    void filterChanged();

protected:
    // A group row is drawn across the whole width: its text does not depend
    // on which columns are shown.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    // Laying out every row of a large history costs megabytes and tens of
    // milliseconds: a hidden table waits until it is shown.
    void doItemsLayout() override;
    void showEvent(QShowEvent* event) override;

private:
    void applyDesign();
    void headerMenu(const QPoint& position);

    ItemModel& model_;
    bool layoutDeferred_ = false;
    QSortFilterProxyModel* sort_ = nullptr;
    ItemGrouping* grouping_ = nullptr;
    LastUsedPeriod period_ = LastUsedPeriod::All;
    QMap<int, QString> values_;
};

} // namespace keepora
