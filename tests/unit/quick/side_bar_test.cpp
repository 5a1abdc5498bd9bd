// The sidebar: its shape, its slides step by step, its drag limits and its
// lists' mouse events.
#include "quick/side_bar.h"
#include "tests/unit/common/qt_print.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace keepora::test {
namespace {

// The sidebar's default place and its right-hand drag limit are both measured from this width, so
// the expectations hold on a screen of any size.
int ScreenWidth()
{
    return QGuiApplication::primaryScreen()->geometry().width();
}

// Records the top edge of every move the window system reports.
class MoveRecorder : public QObject
{
public:
    // Watches from outside as an event filter, so the sidebar needs no hook for the test.
    explicit MoveRecorder(QWidget* watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A widget already has its new position when its move event arrives, so y() is the new top
        // edge. Returning false afterwards passes the event on to the widget.
        if (event->type() == QEvent::Move) tops << static_cast<QWidget*>(watched)->y();
        return false;
    }
    QList<int> tops;
};

// Runs the events that showing the window has queued, so that they are not counted later as part
// of a slide.
std::unique_ptr<TfrmSideBar> Shown(TfrmSideBar::Options options = {})
{
    auto bar = std::make_unique<TfrmSideBar>(options);
    bar->show();
    QCoreApplication::processEvents();
    return bar;
}

// Sends one mouse move with the given buttons held. The local position is worked out anew for each
// call because the bar itself moves between calls.
void Drag(TfrmSideBar& bar, int screenX, Qt::MouseButtons buttons = Qt::LeftButton)
{
    const QPointF global(screenX, 5);
    QMouseEvent move(QEvent::MouseMove, bar.mapFromGlobal(global), global, Qt::NoButton, buttons,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &move);
}

TEST(Sidebar, HangsFoldedAtItsPlaceWithTheTabShapeAndTheChosenLook)
{
    // No place, an opacity of 128 out of 255, and lists instead of icons. The window is 345 high
    // and hangs at -320, so only its lowest 25 pixels, the strip with the tab, are on the screen.
    auto bar = Shown({std::nullopt, 128, false});
    EXPECT_EQ(bar->size(), QSize(270, 345));
    EXPECT_EQ(bar->top(), -320);
    // Without a chosen place the bar stands 100 pixels from the right edge of the screen.
    EXPECT_EQ(bar->left(), ScreenWidth() - 270 - 100);
    EXPECT_EQ(bar->fCurrX, bar->left());
    EXPECT_TRUE(bar->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(bar->windowFlags().testFlag(Qt::Tool));
    EXPECT_NEAR(bar->windowOpacity(), 128 / 255.0, 0.01);
    EXPECT_EQ(bar->lvFavs->viewMode(), QListView::ListMode);
    // The list area, the tab at the bottom left, and nothing right of the tab.
    EXPECT_TRUE(bar->mask().contains(QPoint(200, 100)));
    EXPECT_TRUE(bar->mask().contains(QPoint(10, 330)));
    EXPECT_FALSE(bar->mask().contains(QPoint(100, 330)));
    EXPECT_EQ(bar->btnOpenClose->geometry(), QRect(2, 318, 25, 25));

    auto placed = Shown({400, 200, true});
    EXPECT_EQ(placed->left(), 400);
    EXPECT_EQ(placed->lvMostUsed->viewMode(), QListView::IconMode);
}

TEST(Sidebar, UnfoldsIn41MovesOf8PixelsAndFoldsIn321MovesOf1Pixel)
{
    auto bar = Shown();
    MoveRecorder recorder(bar.get());
    // From -320 to 0 in steps of 8 makes 40 steps, and the first move, which goes to the place the
    // bar already has, makes 41. That one causes no move event, so 40 tops are recorded.
    EXPECT_EQ(bar->btnOpenCloseClick(), 41);
    EXPECT_EQ(bar->top(), 0);
    QList<int> expected;
    for (int top = -312; top <= 0; top += 8)
        expected << top; // the first move, to -320, changes nothing
    EXPECT_EQ(recorder.tops, expected);

    recorder.tops.clear();
    // The same count with steps of 1: 321 moves from 0 to -320, the first without effect, so 320
    // events.
    EXPECT_EQ(bar->btnOpenCloseClick(), 321);
    EXPECT_EQ(bar->top(), -320);
    EXPECT_EQ(recorder.tops.size(), 320);
    EXPECT_EQ(recorder.tops.last(), -320);
}

TEST(Sidebar, AClickDuringASlideFoldsItAndAClosedSidebarStopsSliding)
{
    auto bar = Shown();
    // The second click arrives halfway down, while the first slide lets
    // events run.
    MoveRecorder recorder(bar.get());
    QTimer halfway;
    QObject::connect(&halfway, &QTimer::timeout, [&] {
        if (bar->top() >= -160) {
            // Stopped before the click, because the folding slide also lets events run and the
            // timer would otherwise click again and again.
            halfway.stop();
            bar->btnOpenCloseClick();
        }
    });
    halfway.start(0);
    // This call is still sliding down when the timer clicks. The inner click folds the bar
    // completely, and the outer slide must then end without moving it again.
    bar->btnOpenCloseClick();
    EXPECT_EQ(bar->top(), -320);
    ASSERT_FALSE(recorder.tops.isEmpty());
    // -160 is 20 steps of 8 from -320, so it is the first position at which the timer can click.
    // No higher top may appear, or the first slide would have gone on.
    EXPECT_EQ(*std::max_element(recorder.tops.begin(), recorder.tops.end()), -160);

    // A bare pointer, because the sidebar deletes itself through deleteLater and an owner would
    // delete it a second time.
    auto* closing = new TfrmSideBar({});
    closing->show();
    const QPointer<TfrmSideBar> watched(closing);
    // Runs inside the slide. deleteLater only queues the deletion, so the object must last until
    // btnOpenCloseClick has returned.
    QTimer::singleShot(0, closing, [closing] {
        closing->hide();
        closing->deleteLater();
    });
    EXPECT_LT(closing->btnOpenCloseClick(), 41);
    // No event loop is running here to carry out the queued deletion, so it is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST(Sidebar, ADragFollowsTheLeftButtonAndStopsThirtyPixelsFromBothEdges)
{
    auto bar = Shown({500, 200, true});
    int chosen = -1;
    QObject::connect(bar.get(), &TfrmSideBar::locationChosen, [&](int left) { chosen = left; });
    // A move without the left button held must leave the bar where it is.
    Drag(*bar, 300, Qt::NoButton);
    EXPECT_EQ(bar->left(), 500);
    // The left edge goes to the pointer as long as that is more than 30. The moves to 30 and 0 are
    // ignored, so the bar stays at 31, the last place allowed.
    for (int x : {300, 100, 31, 30, 0})
        Drag(*bar, x);
    EXPECT_EQ(bar->left(), 31);
    EXPECT_EQ(bar->fCurrX, 31);
    // The largest left edge that keeps 30 pixels free beside the 270 wide bar: 700 on a screen
    // 1000 pixels wide. That value itself is still allowed, one more is not.
    const int rightmost = ScreenWidth() - 30 - 270;
    for (int x : {rightmost - 1, rightmost, rightmost + 1, ScreenWidth()})
        Drag(*bar, x);
    EXPECT_EQ(bar->left(), rightmost);
    EXPECT_EQ(bar->top(), -320);
    // The place is reported when the button is released.
    QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(chosen, rightmost);
}

TEST(Sidebar, ListsShowShortCaptionsAndReportDoubleClicksAndPressesButNotOnAddresses)
{
    auto bar = Shown({0, 200, false});
    QuickLists lists;
    const QString long80 = QString(80, u'q');
    lists.favorites = {{7, long80, 4}, {8, QStringLiteral("someone@example.org"), 4}};
    lists.lastUsed = {{9, QStringLiteral("last"), 0}};
    bar->fill(lists, {});
    ASSERT_EQ(bar->lvFavs->count(), 2);
    EXPECT_EQ(bar->lvFavs->item(0)->text(), long80.left(50));
    EXPECT_EQ(TfrmSideBar::itemIdOf(bar->lvFavs->item(0)), 7);
    EXPECT_EQ(bar->lvLastUsed->count(), 1);
    EXPECT_EQ(bar->lvMostUsed->count(), 0);

    QList<qint32> doubleClicked;
    QList<qint32> previews;
    QObject::connect(bar.get(), &TfrmSideBar::itemDoubleClicked,
                     [&](qint32 id) { doubleClicked << id; });
    QObject::connect(bar.get(), &TfrmSideBar::previewRequested,
                     [&](qint32 id, const QString&, int) { previews << id; });
    // The page is brought forward and events run before the item rectangles are read, so that the
    // clicks land on a list that has been laid out.
    bar->cxPageControl1->setCurrentIndex(0);
    QCoreApplication::processEvents();
    QWidget* viewport = bar->lvFavs->viewport();
    const QPoint first = bar->lvFavs->visualItemRect(bar->lvFavs->item(0)).center();
    const QPoint address = bar->lvFavs->visualItemRect(bar->lvFavs->item(1)).center();
    // Each item gets a click and then a double click. The double click is reported for both items,
    // so an address can still be chosen although pressing it shows no preview.
    for (const QPoint& at : {first, address}) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    }
    EXPECT_EQ(doubleClicked, (QList<qint32>{7, 8}));
    // A press on the e-mail address asks for no preview.
    EXPECT_FALSE(previews.contains(8));
    EXPECT_TRUE(previews.contains(7));
}

} // namespace
} // namespace keepora::test
