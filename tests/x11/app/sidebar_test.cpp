// The sidebar on a real desktop: where it hangs, how it slides, how far it
// can be dragged, and what the X server saw of every move.
#include "tests/unit/common/qt_print.h"
#include "tests/x11/app/keepora_run.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace keepora::test {
namespace {

struct Place
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

Place PlaceOf(const XSession& x, const QString& window)
{
    const QString info =
        QString::fromUtf8(x.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).out);
    auto number = [&](const char* label) {
        return QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)"))
            .match(info)
            .captured(1)
            .toInt();
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
            number("Height")};
}

// The top edges the X server reported since the last call, in order.
QList<int> Tops(QProcess* watch)
{
    QList<int> tops;
    while (watch->waitForReadyRead(300) || watch->canReadLine()) {
        while (watch->canReadLine())
            tops << watch->readLine().trimmed().toInt();
    }
    return tops;
}

class SidebarRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.isReady());
        program = StartKeepora(
            x, folder, {QStringLiteral("[General Settings]"), QStringLiteral("ShowSidebar=1")});
        ASSERT_NE(program, nullptr);
        sidebar = x.waitForWindow(QStringLiteral("^Sidebar$"), 10000);
        ASSERT_FALSE(sidebar.isEmpty());
    }
    void xdotool(const QStringList& args) const { x.run(QStringLiteral("xdotool"), args); }
    void clickAt(int px, int py) const
    {
        xdotool({QStringLiteral("mousemove"), QString::number(px), QString::number(py),
                 QStringLiteral("click"), QStringLiteral("1")});
    }
    bool waitForTop(int top) const
    {
        return WaitUntil([&] { return PlaceOf(x, sidebar).y == top; }, 10000);
    }

    XSession x;
    ProgramFolder folder;
    QProcess* program = nullptr;
    QString sidebar;
};

TEST_F(SidebarRun, HangsFoldedFromTheTopEdgeAndSlidesDownAndUpStepByStep)
{
    const Place place = PlaceOf(x, sidebar);
    // No "SidebarLocation" yet: 100 pixels plus its width from the right edge.
    EXPECT_EQ(place.x, 1280 - 270 - 100);
    EXPECT_EQ(place.y, -320);
    EXPECT_EQ(place.width, 270);
    EXPECT_EQ(place.height, 345);

    QProcess* watch = x.start(
        QStringLiteral(KEEPORA_BUILD_DIR "/tests/x11/harness/keepora-move-watch"), {sidebar});
    ASSERT_TRUE(watch->waitForReadyRead(5000));
    watch->readLine();
    // The button sits in the tab that shows at the top of the screen.
    clickAt(place.x + 14, 10);
    ASSERT_TRUE(waitForTop(0));
    // 41 moves in steps of 8 pixels: -320 (where it is, so the server
    // reports no change), -312, ..., 0.
    QList<int> expected;
    for (int top = -312; top <= 0; top += 8)
        expected << top;
    EXPECT_EQ(Tops(watch), expected);
    if (qEnvironmentVariableIsSet("KEEPORA_TEST_SCREENSHOTS")) {
        QProcess* owner = CopyWithXclip(x, "a copied line for the sidebar");
        WaitForItems(x, folder, 1);
        owner->kill();
        clickAt(place.x + 200, 12); // the "Last Used" page
        x.waitForStillWindow(sidebar);
        x.screenshot(QStringLiteral("/tmp/sidebar-open.png"));
        Tops(watch);
    }

    clickAt(place.x + 14, 330);
    ASSERT_TRUE(waitForTop(-320)) << PlaceOf(x, sidebar).y;
    if (qEnvironmentVariableIsSet("KEEPORA_TEST_SCREENSHOTS"))
        x.screenshot(QStringLiteral("/tmp/sidebar-folded-again.png"));
    // 321 moves of one pixel: 0 (unchanged), -1, ..., -320.
    expected.clear();
    for (int top = -1; top >= -320; --top)
        expected << top;
    EXPECT_EQ(Tops(watch), expected);
}

TEST_F(SidebarRun, ADragAlongTheTopEdgeKeepsThirtyPixelsFromBothScreenEdgesAndIsRemembered)
{
    const Place place = PlaceOf(x, sidebar);
    clickAt(place.x + 14, 10);
    ASSERT_TRUE(waitForTop(0));
    // The empty strip right of the page tabs is the sidebar's own surface.
    const int grabX = place.x + 262;
    xdotool({QStringLiteral("mousemove"), QString::number(grabX), QStringLiteral("8"),
             QStringLiteral("mousedown"), QStringLiteral("1")});
    // The pointer passes every column, as a hand would move it.
    for (int px : {500, 200, 100, 50, 33, 32, 31, 30, 29, 10, 0})
        xdotool({QStringLiteral("mousemove"), QString::number(px), QStringLiteral("8")});
    EXPECT_TRUE(WaitUntil([&] { return PlaceOf(x, sidebar).x == 31; }, 5000))
        << PlaceOf(x, sidebar).x;
    for (int px : {400, 800, 978, 979, 980, 981, 982, 1000, 1279})
        xdotool({QStringLiteral("mousemove"), QString::number(px), QStringLiteral("8")});
    EXPECT_TRUE(WaitUntil([&] { return PlaceOf(x, sidebar).x == 1280 - 30 - 270; }, 5000))
        << PlaceOf(x, sidebar).x;
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(WaitUntil(
        [&] {
            return SettingsValue(Inspect(x, folder.dataFolder()),
                                 QStringLiteral("General Settings"),
                                 QStringLiteral("SidebarLocation")) == QStringLiteral("980");
        },
        5000));
}

} // namespace
} // namespace keepora::test
