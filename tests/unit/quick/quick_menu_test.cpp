// The quick menu's entries.
#include "quick/quick_menu.h"
#include "tests/unit/common/qt_print.h"

#include <QTest>
#include <gtest/gtest.h>

namespace keepora::test {
namespace {

// The entries of one menu level in order, with "-" standing for a separator so that its place is
// compared too.
QStringList Captions(const QMenu* menu)
{
    QStringList captions;
    for (const QAction* a : menu->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return captions;
}

TEST(QuickMenu, FixedEntriesThenItemEntriesWithShortCaptionWholeHintIdAndIcon)
{
    QuickMenu menu;
    EXPECT_EQ(Captions(&menu), (QStringList{"Last Used", "Most Used", "Favorites", "-", "Cancel"}));

    // 80 characters with the digits at the end: the first 50 are all "x", so a digit in the
    // entry's text would mean a wrong cut.
    const QString long80 = QString(70, u'x') + QStringLiteral("0123456789");
    QuickLists lists;
    lists.lastUsed = {
        {3, QStringLiteral("third"), 0}, {2, QStringLiteral("Tom & Jerry"), 4}, {1, long80, 7}};
    lists.favorites = {{1, long80, 7}};
    QList<int> iconsAsked;
    // Notes each content type it is asked for. Type 7 occurs in two lists but must be asked for
    // once, and the result is sorted before comparing because the order of asking is not part of
    // the rule.
    menu.fill(lists, [&](int type) {
        iconsAsked << type;
        QPixmap pixmap(8, 8);
        pixmap.fill(Qt::red);
        return QIcon(pixmap);
    });
    ASSERT_EQ(menu.LastUsed1->actions().size(), 3);
    EXPECT_TRUE(menu.MostUsed1->actions().isEmpty());
    // An empty sub-menu is still there to open.
    EXPECT_TRUE(menu.MostUsed1->menuAction()->isVisible());
    ASSERT_EQ(menu.Favorites1->actions().size(), 1);

    // The same long caption appears twice on the entry: cut to 50 characters as its text and whole
    // as its tool tip.
    const QAction* longEntry = menu.Favorites1->actions().first();
    EXPECT_EQ(longEntry->text(), long80.left(50));
    EXPECT_EQ(longEntry->toolTip(), long80);
    EXPECT_EQ(QuickMenu::itemIdOf(longEntry), 1);
    EXPECT_FALSE(longEntry->icon().isNull());
    // "&" is shown, not taken as a shortcut mark.
    EXPECT_EQ(menu.LastUsed1->actions().at(1)->text(), QStringLiteral("Tom && Jerry"));
    // One icon per content type.
    std::sort(iconsAsked.begin(), iconsAsked.end());
    EXPECT_EQ(iconsAsked, (QList<int>{0, 4, 7}));

    QAction* chosen = nullptr;
    QObject::connect(&menu, &QuickMenu::itemChosen, [&](QAction* a) { chosen = a; });
    menu.LastUsed1->actions().first()->trigger();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(QuickMenu::itemIdOf(chosen), 3);
}

// The handler rebuilds the menu while the chosen entry's own signal is still being delivered.
// Deleting the old actions at once would leave `a` dangling, so fill() has to take them out of the
// menu and let them live until the signal has returned.
TEST(QuickMenu, ARebuildWhileAnEntryIsRunningLeavesThatEntryAliveUntilItReturns)
{
    QuickMenu menu;
    QuickLists lists;
    lists.lastUsed = {{5, QStringLiteral("five"), 0}};
    menu.fill(lists, {});
    qint32 seen = 0;
    QObject::connect(&menu, &QuickMenu::itemChosen, [&](QAction* a) {
        menu.fill(QuickLists{}, {}); // another event rebuilt the menu meanwhile
        // Read after the rebuild on purpose: the id must still be there.
        seen = QuickMenu::itemIdOf(a);
    });
    menu.LastUsed1->actions().first()->trigger();
    EXPECT_EQ(seen, 5);
    // The old entry is out of the menu even though its object outlived the rebuild.
    EXPECT_TRUE(menu.LastUsed1->actions().isEmpty());
}

} // namespace
} // namespace keepora::test
