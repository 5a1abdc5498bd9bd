#pragma once

#include <QSortFilterProxyModel>
#include <QString>

namespace keepora {

class ItemModel;

// A LIKE pattern: "%" stands for any run of characters, "_" for any one
// character; everything else matches itself without regard to case.
class LikePattern
{
public:
    LikePattern() = default;
    explicit LikePattern(const QString& pattern);
    bool matches(const QString& text) const;
    bool isEmpty() const { return pattern_.isEmpty(); }

private:
    bool matchFrom(const QString& text, int t, int p) const;

    QString pattern_;
    // "%text%" without inner wildcards: a plain case-insensitive search.
    QString plain_;
    bool isPlain_ = false;
};

// The search of the main window, shared by both views: an item is shown when
// its caption, application name, copied-from or notes is like
// "%" + text + "%".
class ItemSearchFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ItemSearchFilter(ItemModel& model, QObject* parent = nullptr);

    // Filters by `text` as typed (not trimmed, not escaped). An empty text
    // switches the filter off.
    void setSearchText(const QString& text);
    void clearSearch() { setSearchText(QString()); }
    bool isActive() const { return !pattern_.isEmpty(); }
    QString searchText() const { return text_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    ItemModel& model_;
    QString text_;
    LikePattern pattern_;
};

} // namespace keepora
