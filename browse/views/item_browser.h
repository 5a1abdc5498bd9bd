#pragma once

#include <QList>
#include <QWidget>

class QAbstractItemView;
class QLabel;
class QStackedWidget;

namespace keepora {

class ItemCardView;
class ItemModel;
class ItemSearchFilter;
class ItemTable;
class ItemTableView;

// The grid panel of the main window: one item model shown by the card view
// and the table view, the search they share, and the table's footer.
class ItemBrowser : public QWidget
{
    Q_OBJECT
public:
    enum class View
    {
        Cards,
        Table
    };

    explicit ItemBrowser(ItemTable& table, QWidget* parent = nullptr);
    ~ItemBrowser() override;

    ItemModel& model() const { return *model_; }
    ItemSearchFilter& search() const { return *search_; }
    ItemTableView* tableView() const { return table_; }
    ItemCardView* cardView() const { return cards_; }

    View activeView() const { return active_; }
    void setActiveView(View view);

    // Search as typed in the box: LIKE "%" + text + "%" on caption,
    // application, source and notes of both views. Empty text: no filter.
    void applySearch(const QString& text);

    // Item rows the active view shows.
    int shownCount() const;
    // The item focused in the active view: its ID, 0 for none or a group row.
    qint32 focusedId() const;
    bool focusedIsGroupRow() const;
    // The index of the focused row in the active view, -1 for none.
    int focusedPosition() const;
    QList<qint32> selectedIds() const;
    // Clears the selection, focuses and selects the first row of the active
    // view. False when it shows none.
    bool focusFirst();
    bool firstIsFocused() const;
    // Focuses and selects the row with `id` in the active view.
    bool locate(qint32 id);

    // The footer's texts: ",0 Items" and the sum of sizes.
    QString footerItemsText() const;
    QString footerSizeText() const;

Q_SIGNALS:
    // The user focused another row (click, keys): the preview should follow.
    void cellClicked(Qt::MouseButton button);
    void mouseDown(Qt::MouseButton button, const QPoint& globalPosition, bool onGroupRow);
    void doubleClicked();
    void deletePressed();
    void upDownReleased();
    // The search or a column filter changed what the views show.
    void filterChanged();
    void groupingChanged();
    void tableLayoutChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // The view on screen now: the card view or the table view.
    QAbstractItemView* shownView() const;

private:
    void updateFooter();

    ItemModel* model_ = nullptr;
    ItemSearchFilter* search_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    ItemTableView* table_ = nullptr;
    ItemCardView* cards_ = nullptr;
    QWidget* tablePage_ = nullptr;
    QLabel* footerItems_ = nullptr;
    QLabel* footerSize_ = nullptr;
    View active_ = View::Cards;
    bool footerQueued_ = false;
    int lastGroupColumn_ = -1;
};

} // namespace keepora
