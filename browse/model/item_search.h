#pragma once

#include "repository/compact_text.h"

#include <QAbstractProxyModel>
#include <QString>
#include <vector>

namespace keepora {

class ItemModel;

// A LIKE pattern: "%" stands for any run of characters, "_" for any one
// character; everything else matches itself without regard to case.
class LikePattern
{
public:
    LikePattern() = default;
    explicit LikePattern(const QString& pattern);
    bool matches(QStringView text) const;
    // The same on a row's stored text, mostly without converting it.
    bool matches(const CompactText& text) const;
    bool isEmpty() const { return pattern_.isEmpty(); }

private:
    bool matchFrom(QStringView text) const;

    QString pattern_;
    // "%text%" without inner wildcards: a plain case-insensitive search.
    QString plain_;
    bool isPlain_ = false;
    // The plain text is ASCII: a search that folds only ASCII letters.
    bool asciiPlain_ = false;
    QByteArray asciiNeedle_; // plain_ in bytes, when asciiPlain_
    // A character of the plain text folds to no ASCII character, so a text
    // of ASCII alone cannot hold it.
    bool needsNonAscii_ = false;
};

// The search of the main window, shared by both views: an item is shown when
// its caption, application name, copied-from or notes is like
// "%" + text + "%". A new search resets the views below it at once, which
// costs far less on a large history than moving rows one range at a time.
class ItemSearchFilter : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit ItemSearchFilter(ItemModel& model, QObject* parent = nullptr);

    // Filters by `text` as typed (not trimmed, not escaped). An empty text
    // switches the filter off.
    void setSearchText(const QString& text);
    void clearSearch() { setSearchText(QString()); }
    bool isActive() const { return active_; }
    QString searchText() const { return text_; }
    bool accepts(int sourceRow) const;
    // The model's row of a row of this filter.
    int modelRow(int row) const { return sourceRowOf(row); }

    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;

private:
    void rebuild();
    int sourceRowOf(int row) const { return active_ ? rows_[std::size_t(row)] : row; }
    // Position in rows_ of the first entry >= sourceRow.
    int lowerBound(int sourceRow) const;

    ItemModel& model_;
    QString text_;
    LikePattern pattern_;
    bool active_ = false;
    std::vector<int> rows_; // matching source rows, ascending, while active
};

} // namespace keepora
