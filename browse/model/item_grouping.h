#pragma once

#include <QAbstractItemModel>
#include <QPersistentModelIndex>
#include <QVector>

namespace keepora {

// The rows of a flat item model gathered under one group row per value of a
// column, groups in the order of their first row. A group row shows the
// column's caption, the value and the number of items; the item rows below
// keep the source's columns. Rebuilt whenever the source changes.
class ItemGrouping : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role
    {
        IsGroupRole = Qt::UserRole + 50,
        GroupCountRole,
    };

    explicit ItemGrouping(QAbstractItemModel& source, int column, QObject* parent = nullptr);

    int groupColumn() const { return column_; }
    // The text a group row shows for `value` of the group column.
    QString groupText(const QVariant& value, int count) const;

    QModelIndex mapToSource(const QModelIndex& index) const;
    QModelIndex mapFromSource(const QModelIndex& source) const;
    bool isGroup(const QModelIndex& index) const
    {
        return index.isValid() && index.internalId() == 0;
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    void rebuild();
    QVariant keyOf(int sourceRow) const;

    struct Group
    {
        QVariant key;
        QVariant shown;    // a value of the group, for its text
        QVector<int> rows; // source rows, in source order
    };
    QAbstractItemModel& source_;
    int column_;
    QVector<Group> groups_;
    // Source row -> (group, position in it).
    QVector<QPair<int, int>> where_;
};

} // namespace keepora
