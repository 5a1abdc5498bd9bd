/*
 * Builds the sidebar, fills its lists, slides it and turns mouse input into signals. The
 * constructor lays out three list pages, the button and the window mask, then parks the panel
 * folded. fill() stores an entry's id and content type in its list item, and the click handlers
 * read them back from there. Moves go through place(), whose left_ and top_ are what sliding and
 * dragging start from. The button handler runs pending events while it slides, so other handlers,
 * and a second run of itself, can start in the middle of it.
 */
#include "quick/side_bar.h"

#include "common/address_tests.h"
#include "settings/translate.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPolygon>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTabWidget>

namespace keepora {

namespace {
constexpr int kButtonSize = 25;
constexpr int kTabSize = 30;
// The page height plus the tab gives the window height, 315 + 30 = 345, and the mask cuts along
// that line. Change them together.
constexpr int kPageHeight = 315;
// From -320 the steps land exactly on 0 after 40 additions; with 7 the slide would end at -5.
constexpr int kUnfoldStep = 8;
constexpr int kFoldStep = 1;
} // namespace

TfrmSideBar::TfrmSideBar(const Options& options, QWidget* parent)
    // Placed by itself, not by the window manager: window managers refuse
    // to move a window above the top of the screen once it is shown, and
    // merge the moves of a slide into one jump. Such a window has no
    // taskbar entry and stays above the managed windows.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("frmSideBar"));
    setWindowTitle(Translate(QStringLiteral("Sidebar")));
    setAccessibleName(windowTitle());
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kWidth, kHeight);

    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    cxPageControl1->setGeometry(0, 0, kWidth, kPageHeight);
    lvFavs = addList("Favorites", "lvFavs", &cxTabSheet1);
    lvLastUsed = addList("Last Used", "lvLastUsed", &cxTabSheet2);
    lvMostUsed = addList("Most Used", "lvMostUsed", &cxTabSheet3);

    btnOpenClose = new QPushButton(this);
    btnOpenClose->setObjectName(QStringLiteral("btnOpenClose"));
    btnOpenClose->setAccessibleName(Translate(QStringLiteral("Open or close the sidebar")));
    btnOpenClose->setGeometry(2, 318, kButtonSize, kButtonSize);
    btnOpenClose->setText(QStringLiteral("\u2195"));
    btnOpenClose->setFocusPolicy(Qt::NoFocus);
    connect(btnOpenClose, &QPushButton::clicked, this, [this] { btnOpenCloseClick(); });

    // The list area and, below its left end, the tab with the button; the
    // rest of the bottom strip is cut away.
    const int w = kWidth;
    const int h = kHeight;
    // Folded at -320, the list area ends at -5 and the tab covers 0 to 25 on the screen, so the
    // button stays within reach.
    setMask(
        QRegion(QPolygon({QPoint(0, 0), QPoint(0, h), QPoint(kTabSize, h),
                          QPoint(kTabSize, h - kTabSize), QPoint(w, h - kTabSize), QPoint(w, 0)})));

    // Window opacity asks the compositor for translucency; without one the
    // window simply stays opaque.
    setWindowOpacity(qBound(0, options.transparency, 255) / 255.0);
    // On a screen 1920 pixels wide the default left edge is 1920 - 270 - 100 = 1550.
    const int left = options.location.value_or(screenWidth() - kWidth - 100);
    place(left, kFoldedTop);
    fCurrX = left;
    const QListView::ViewMode mode = options.showIcons ? QListView::IconMode : QListView::ListMode;
    for (QListWidget* list : {lvFavs, lvLastUsed, lvMostUsed}) {
        list->setViewMode(mode);
        if (options.showIcons) {
            list->setIconSize(QSize(32, 32));
            list->setGridSize(QSize(80, 64));
            list->setWordWrap(true);
        }
    }
}

// The list is itself the tab page, so *page and the returned pointer name the same widget.
QListWidget* TfrmSideBar::addList(const char* caption, const char* name, QWidget** page)
{
    auto* list = new QListWidget(cxPageControl1);
    list->setObjectName(QString::fromLatin1(name));
    const QString title = Translate(QString::fromLatin1(caption));
    list->setAccessibleName(title);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setTextElideMode(Qt::ElideRight);
    // Mouse presses reach the list's viewport, not the list, so the filter has to sit there.
    list->viewport()->installEventFilter(this);
    connect(list, &QListWidget::itemDoubleClicked, this, [this, list] { lvFavsDblClick(list); });
    cxPageControl1->addTab(list, title);
    *page = list;
    return list;
}

void TfrmSideBar::fill(const QuickLists& lists, const IconOf& iconOf)
{
    fillList(lvFavs, lists.favorites, iconOf);
    fillList(lvLastUsed, lists.lastUsed, iconOf);
    fillList(lvMostUsed, lists.mostUsed, iconOf);
}

void TfrmSideBar::fillList(QListWidget* list, const QList<QuickEntry>& entries,
                           const IconOf& iconOf)
{
    list->clear();
    for (const QuickEntry& entry : entries) {
        // An empty iconOf is allowed and gives no icon; calling it would throw. Passing list as
        // the parent appends the item and gives the list ownership, so the next clear() deletes
        // it.
        auto* item = new QListWidgetItem(iconOf ? iconOf(entry.contentType) : QIcon(),
                                         QuickCaption(entry.caption), list);
        item->setData(Qt::UserRole, entry.id);
        item->setData(Qt::UserRole + 1, entry.contentType);
        item->setToolTip(entry.caption);
    }
}

qint32 TfrmSideBar::itemIdOf(const QListWidgetItem* entry)
{
    return entry ? entry->data(Qt::UserRole).toInt() : 0;
}

int TfrmSideBar::screenWidth() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 1280;
}

void TfrmSideBar::place(int left, int top)
{
    left_ = left;
    top_ = top;
    move(left, top);
}

// Undisturbed, unfolding from -320 in steps of 8 makes 41 moves and ends at 0; folding from 0
// makes 321, the first of them to the place it already has. Folding starts from top_, so a click
// halfway down sends the panel back up. On a hidden panel the slide ends after one move.
int TfrmSideBar::btnOpenCloseClick()
{
    // A click during a slide starts a new one; the old one stops where it is.
    const int run = ++animation_;
    // Events run inside step() can close or delete the panel. self is tested first, so that no
    // member is read after deletion.
    const QPointer<TfrmSideBar> self(this);
    int moves = 0;
    auto step = [&](int top) {
        place(left_, top);
        ++moves;
        QCoreApplication::processEvents();
        // Closed meanwhile (hidden first, freed later), or another click.
        return self && isVisible() && animation_ == run;
    };
    // An exact match decides the direction, so folding has to finish at precisely kFoldedTop; its
    // step of 1 gets there from any height above it.
    if (top_ == kFoldedTop) {
        for (int top = kFoldedTop; top < 2; top += kUnfoldStep) {
            if (!step(top)) return moves;
        }
    } else {
        for (int top = top_; top >= kFoldedTop; top -= kFoldStep) {
            if (!step(top)) return moves;
        }
    }
    return moves;
}

void TfrmSideBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) return;
    const int x = qRound(event->globalPosition().x());
    // The left edge goes to the pointer as long as the whole panel keeps its margins: at 1920
    // pixels, x may run from 31 to 1620.
    if (x != fCurrX && x + width() <= screenWidth() - kEdgeMargin && x > kEdgeMargin) {
        place(x, top_);
        fCurrX = x;
    }
}

void TfrmSideBar::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    Q_EMIT locationChosen(left_);
}

bool TfrmSideBar::eventFilter(QObject* watched, QEvent* event)
{
    // The type is checked first because the filter is already installed while some of the list
    // pointers are still null.
    if (event->type() == QEvent::MouseButtonPress) {
        for (QListWidget* list : {lvFavs, lvLastUsed, lvMostUsed}) {
            if (watched == list->viewport())
                lvFavsMouseDown(list, static_cast<QMouseEvent*>(event)->position().toPoint());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmSideBar::lvFavsDblClick(QListWidget* sender)
{
    const QList<QListWidgetItem*> selected = sender->selectedItems();
    if (selected.isEmpty()) return;
    Q_EMIT itemDoubleClicked(itemIdOf(selected.first()));
}

void TfrmSideBar::lvFavsMouseDown(QListWidget* sender, const QPoint& at)
{
    // The first press of a double click also gets here, so a preview request can precede
    // itemDoubleClicked. The second press arrives as another event type and does not.
    const QListWidgetItem* entry = sender->itemAt(at);
    if (!entry || IsEmailAddress(entry->text().trimmed())) return;
    Q_EMIT previewRequested(itemIdOf(entry), entry->text(), entry->data(Qt::UserRole + 1).toInt());
}

} // namespace keepora
