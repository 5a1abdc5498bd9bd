#pragma once

#include "repository/item_table.h"
#include "repository/item_table_observer.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>
#include <functional>
#include <vector>

namespace keepora {

// The item table as a Qt model: one model row per table row, in the table's
// natural order, one model column per column of the table view. Rows are
// served on demand from the table; nothing is copied.
class ItemModel : public QAbstractTableModel, public ItemTableObserver
{
    Q_OBJECT
public:
    enum Column
    {
        ColID,
        ColIcon,
        ColContentType,
        ColProtected,
        ColCaption,
        ColCopiedFrom,
        ColApplicationName,
        ColLastUsed,
        ColGroup,
        ColItemSize,
        ColWithReminder,
        ColReminderDate,
        ColFavorite,
        ColTimesUsed,
        ColNotes,
        ColumnCount
    };
    enum Role
    {
        IdRole = Qt::UserRole + 1,
        // The raw value, for sorting and grouping.
        SortRole,
    };

    explicit ItemModel(ItemTable& table, QObject* parent = nullptr);
    ~ItemModel() override;

    // The picture of an icon-list index; asked once per index and kept.
    void setIconSource(std::function<QPixmap(int index)> source);
    // Forgets the kept pictures (the icon list was reloaded).
    void iconsChanged();
    // Date and time patterns as the settings store them.
    void setDateTimeFormat(const QString& date, const QString& time);
    // Called with the row's ID, the column and the new value when the user
    // edits a group or a note; the owner posts it into the table.
    std::function<void(qint32 id, int column, const QString& value)> postEdit;
    // The clock the Reminder column's hint measures against.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // The Reminder column's hint: "No reminder for this item", or the
    // reminder's date and time and the minutes between `now` and it.
    QString reminderHint(const ItemRow& row, const QDateTime& now) const;

    const ItemRow& rowAt(int row) const { return table_.rows()[static_cast<std::size_t>(row)]; }
    // A row's last use as a number that orders like it (a row without one
    // first), for sorts that keep it beside the row's place: sorting 100 000
    // rows compares millions of times.
    static qint64 LastUsedKey(const ItemRow& row);
    int rowOfId(qint32 id) const;
    static QString columnName(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    // rowCount() of the top level without a virtual call: the proxies above
    // ask for it at each of a sort's million comparisons.
    int rows() const { return resetting_ ? 0 : table_.totalCount(); }
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The marks shown for protected, favourite and reminder cells.
    static QPixmap protectedMark();
    static QPixmap favoriteMark();
    static QPixmap reminderMark();
    QPixmap iconPicture(int contentType) const;
    QString formatDateTime(const QDateTime& utc) const;
    static QString formatSize(double kb);

    // ItemTableObserver
    void rowsAboutToBeReset() override;
    void rowsReset() override;
    void rowAboutToBeInserted(int index) override;
    void rowInserted(int index) override;
    void rowChanged(int index) override;
    void rowAboutToBeRemoved(int index) override;
    void rowRemoved(int index) override;

private:
    ItemTable& table_;
    std::function<QPixmap(int)> iconSource_;
    mutable QHash<int, QPixmap> icons_;
    QString dateTimePattern_;
    mutable QHash<qint64, QString> shownTimes_;
    bool resetting_ = false;
};

} // namespace keepora
