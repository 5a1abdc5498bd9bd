// Browsing as a user does it: real copies from xclip appear in both views,
// and typing in the search box filters them; the window is read through the
// accessibility bus, as a screen reader reads it.
#include <gtest/gtest.h>

#include "tests/x11/app/keepora_run.h"
#include "tests/unit/common/qt_print.h"
#include "tests/x11/harness/accessibility.h"

namespace keepora::test {
namespace {

// The cells that name one of `captions`, in the order shown.
QStringList Shown(const QStringList& cells, const QStringList& captions)
{
    QStringList shown;
    for (const QString& cell : cells)
        if (captions.contains(cell))
            shown << cell;
    return shown;
}

TEST(Browse, CopiesAppearInBothViewsAndTheSearchBoxFiltersThem)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    ASSERT_TRUE(StartAccessibility(x));
    ProgramFolder folder;
    QString window;
    QProcess* program = StartKeepora(x, folder, {}, &window);
    ASSERT_NE(program, nullptr);
    const qint64 pid = program->processId();

    const QStringList captions = {QStringLiteral("alpha report for March"), QStringLiteral("beta meeting notes"),
                                  QStringLiteral("gamma ALPHA draft")};
    for (const QString& text : captions) {
        QProcess* owner = CopyWithXclip(x, text.toUtf8());
        ASSERT_NE(owner, nullptr);
        WaitForItems(x, folder, captions.indexOf(text) + 1);
    }
    ASSERT_EQ(Items(x, folder).size(), 3);

    // The card view ("Default") shows them at once, newest first.
    QStringList cards;
    WaitUntil([&] {
        cards = Shown(AccessibleCells(AccessibleView(x, pid), QStringLiteral("Default")), captions);
        return cards.size() == 3;
    }, 10000);
    EXPECT_EQ(cards, (QStringList{captions[2], captions[1], captions[0]}));

    // The table view ("Research") from the navigation pane.
    ASSERT_TRUE(PressAccessible(x, pid, QStringLiteral("Views")));
    ASSERT_TRUE(WaitUntil([&] { return PressAccessible(x, pid, QStringLiteral("Research")); }, 5000));
    QStringList rows;
    WaitUntil([&] {
        rows = Shown(AccessibleCells(AccessibleView(x, pid), QStringLiteral("Research")), captions);
        return rows.size() == 3;
    }, 10000);
    EXPECT_EQ(rows.size(), 3);

    // Typing in the search box, then Enter.
    ASSERT_TRUE(PressAccessible(x, pid, QStringLiteral("Search")));
    x.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    ASSERT_TRUE(WaitUntil([&] { return FocusAccessible(x, pid, QStringLiteral("Search")); }, 5000));
    x.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                                      QStringLiteral("alpha")});
    x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    WaitUntil([&] {
        rows = Shown(AccessibleCells(AccessibleView(x, pid), QStringLiteral("Research")), captions);
        return rows.size() == 2;
    }, 10000);
    rows.sort();
    EXPECT_EQ(rows, (QStringList{captions[0], captions[2]}));
    if (rows.size() != 2)
        x.screenshot(QStringLiteral("/tmp/browse-search-failed.png"));
}

} // namespace
} // namespace keepora::test
