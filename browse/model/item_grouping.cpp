/*
 * Presents a flat source model as a tree of two levels, group rows with item rows below them.
 * rebuild() fills two tables that must agree: groups_ lists the source rows of each group, and
 * where_ leads from a source row back to its group and position. The index and mapping methods
 * only read these tables. An index carries internal id 0 for a group row and the group's number
 * plus one for an item row, which is how parent() and mapToSource() find the group. Changes in the
 * source either reset the whole model or, when the groups stay as they are, are passed on row by
 * row.
 */
#include "browse/model/item_grouping.h"

#include "browse/model/item_model.h"
#include "settings/translate.h"

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QLocale>
#include <algorithm>

namespace keepora {

namespace {
QString YesNo(bool value)
{
    return Translate(value ? QStringLiteral("Yes") : QStringLiteral("No"));
}
// Orders two keys of the same column, so the type of the first decides for both. False comes
// before true, and a null date before every real one, which puts items without a date in the first
// group.
bool KeyLess(const QVariant& a, const QVariant& b)
{
    switch (a.typeId()) {
    case QMetaType::QDate:
        return a.toDate() < b.toDate();
    case QMetaType::QString:
        return QString::localeAwareCompare(a.toString(), b.toString()) < 0;
    case QMetaType::Bool:
        return !a.toBool() && b.toBool();
    default:
        return a.toDouble() < b.toDouble();
    }
}
} // namespace

ItemGrouping::ItemGrouping(QAbstractItemModel& source, int column, QObject* parent)
    : QAbstractItemModel(parent), source_(source), column_(column)
{
    // A reset makes views drop their indexes, selection and expanded groups, so whoever needs
    // these must restore them afterwards.
    auto reset = [this] {
        beginResetModel();
        rebuild();
        endResetModel();
    };
    connect(&source_, &QAbstractItemModel::modelReset, this, reset);
    connect(&source_, &QAbstractItemModel::layoutChanged, this, reset);
    connect(&source_, &QAbstractItemModel::rowsInserted, this, reset);
    connect(&source_, &QAbstractItemModel::rowsRemoved, this, reset);
    connect(&source_, &QAbstractItemModel::rowsMoved, this, reset);
    connect(&source_, &QAbstractItemModel::dataChanged, this,
            [this, reset](const QModelIndex& from, const QModelIndex& to, const QList<int>&) {
                // A change of the grouped value moves the row to another group.
                if (from.column() <= column_ && to.column() >= column_) {
                    for (int r = from.row(); r <= to.row(); ++r) {
                        // A row that where_ does not cover yet also forces a rebuild, since it has
                        // no group to compare with.
                        if (r >= where_.size() || keyOf(r) != groups_[where_[r].first].key) {
                            reset();
                            return;
                        }
                    }
                }
                // One signal per row: neighbouring source rows can lie in different groups, and a
                // dataChanged range must stay under a single parent.
                for (int r = from.row(); r <= to.row() && r < where_.size(); ++r) {
                    const auto [g, pos] = where_[r];
                    const QModelIndex parent = index(g, 0);
                    Q_EMIT dataChanged(index(pos, from.column(), parent),
                                       index(pos, to.column(), parent));
                }
            });
    rebuild();
}

// The value that decides a row's group. It starts from the sort value, not the displayed text, so
// the date format has no influence on the groups.
QVariant ItemGrouping::keyOf(int sourceRow) const
{
    const QVariant value = source_.index(sourceRow, column_).data(ItemModel::SortRole);
    // Dates group by their day.
    if (value.typeId() == QMetaType::QDateTime) {
        // The day is the local one: 23:30 UTC on 4 May belongs to 5 May at UTC+2. Invalid times
        // share the null date and so form one group.
        const QDateTime when = value.toDateTime();
        return when.isValid() ? QVariant(when.toLocalTime().date()) : QVariant(QDate());
    }
    if (value.typeId() == QMetaType::QString)
        return value.toString().toLower(); // filters and groups ignore case
    return value;
}

void ItemGrouping::rebuild()
{
    groups_.clear();
    const int count = source_.rowCount();
    where_.resize(count);
    QHash<QString, int> byKey;
    for (int r = 0; r < count; ++r) {
        const QVariant key = keyOf(r);
        // The type id is part of the hash key, so that values of different types with the same
        // text stay apart.
        const QString hashKey =
            key.toString() + QLatin1Char('\x1f') + QString::number(key.typeId());
        auto it = byKey.constFind(hashKey);
        int g;
        if (it == byKey.constEnd()) {
            g = groups_.size();
            byKey.insert(hashKey, g);
            // The first row's own value is kept for the caption, because the key is folded: "Work"
            // followed by "work" gives one group shown as "Work".
            groups_.push_back({key, source_.index(r, column_).data(ItemModel::SortRole), {}});
        } else {
            g = *it;
        }
        groups_[g].rows.push_back(r);
    }
    // Groups in ascending order of their value; rows keep the source's order.
    std::stable_sort(groups_.begin(), groups_.end(),
                     [](const Group& a, const Group& b) { return KeyLess(a.key, b.key); });
    // Filled only after the sort, which changes the group numbers. With source rows dated Tuesday,
    // Monday, Tuesday the groups are Monday {1} and Tuesday {0, 2}, so where_[2] is (1, 1).
    for (int g = 0; g < groups_.size(); ++g)
        for (int pos = 0; pos < groups_[g].rows.size(); ++pos)
            where_[groups_[g].rows[pos]] = {g, pos};
}

// Expects the unfolded value kept in Group::shown, not the key. An English result is "Last Used:
// Today    3 Items".
QString ItemGrouping::groupText(const QVariant& value, int count) const
{
    QString shown;
    switch (column_) {
    case ItemModel::ColProtected:
        shown =
            Translate(QStringLiteral("Protected")) + QStringLiteral(": ") + YesNo(value.toBool());
        break;
    case ItemModel::ColFavorite:
        shown =
            Translate(QStringLiteral("Favorite")) + QStringLiteral(": ") + YesNo(value.toBool());
        break;
    case ItemModel::ColWithReminder:
        // Only the value 4 counts as a reminder, as in ItemModel.
        shown = Translate(QStringLiteral("Reminder")) + QStringLiteral(": ") +
                YesNo(value.toInt() == 4);
        break;
    default: {
        QString text;
        if (value.typeId() == QMetaType::QDateTime) {
            const QDate day = value.toDateTime().toLocalTime().date();
            // The date is read at each call, so a group turns from "Today" into "Yesterday" once
            // its text is asked for again after midnight. The day is taken in local time, as in
            // keyOf().
            const QDate today = QDate::currentDate();
            if (!day.isValid())
                text = QString();
            else if (day == today)
                text = Translate(QStringLiteral("Today"));
            else if (day == today.addDays(-1))
                text = Translate(QStringLiteral("Yesterday"));
            else
                text = QLocale().toString(day, QLocale::LongFormat);
        } else if (value.typeId() == QMetaType::Bool) {
            text = YesNo(value.toBool());
        } else {
            text = value.toString();
        }
        shown = source_.headerData(column_, Qt::Horizontal, Qt::DisplayRole).toString() +
                QStringLiteral(": ") + text;
    }
    }
    return shown + QStringLiteral("    ") + QLocale().toString(count) + QLatin1Char(' ') +
           Translate(QStringLiteral("Items"));
}

// Group rows have no source row and give an invalid index, which callers must expect.
QModelIndex ItemGrouping::mapToSource(const QModelIndex& index) const
{
    if (!index.isValid() || isGroup(index)) return {};
    const int g = static_cast<int>(index.internalId()) - 1;
    if (g < 0 || g >= groups_.size() || index.row() >= groups_[g].rows.size()) return {};
    return source_.index(groups_[g].rows[index.row()], index.column());
}

QModelIndex ItemGrouping::mapFromSource(const QModelIndex& source) const
{
    if (!source.isValid() || source.row() >= where_.size()) return {};
    const auto [g, pos] = where_[source.row()];
    // The row of the result is the position within the group, not the source row.
    return createIndex(pos, source.column(), static_cast<quintptr>(g + 1));
}

QModelIndex ItemGrouping::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    if (!parent.isValid())
        return row < groups_.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (!isGroup(parent) || parent.row() >= groups_.size() ||
        row >= groups_[parent.row()].rows.size())
        return {};
    // The plus one keeps group 0 apart from the id 0 that marks group rows.
    return createIndex(row, column, static_cast<quintptr>(parent.row() + 1));
}

QModelIndex ItemGrouping::parent(const QModelIndex& child) const
{
    if (!child.isValid() || isGroup(child)) return {};
    // A parent is reported in column 0, the one column where rowCount() admits children.
    return createIndex(static_cast<int>(child.internalId()) - 1, 0, quintptr(0));
}

int ItemGrouping::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) return groups_.size();
    if (isGroup(parent) && parent.column() == 0 && parent.row() < groups_.size())
        return groups_[parent.row()].rows.size();
    return 0;
}

int ItemGrouping::columnCount(const QModelIndex&) const
{
    return source_.columnCount();
}

QVariant ItemGrouping::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    if (isGroup(index)) {
        if (index.row() >= groups_.size()) return {};
        const Group& group = groups_[index.row()];
        switch (role) {
        case IsGroupRole:
            return true;
        case GroupCountRole:
            return group.rows.size();
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // The text is the same in every column of a group row.
            return groupText(group.shown, group.rows.size());
        case Qt::FontRole: {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        default:
            return {};
        }
    }
    if (role == IsGroupRole) return false;
    // Other roles, the sort value included, come from the source unchanged.
    return mapToSource(index).data(role);
}

QVariant ItemGrouping::headerData(int section, Qt::Orientation orientation, int role) const
{
    return source_.headerData(section, orientation, role);
}

Qt::ItemFlags ItemGrouping::flags(const QModelIndex& index) const
{
    if (isGroup(index)) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return source_.flags(mapToSource(index));
}

// Group rows refuse edits. An edit that changes the grouped value can reset this model through the
// source's dataChanged, after which `index` is no longer valid.
bool ItemGrouping::setData(const QModelIndex& index, const QVariant& value, int role)
{
    return !isGroup(index) && source_.setData(mapToSource(index), value, role);
}

} // namespace keepora
