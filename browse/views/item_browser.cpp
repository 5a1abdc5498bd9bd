/*
 * Holds the card view and the table view of the same items in one widget and shows one of them at
 * a time. Both read one item model and one search filter, so a search acts on both, while each
 * keeps its own focus and selection. Questions about focus and selection go to the shown view,
 * whose indexes are turned into rows of the item model and then into IDs. An event filter turns
 * mouse and key events of the shown view into signals for the owner, and the footer follows the
 * table's model.
 */
#include "browse/views/item_browser.h"

#include "browse/model/item_model.h"
#include "browse/model/item_search.h"
#include "browse/views/card_view.h"
#include "browse/views/table_view.h"
#include "settings/translate.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace keepora {

ItemBrowser::ItemBrowser(ItemTable& table, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cxGrid1"));
    model_ = new ItemModel(table, this);
    search_ = new ItemSearchFilter(*model_, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);

    cards_ = new ItemCardView(*model_, *search_, stack_);
    stack_->addWidget(cards_);

    tablePage_ = new QWidget(stack_);
    auto* tableLayout = new QVBoxLayout(tablePage_);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(0);
    table_ = new ItemTableView(*model_, *search_, tablePage_);
    tableLayout->addWidget(table_, 1);
    auto* footer = new QWidget(tablePage_);
    footer->setObjectName(QStringLiteral("footer"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(8, 2, 8, 2);
    footerItems_ = new QLabel(footer);
    footerItems_->setObjectName(QStringLiteral("footerItems"));
    footerSize_ = new QLabel(footer);
    footerSize_->setObjectName(QStringLiteral("footerSize"));
    footerSize_->setAccessibleDescription(Translate(QStringLiteral("Size (KB)")));
    footerLayout->addWidget(footerItems_);
    footerLayout->addStretch();
    footerLayout->addWidget(footerSize_);
    tableLayout->addWidget(footer);
    stack_->addWidget(tablePage_);

    // Keys reach the view itself and mouse events its viewport, so the filter has to be on both.
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(cards_), static_cast<QAbstractItemView*>(table_)}) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this, &ItemBrowser::doubleClicked);
    }
    // For cards, cellClicked comes from eventFilter() instead, with the button that was pressed.
    connect(table_, &QAbstractItemView::clicked, this,
            [this] { Q_EMIT cellClicked(Qt::LeftButton); });
    connect(table_, &ItemTableView::layoutStateChanged, this, &ItemBrowser::tableLayoutChanged);
    connect(table_, &ItemTableView::filterChanged, this, &ItemBrowser::filterChanged);
    // The layout can change without a change of grouping, so the last group column is kept and
    // compared.
    connect(table_, &ItemTableView::layoutStateChanged, this, [this] {
        if (lastGroupColumn_ != table_->groupColumn()) {
            lastGroupColumn_ = table_->groupColumn();
            Q_EMIT groupingChanged();
        }
    });

    // One change to the items can bring many model signals. The first queues an update for the
    // next pass of the event loop and the rest find the flag set, so 100 signals in a row cost one
    // update.
    auto queueFooter = [this] {
        if (footerQueued_) return;
        footerQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            footerQueued_ = false;
            updateFooter();
        });
    };
    // The footer belongs to the table page, so it follows the table's rows even while the cards
    // are shown.
    QAbstractItemModel* shown = table_->sortModel();
    connect(shown, &QAbstractItemModel::rowsInserted, this, queueFooter);
    connect(shown, &QAbstractItemModel::rowsRemoved, this, queueFooter);
    connect(shown, &QAbstractItemModel::modelReset, this, queueFooter);
    connect(shown, &QAbstractItemModel::layoutChanged, this, queueFooter);
    connect(shown, &QAbstractItemModel::dataChanged, this, queueFooter);
    updateFooter();
    stack_->setCurrentWidget(cards_);
}

ItemBrowser::~ItemBrowser() = default;

void ItemBrowser::setActiveView(View view)
{
    active_ = view;
    stack_->setCurrentWidget(view == View::Cards ? static_cast<QWidget*>(cards_) : tablePage_);
}

QAbstractItemView* ItemBrowser::shownView() const
{
    return active_ == View::Cards ? static_cast<QAbstractItemView*>(cards_) : table_;
}

void ItemBrowser::applySearch(const QString& text)
{
    search_->setSearchText(text);
    Q_EMIT filterChanged();
}

int ItemBrowser::shownCount() const
{
    return active_ == View::Cards ? cards_->model()->rowCount() : table_->shownItemCount();
}

// 0 means no item: nothing is focused, or the focused row maps to no source row.
qint32 ItemBrowser::focusedId() const
{
    int row = -1;
    if (active_ == View::Cards)
        row = cards_->sourceRow(cards_->currentIndex());
    else
        row = table_->sourceRow(table_->currentIndex());
    return row >= 0 ? model_->rowAt(row).ID : 0;
}

bool ItemBrowser::focusedIsGroupRow() const
{
    return active_ == View::Table && table_->isGroupRow(table_->currentIndex());
}

// Counts from 0 within the parent of the index, so inside a group it is the position in that
// group, not in the whole table.
int ItemBrowser::focusedPosition() const
{
    const QModelIndex current = shownView()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

QList<qint32> ItemBrowser::selectedIds() const
{
    // A selected row comes once per selected cell: each row is taken once.
    QList<qint32> ids;
    // With rows 2 and 5 selected over three cells each, six indexes come in and two IDs go out.
    // Negative rows, which stand for no item, are skipped.
    QSet<int> seen;
    const bool cards = active_ == View::Cards;
    for (const QModelIndex& index : shownView()->selectionModel()->selectedIndexes()) {
        const int row = cards ? cards_->sourceRow(index) : table_->sourceRow(index);
        if (row >= 0 && !seen.contains(row)) {
            seen.insert(row);
            ids << model_->rowAt(row).ID;
        }
    }
    return ids;
}

bool ItemBrowser::firstIsFocused() const
{
    const QModelIndex current = shownView()->currentIndex();
    // The parent test matters in a grouped table, where the first item of each group also has row
    // 0.
    return current.isValid() && current.row() == 0 && !current.parent().isValid();
}

// The old selection is cleared even when there is no item to focus, in which case the result is
// false.
bool ItemBrowser::focusFirst()
{
    QAbstractItemView* view = shownView();
    const QModelIndex first = active_ == View::Cards
                                  ? cards_->model()->index(0, ItemModel::ColCaption)
                                  : table_->firstItemIndex();
    view->selectionModel()->clearSelection();
    if (!first.isValid()) return false;
    view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    view->scrollTo(first);
    return true;
}

// Acts on the shown view only. False means that the ID is not in the model or that the view has no
// index for the item, and focus and selection then stay as they were.
bool ItemBrowser::locate(qint32 id)
{
    const int row = model_->rowOfId(id);
    if (row < 0) return false;
    QAbstractItemView* view = shownView();
    const QModelIndex index = active_ == View::Cards ? cards_->viewIndexOfSourceRow(row)
                                                     : table_->viewIndexOfSourceRow(row);
    if (!index.isValid()) return false;
    // Only an item in a grouped table has a parent; its group must be open before the row can be
    // scrolled to.
    if (index.parent().isValid()) table_->expand(index.parent());
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    view->scrollTo(index);
    return true;
}

QString ItemBrowser::footerItemsText() const
{
    return footerItems_->text();
}

QString ItemBrowser::footerSizeText() const
{
    return footerSize_->text();
}

void ItemBrowser::updateFooter()
{
    footerItems_->setText(QLocale().toString(table_->shownItemCount()) + QLatin1Char(' ') +
                          Translate(QStringLiteral("Items")));
    footerSize_->setText(ItemModel::formatSize(table_->shownSizeSum()));
}

bool ItemBrowser::eventFilter(QObject* watched, QEvent* event)
{
    QAbstractItemView* view = shownView();
    if (watched != view && watched != view->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The position is relative to the watched widget, the view or its viewport, while
        // indexAt() expects viewport coordinates. The hit is tested now and passed on as plain
        // values, so the delayed call holds no index that could go stale.
        const QModelIndex hit = view->indexAt(
            view->viewport()->mapFrom(static_cast<QWidget*>(watched), mouse->position().toPoint()));
        const bool groupRow = active_ == View::Table && table_->isGroupRow(hit);
        // After the view has moved its focus, so the handler sees the new row.
        const Qt::MouseButton button = mouse->button();
        const QPoint global = mouse->globalPosition().toPoint();
        QTimer::singleShot(
            0, this,
            [this, button, global, groupRow, hitCard = active_ == View::Cards && hit.isValid()] {
                Q_EMIT mouseDown(button, global, groupRow);
                if (hitCard) Q_EMIT cellClicked(button);
            });
        break;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            // Returning true stops the event here, so the view itself never handles Delete.
            Q_EMIT deletePressed();
            return true;
        }
        break;
    case QEvent::KeyRelease: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // A held key can send repeated releases; only the final one counts, so running through
        // many items gives one signal.
        if ((key == Qt::Key_Up || key == Qt::Key_Down) &&
            !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            Q_EMIT upDownReleased();
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace keepora
