// Browsing as a user does it: real copies from xclip appear in both views,
// and typing in the search box filters them; the window is read through the
// accessibility bus, as a screen reader reads it.
#include "tests/unit/common/qt_print.h"
#include "tests/x11/app/keepora_run.h"
#include "tests/x11/harness/accessibility.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace keepora::test {
namespace {

// The cells that name one of `captions`, in the order shown.
QStringList Shown(const QStringList& cells, const QStringList& captions)
{
    QStringList shown;
    for (const QString& cell : cells)
        if (captions.contains(cell)) shown << cell;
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

    const QStringList captions = {QStringLiteral("alpha report for March"),
                                  QStringLiteral("beta meeting notes"),
                                  QStringLiteral("gamma ALPHA draft")};
    for (const QString& text : captions) {
        QProcess* owner = CopyWithXclip(x, text.toUtf8());
        ASSERT_NE(owner, nullptr);
        WaitForItems(x, folder, captions.indexOf(text) + 1);
    }
    ASSERT_EQ(Items(x, folder).size(), 3);

    // The card view ("Default") shows them at once, newest first.
    QStringList cards;
    WaitUntil(
        [&] {
            cards =
                Shown(AccessibleCells(AccessibleView(x, pid), QStringLiteral("Default")), captions);
            return cards.size() == 3;
        },
        10000);
    EXPECT_EQ(cards, (QStringList{captions[2], captions[1], captions[0]}));

    // The table view ("Research") from the navigation pane.
    ASSERT_TRUE(PressAccessible(x, pid, QStringLiteral("Views")));
    ASSERT_TRUE(
        WaitUntil([&] { return PressAccessible(x, pid, QStringLiteral("Research")); }, 5000));
    QStringList rows;
    WaitUntil(
        [&] {
            rows = Shown(AccessibleCells(AccessibleView(x, pid), QStringLiteral("Research")),
                         captions);
            return rows.size() == 3;
        },
        10000);
    EXPECT_EQ(rows.size(), 3);

    // Typing in the search box, then Enter.
    ASSERT_TRUE(PressAccessible(x, pid, QStringLiteral("Search")));
    x.run(QStringLiteral("xdotool"),
          {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    ASSERT_TRUE(WaitUntil([&] { return FocusAccessible(x, pid, QStringLiteral("Search")); }, 5000));
    x.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                      QStringLiteral("30"), QStringLiteral("alpha")});
    x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    WaitUntil(
        [&] {
            rows = Shown(AccessibleCells(AccessibleView(x, pid), QStringLiteral("Research")),
                         captions);
            return rows.size() == 2;
        },
        10000);
    rows.sort();
    EXPECT_EQ(rows, (QStringList{captions[0], captions[2]}));
    if (rows.size() != 2) x.screenshot(QStringLiteral("/tmp/browse-search-failed.png"));
}

// The program runs without OpenGL; the browser engine of the HTML preview
// still draws the page, in software.
TEST(Browse, AnHtmlItemIsDrawnByTheBrowserEngineWithoutOpenGl)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    ProgramFolder folder;
    QProcess* program = StartKeepora(x, folder, {});
    ASSERT_NE(program, nullptr);
    const QByteArray page =
        "<html><body style=\"margin:0\"><div style=\"background:#e01010;width:600px;"
        "height:400px\">red block</div></body></html>";
    ASSERT_NE(CopyWithXclip(x, page, QStringLiteral("text/html")), nullptr);
    WaitForItems(x, folder, 1);

    QFile maps(QStringLiteral("/proc/%1/maps").arg(program->processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("libLLVM") || mapped.contains("_dri.so"))
        << "no GL driver is loaded";

    // The new item is previewed: red pixels of the block appear on screen.
    const QString shot = folder.path() + QStringLiteral("/shot.png");
    int red = 0;
    WaitUntil(
        [&] {
            x.screenshot(shot);
            const QImage image(shot);
            red = 0;
            for (int y = 0; y < image.height(); y += 4)
                for (int xPos = 0; xPos < image.width(); xPos += 4) {
                    const QColor c = image.pixelColor(xPos, y);
                    red += c.red() > 200 && c.green() < 40 && c.blue() < 40;
                }
            return red > 500;
        },
        30000);
    EXPECT_GT(red, 500) << "the preview shows no red block; see " << shot.toStdString();
}

} // namespace
} // namespace keepora::test
