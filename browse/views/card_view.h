#pragma once

#include <QAbstractProxyModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <functional>

namespace keepora {

class ItemModel;
class ItemSearchFilter;

// Paints one card per item: the icon, favourite and protected marks and the
// size on the first layer, then caption, source, application, time, group
// and notes, each with its bold row caption.
class CardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    CardDelegate(ItemModel& model, QObject* parent = nullptr);

    // The group names offered by the group drop-down, most recent first.
    std::function<QStringList()> recentGroups;

    static constexpr int kLineHeight = 20;
    static constexpr int kTopLayerHeight = 2 * kLineHeight;
    static QStringList rowCaptions();
    // Cards stretch to the view's width, never narrower than their design.
    void setViewWidth(int width) { viewWidth_ = width; }
    // The rectangle of text row `row` (0 caption … 5 notes) in a card.
    static QRect rowRect(const QRect& card, int row);
    // The cell of the favourite or protected mark (ItemModel::ColFavorite,
    // ColProtected) in a card.
    static QRect markRect(const QRect& card, int column);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    ItemModel& model_;
    int viewWidth_ = 0;
};

// The card view ("Default"): the items as cards, newest first.
class ItemCardView : public QListView
{
    Q_OBJECT
public:
    ItemCardView(ItemModel& model, ItemSearchFilter& search, QWidget* parent = nullptr);

    int sourceRow(const QModelIndex& index) const;
    QModelIndex viewIndexOfSourceRow(int sourceRow) const;
    CardDelegate* cardDelegate() const { return delegate_; }
    QAbstractProxyModel* sortModel() const { return sort_; }
    // The mark cell (ItemModel::ColFavorite or ColProtected) at a point of
    // the viewport, or -1.
    int markAt(const QPoint& position) const;

Q_SIGNALS:
    // A left click pressed and released on the same mark cell of a card.
    void markClicked(const QModelIndex& index, int column);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QAbstractProxyModel* sort_ = nullptr;
    CardDelegate* delegate_ = nullptr;
    QPersistentModelIndex pressedMarkIndex_;
    int pressedMark_ = -1;
};

} // namespace keepora
