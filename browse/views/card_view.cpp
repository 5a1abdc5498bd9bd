/*
 * Draws the items as cards, lets Group and Notes be edited in place, and turns clicks on the
 * favourite and protected marks into a signal. Items pass from the item model through the search
 * filter and a newest-first proxy into the view, so an index must cross both proxies to reach a
 * source row. rowRect() and markRect() hold the card geometry that painting, the editor and the
 * hit test share, which keeps clicks and fields on what is drawn. The view passes its width to the
 * delegate, which sizes the cards by it.
 */
#include "browse/views/card_view.h"

#include "browse/model/item_model.h"
#include "browse/model/item_search.h"
#include "browse/model/newest_first.h"
#include "settings/translate.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace keepora {

namespace {
constexpr int kBorder = 2;
constexpr int kIndent = 3;
constexpr int kCardWidth = 326;
constexpr int kTextRows = 6;
// The favourite and protected marks share a layer of this width.
constexpr int kMarksWidth = 115;
// Colours of the card rows' captions in a selected card, odd and even cards.
const QColor kOddCaption(0xe9, 0xee, 0xf6);
const QColor kEvenCaption(0xdb, 0xe4, 0xf1);

// Newest first, read straight from the rows: sorting a large history by
// values wrapped one by one would cost far more than the comparisons.
class CardEditor : public QWidget
{
public:
    // Holds the two fields laid over the last two rows of a card. The filled background hides the
    // painted text beneath. A typed group name is limited to 50 characters and is not added to the
    // drop-down on Enter.
    explicit CardEditor(QWidget* parent) : QWidget(parent)
    {
        setAutoFillBackground(true);
        auto* form = new QFormLayout(this);
        form->setContentsMargins(2, 0, 2, 0);
        form->setVerticalSpacing(0);
        group = new QComboBox(this);
        group->setEditable(true);
        group->setInsertPolicy(QComboBox::NoInsert);
        group->lineEdit()->setMaxLength(50);
        group->setAccessibleName(Translate(QStringLiteral("Group")));
        notes = new QLineEdit(this);
        notes->setAccessibleName(Translate(QStringLiteral("Notes")));
        auto bold = [this](const QString& text) {
            auto* label = new QLabel(Translate(text) + QLatin1Char(':'), this);
            QFont font = label->font();
            font.setBold(true);
            label->setFont(font);
            return label;
        };
        form->addRow(bold(QStringLiteral("Group")), group);
        form->addRow(bold(QStringLiteral("Notes")), notes);
    }
    QComboBox* group;
    QLineEdit* notes;
};
} // namespace

CardDelegate::CardDelegate(ItemModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model)
{
}

// The order is that of the column list in paint() and of the row numbers rowRect() takes, and the
// count must stay equal to kTextRows. A caption added or moved here needs the same change there.
QStringList CardDelegate::rowCaptions()
{
    return {QStringLiteral("Caption"),
            Translate(QStringLiteral("From")),
            Translate(QStringLiteral("Appl'")),
            Translate(QStringLiteral("When")),
            QStringLiteral("Group"),
            QStringLiteral("Notes")};
}

// Expects the full item rectangle: the 3 pixel gap and 2 pixel border are taken off here. For a
// card at y 0, row 4 starts at 5 + 40 + 1 + 4 * 20 = 126, the 1 being the line under the top
// layer.
QRect CardDelegate::rowRect(const QRect& card, int row)
{
    const QRect inner =
        card.adjusted(kIndent + kBorder, kIndent + kBorder, -kIndent - kBorder, -kIndent - kBorder);
    const int top = inner.top() + kTopLayerHeight + 1 + row * kLineHeight;
    return {inner.left(), top, inner.width(), kLineHeight};
}

// Splits the 115 pixel strip after the icon in two: the favourite cell gets 115 / 2 = 57 pixels,
// the protected cell the other 58, so no gap is left. With the card at x 0 the strip starts at 5 +
// 40 + 4 = 49 and the protected cell at 106. Another column gives a null rectangle, which contains
// no point.
QRect CardDelegate::markRect(const QRect& card, int column)
{
    const QRect inner =
        card.adjusted(kIndent + kBorder, kIndent + kBorder, -kIndent - kBorder, -kIndent - kBorder);
    const QRect marks(inner.left() + kTopLayerHeight + 4, inner.top(), kMarksWidth,
                      kTopLayerHeight);
    const int half = kMarksWidth / 2;
    if (column == ItemModel::ColFavorite) return {marks.left(), marks.top(), half, marks.height()};
    if (column == ItemModel::ColProtected)
        return {marks.left() + half, marks.top(), kMarksWidth - half, marks.height()};
    return {};
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    Q_UNUSED(option);
    // Until a width is set, viewWidth_ is 0 and the minimum of 326 applies. The height is 10 + 40
    // + 1 + 6 * 20 = 171 for every card, and the view's uniform item sizes rely on that.
    const int width = qMax(kCardWidth, viewWidth_);
    return {width, 2 * (kIndent + kBorder) + kTopLayerHeight + 1 + kTextRows * kLineHeight};
}

void CardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QRect card = option.rect.adjusted(kIndent, kIndent, -kIndent, -kIndent);
    painter->setPen(QPen(selected ? option.palette.color(QPalette::Active, QPalette::Highlight)
                                  : QColor(0xb8, 0xc4, 0xd6),
                         kBorder));
    painter->setBrush(selected ? QColor(0xf3, 0xf7, 0xfd) : option.palette.color(QPalette::Base));
    painter->drawRect(card.adjusted(1, 1, -1, -1));

    const QModelIndex source = index;
    auto value = [&](int column, int role = Qt::DisplayRole) {
        return source.siblingAtColumn(column).data(role);
    };
    const QRect inner = card.adjusted(kBorder, kBorder, -kBorder, -kBorder);

    // First layer: icon, favourite, protected, size.
    const QRect top(inner.left(), inner.top(), inner.width(), kTopLayerHeight);
    const QPixmap icon = value(ItemModel::ColIcon, Qt::DecorationRole).value<QPixmap>();
    if (!icon.isNull()) {
        // Fits the icon into 34 by 34 pixels without distortion: one of 64 by 32 is drawn as 34 by
        // 17.
        const QSize size =
            icon.size().scaled(kTopLayerHeight - 6, kTopLayerHeight - 6, Qt::KeepAspectRatio);
        painter->drawPixmap(QRect(top.left() + 4, top.top() + 3, size.width(), size.height()),
                            icon);
    }
    // Must match the strip in markRect(), which places the marks; here its right edge sets where
    // the size text begins.
    const QRect marks(top.left() + kTopLayerHeight + 4, top.top(), kMarksWidth, kTopLayerHeight);
    for (const int column : {ItemModel::ColFavorite, ItemModel::ColProtected}) {
        const QPixmap mark = value(column, Qt::DecorationRole).value<QPixmap>();
        if (mark.isNull()) continue;
        const QRect cell = markRect(option.rect, column);
        const QSize size = mark.size().scaled(16, 16, Qt::KeepAspectRatio);
        painter->drawPixmap(
            QRect(cell.center() - QPoint(size.width() / 2, size.height() / 2), size), mark);
    }
    QFont bold = option.font;
    bold.setBold(true);
    const QRect sizeRect(marks.right() + 4, top.top(), top.right() - marks.right() - 4,
                         kTopLayerHeight);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(sizeRect, Qt::AlignCenter,
                      Translate(QStringLiteral("Size (KB)")) + QStringLiteral(": ") +
                          value(ItemModel::ColItemSize).toString());
    painter->setPen(QColor(0xd0, 0xd8, 0xe4));
    painter->drawLine(inner.left(), top.bottom() + 1, inner.right(), top.bottom() + 1);

    // The text rows with their bold captions.
    const int columns[kTextRows] = {ItemModel::ColCaption,         ItemModel::ColCopiedFrom,
                                    ItemModel::ColApplicationName, ItemModel::ColLastUsed,
                                    ItemModel::ColGroup,           ItemModel::ColNotes};
    const QStringList captions = rowCaptions();
    const QFontMetrics boldMetrics(bold);
    int captionWidth = 0;
    // The widest caption, colon and padding included, sets one width for all rows, so the values
    // line up in any language.
    for (const QString& caption : captions)
        captionWidth =
            qMax(captionWidth, boldMetrics.horizontalAdvance(caption + QLatin1Char(':')) + 8);
    for (int r = 0; r < kTextRows; ++r) {
        const QRect row = rowRect(option.rect, r);
        const QRect captionRect(row.left(), row.top(), captionWidth, row.height());
        if (selected) painter->fillRect(captionRect, index.row() % 2 ? kOddCaption : kEvenCaption);
        painter->setPen(Qt::black);
        painter->setFont(bold);
        painter->drawText(captionRect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          captions[r] + QLatin1Char(':'));
        painter->setFont(r == 0 ? bold : option.font);
        painter->setPen(option.palette.color(QPalette::Text));
        const QRect textRect = row.adjusted(captionWidth + 2, 0, -2, 0);
        // Only the first line is drawn, so a text of several lines stays within its 20 pixel row.
        const QString text = value(columns[r]).toString().section(QLatin1Char('\n'), 0, 0);
        painter->drawText(
            textRect, Qt::AlignLeft | Qt::AlignVCenter,
            painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    }
    painter->restore();
}

QWidget* CardDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex&) const
{
    auto* editor = new CardEditor(parent);
    // The hook is optional; without it the drop-down is empty, but a name can still be typed.
    if (recentGroups) editor->group->addItems(recentGroups());
    return editor;
}

void CardDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* card = static_cast<CardEditor*>(editor);
    // Sets the text instead of choosing an entry, so a group missing from the recent names still
    // shows.
    card->group->setEditText(
        index.siblingAtColumn(ItemModel::ColGroup).data(Qt::EditRole).toString());
    card->notes->setText(index.siblingAtColumn(ItemModel::ColNotes).data(Qt::EditRole).toString());
}

void CardDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const
{
    auto* card = static_cast<CardEditor*>(editor);
    model->setData(index.siblingAtColumn(ItemModel::ColGroup), card->group->currentText(),
                   Qt::EditRole);
    model->setData(index.siblingAtColumn(ItemModel::ColNotes), card->notes->text(), Qt::EditRole);
}

// Covers text rows 4 and 5, Group and Notes, plus 4 pixels above and below: 40 + 8 = 48 pixels
// high.
void CardDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex&) const
{
    const QRect group = rowRect(option.rect, 4);
    const QRect notes = rowRect(option.rect, 5);
    editor->setGeometry(group.united(notes).adjusted(0, -4, 0, 4));
}

ItemCardView::ItemCardView(ItemModel& model, ItemSearchFilter& search, QWidget* parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("cxGrid1DBCardView1"));
    setAccessibleName(Translate(QStringLiteral("Default")));
    sort_ = new NewestFirst(model, search, this);
    setModel(sort_);
    setModelColumn(ItemModel::ColCaption);
    delegate_ = new CardDelegate(model, this);
    setItemDelegate(delegate_);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(kCardWidth / 2);
}

// The delegate gets the new width before the base class handles the resize, so size hints asked
// for from then on are right. The layout is scheduled again because the hint changes without a
// signal from the delegate.
void ItemCardView::resizeEvent(QResizeEvent* event)
{
    delegate_->setViewWidth(viewport()->width());
    QListView::resizeEvent(event);
    scheduleDelayedItemsLayout();
}

int ItemCardView::markAt(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid()) return -1;
    const QRect card = visualRect(index);
    for (const int column : {ItemModel::ColFavorite, ItemModel::ColProtected})
        if (CardDelegate::markRect(card, column).contains(position)) return column;
    return -1;
}

void ItemCardView::mousePressEvent(QMouseEvent* event)
{
    // The mark is noted before the base class handles the press, which may move the focus, change
    // the selection or start editing. The index is persistent, so it follows its card if rows move
    // before the release.
    pressedMark_ = event->button() == Qt::LeftButton ? markAt(event->position().toPoint()) : -1;
    pressedMarkIndex_ = pressedMark_ >= 0 ? indexAt(event->position().toPoint()) : QModelIndex();
    QListView::mousePressEvent(event);
}

void ItemCardView::mouseReleaseEvent(QMouseEvent* event)
{
    // The press is copied and cleared before the base class runs, so a release of any button ends
    // it. The signal needs a left release on the same mark of the same card; dragging from one
    // mark to another emits nothing.
    const int pressed = pressedMark_;
    const QModelIndex index = pressedMarkIndex_;
    pressedMark_ = -1;
    QListView::mouseReleaseEvent(event);
    if (pressed >= 0 && event->button() == Qt::LeftButton && index.isValid() &&
        markAt(event->position().toPoint()) == pressed &&
        indexAt(event->position().toPoint()) == index)
        Q_EMIT markClicked(index, pressed);
}

// Goes back through the newest-first proxy, then the search filter, to a row of the item model.
// The cast is unchecked, so the source of the sort model must stay a proxy.
int ItemCardView::sourceRow(const QModelIndex& index) const
{
    if (!index.isValid()) return -1;
    auto* search = static_cast<QAbstractProxyModel*>(sort_->sourceModel());
    return search->mapToSource(sort_->mapToSource(index)).row();
}

// Takes the same two steps the other way. The result can be invalid, for example for an item the
// search leaves out, so check it before use.
QModelIndex ItemCardView::viewIndexOfSourceRow(int sourceRow) const
{
    auto* search = static_cast<QAbstractProxyModel*>(sort_->sourceModel());
    return sort_->mapFromSource(
        search->mapFromSource(search->sourceModel()->index(sourceRow, ItemModel::ColCaption)));
}

} // namespace keepora
