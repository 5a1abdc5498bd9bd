// The real program on a private desktop: folders, placement across restarts,
// the failures at start, the self-update copy and the ways it ends.
#include "repository/container_file.h"
#include "repository/item_table.h"
#include "settings/settings_file.h"
#include "tests/x11/app/keepora_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace keepora;
using namespace keepora::test;

namespace {

// Drives the built program as a child process on a private X display and judges it from outside.
// Command-line window tools play the user and read window geometry and state, while exit codes,
// standard error and the files left on disk show what the program did. Tests start it from a
// ProgramFolder, wait for a window or for its end, act, and read the saved data only after the
// process has ended. Settings and items a run should find are written while no program is running.
const QString kMainWindow = QStringLiteral("^Keepora 2.4.0$");

struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0;
    // Compares position as well as size, so the check after a restart fails if either has changed.
    bool operator==(const Geometry&) const = default;
};

// Reads the KEY=value lines of xdotool: for "WIDTH=900" the text after the equals sign is "900".
// Fields without a matching line stay 0, so a failed call gives zeros instead of an error, and
// callers poll until the values fit.
Geometry geometryOf(const XSession& x, const QString& window)
{
    const RunResult r = x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                          QStringLiteral("--shell"), window});
    Geometry g;
    for (const QByteArray& line : r.out.split('\n')) {
        const QByteArray value = line.mid(line.indexOf('=') + 1).trimmed();
        if (line.startsWith("X="))
            g.x = value.toInt();
        else if (line.startsWith("Y="))
            g.y = value.toInt();
        else if (line.startsWith("WIDTH="))
            g.width = value.toInt();
        else if (line.startsWith("HEIGHT="))
            g.height = value.toInt();
    }
    return g;
}

// Returns the raw xprop text; callers search it for the full name of a state.
QByteArray windowState(const XSession& x, const QString& window)
{
    return x
        .run(QStringLiteral("xprop"),
             {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")})
        .out;
}

// Asks the window manager to close the window, as its close button does.
void closeLikeTheUser(const XSession& x, const QString& window)
{
    // With -i, wmctrl takes the argument as a window id, not as a title. The close is only a
    // request: the program decides whether to end or, as with MinimizeX=1, to minimize.
    x.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
}

// Must run before the program starts, so it creates the folder itself. ASSERT_TRUE needs a void
// function and on failure leaves only this helper, not the calling test.
void writeSettings(const ProgramFolder& folder, const QStringList& lines)
{
    QDir().mkpath(folder.settingsFolder());
    ASSERT_TRUE(keepora::WriteScrambledText(lines, folder.settingsFolder() +
                                                       QStringLiteral("/OrvantoSettings.stm")));
}

class ProgramLifecycle : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so no windows or clipboard carry over; a
    // failure here skips the test body.
    void SetUp() override { ASSERT_TRUE(x.isReady()) << "no private X display"; }
    XSession x;
};

} // namespace

TEST_F(ProgramLifecycle, FirstStartCreatesFoldersAndPlacementSurvivesRestart)
{
    ProgramFolder folder;
    QProcess* first = x.start(folder.program(), {}, folder.path());
    const QString window = x.waitForWindow(kMainWindow);
    ASSERT_FALSE(window.isEmpty()) << first->readAllStandardError().constData();

    for (const char* sub : {"", "/Temp", "/Versions", "/unziptoclip"})
        EXPECT_TRUE(QFileInfo(folder.settingsFolder() + QLatin1String(sub)).isDir()) << sub;
    EXPECT_TRUE(QFileInfo::exists(folder.settingsFolder() + QStringLiteral("/Icons.stm")));
    // With a tray host the window leaves the taskbar.
    EXPECT_TRUE(WaitUntil(
        [&] { return windowState(x, window).contains("_NET_WM_STATE_SKIP_TASKBAR"); }, 5000));

    x.run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QStringLiteral("--sync"),
                                      window, QStringLiteral("900"), QStringLiteral("640")});
    x.run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QStringLiteral("--sync"),
                                      window, QStringLiteral("40"), QStringLiteral("60")});
    Geometry placed;
    // Only the size is awaited. The position is not compared with 40, 60; whatever was read last
    // becomes the expected placement after the restart.
    WaitUntil(
        [&] {
            placed = geometryOf(x, window);
            return placed.width == 900 && placed.height == 640;
        },
        5000);
    ASSERT_EQ(placed.width, 900);
    ASSERT_EQ(placed.height, 640);

    closeLikeTheUser(x, window);
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_EQ(first->exitCode(), 0);

    const QJsonObject inspected = Inspect(x, folder.dataFolder());
    EXPECT_EQ(inspected.value(QStringLiteral("settingsState")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(
        SettingsValue(inspected, QStringLiteral("Application Position"), QStringLiteral("Width")),
        QStringLiteral("900"));
    EXPECT_EQ(
        SettingsValue(inspected, QStringLiteral("Application Position"), QStringLiteral("Height")),
        QStringLiteral("640"));
    EXPECT_EQ(SettingsValue(inspected, QStringLiteral("Application Position"),
                            QStringLiteral("Maximized")),
              QStringLiteral("0"));

    // A large history (an item table of 20 MB, texts longer than what is
    // carved from shared slabs at load): the window comes back where it was
    // and shows the items.
    ItemTable large;
    for (int i = 0; i < 100; ++i) {
        ItemRow row;
        row.Caption = QStringLiteral("large item %1").arg(i);
        // 200 * 1024 is 204 800 characters per item, about 20.5 million for 100 items, well above
        // the 16 << 20 (16 777 216) bytes checked below. The caption in front keeps texts distinct
        // when the letter repeats, as for items 0 and 26.
        row.TheContent = row.Caption + QString(200 * 1024, QChar(u'a' + i % 26));
        // Times rise with the index and stay in the past: item 0 is 100 seconds old, item 99 one
        // second.
        row.LastUsed = QDateTime::currentDateTimeUtc().addSecs(i - 100);
        large.append(row);
    }
    ASSERT_TRUE(SaveItemTable(large, folder.settingsFolder()));
    ASSERT_GE(QFileInfo(folder.settingsFolder() + QStringLiteral("/ClipboardContainer.stm")).size(),
              16 << 20);
    QProcess* second = x.start(folder.program(), {}, folder.path());
    const QString again = x.waitForWindow(kMainWindow);
    ASSERT_FALSE(again.isEmpty()) << second->readAllStandardError().constData();
    // This wait only gives the window time to settle; the next line takes a fresh reading and
    // decides.
    WaitUntil([&] { return geometryOf(x, again) == placed; }, 5000);
    EXPECT_EQ(geometryOf(x, again), placed);
    second->terminate();
    EXPECT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(Items(x, folder).size(), 100);
}

TEST_F(ProgramLifecycle, UnwritableProgramFolderTellsTheUserAndEnds)
{
    ProgramFolder folder;
    // A file where the data folder belongs: the folder cannot be created.
    QFile blocker(folder.dataFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QProcess* program = x.start(folder.program(), {}, folder.path());
    // The anchored pattern matches the message box alone, since the main window's title goes on
    // with a version.
    const QString box = x.waitForWindow(QStringLiteral("^Keepora$"));
    // The streamed part runs only on failure, so it does not use up the error output that is
    // searched further down.
    ASSERT_FALSE(box.isEmpty()) << program->readAllStandardError().constData();
    EXPECT_TRUE(WaitUntil([&] { return program->state() == QProcess::Running; }, 100));
    // One xdotool call chains both steps: --sync waits until the box is active, so Return reaches
    // it and not another window.
    x.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                      box, QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(program->waitForFinished(10000));
    EXPECT_NE(program->exitCode(), 0);
    EXPECT_TRUE(program->readAllStandardError().contains("Error creating data folders in " +
                                                         QFile::encodeName(folder.dataFolder())));
    EXPECT_TRUE(x.waitForWindow(kMainWindow, 300).isEmpty());
}

TEST_F(ProgramLifecycle, SelfUpdateCopyTouchesNeitherFoldersNorClipboard)
{
    const QByteArray text = "copied before the update";
    // With -quiet xclip stays in the foreground, so its process state can be checked at the end.
    QProcess* owner =
        x.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-quiet")});
    owner->write(text);
    owner->waitForBytesWritten(3000);
    // xclip reads its input to the end before it offers the text, so the channel has to be closed.
    owner->closeWriteChannel();
    const auto clipboard = [&] {
        return x
            .run(QStringLiteral("xclip"),
                 {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")},
                 3000)
            .out;
    };
    // The text must be on the clipboard before the program starts, or the comparison afterwards
    // would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return clipboard() == text; }, 5000));

    ProgramFolder folder(QStringLiteral("acu"));
    QProcess* program = x.start(folder.program(), {}, folder.path());
    // With no update to hand over, the self-update copy ends by itself.
    ASSERT_TRUE(program->waitForFinished(5000)) << program->readAllStandardError().constData();
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(folder.dataFolder()));
    // Equal text alone would also fit a program that copied the same text back; the owner check
    // below rules that out, as xclip ends when it loses the selection.
    EXPECT_EQ(clipboard(), text);
    EXPECT_EQ(owner->state(), QProcess::Running); // still the owner: nobody took the selection
}

TEST_F(ProgramLifecycle, SessionEndClosesWithoutAskingAndSaves)
{
    ProgramFolder folder;
    // ConfirmExit=1 makes the missing question meaningful: the end of the session has to override
    // it.
    writeSettings(folder, {QStringLiteral("[General Settings]"), QStringLiteral("ConfirmExit=1")});
    QProcess* program = x.start(folder.program(), {}, folder.path());
    ASSERT_FALSE(x.waitForWindow(kMainWindow).isEmpty())
        << program->readAllStandardError().constData();

    program->terminate(); // SIGTERM: the end of the session
    ASSERT_TRUE(program->waitForFinished(10000));
    // QProcess reports a process killed by a signal as CrashExit, so NormalExit shows that the
    // program handled SIGTERM itself.
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_FALSE(program->readAllStandardError().contains("question"));
    const QJsonObject inspected = Inspect(x, folder.dataFolder());
    EXPECT_EQ(
        SettingsValue(inspected, QStringLiteral("General Settings"), QStringLiteral("ConfirmExit")),
        QStringLiteral("1"));
    // The settings written above hold no Width, so a value here can only come from the program's
    // own save.
    EXPECT_FALSE(
        SettingsValue(inspected, QStringLiteral("Application Position"), QStringLiteral("Width"))
            .isEmpty());
}

TEST_F(ProgramLifecycle, CloseButtonMinimizesWhenAskedTo)
{
    ProgramFolder folder;
    writeSettings(folder, {QStringLiteral("[General Settings]"), QStringLiteral("MinimizeX=1")});
    QProcess* program = x.start(folder.program(), {}, folder.path());
    const QString window = x.waitForWindow(kMainWindow);
    ASSERT_FALSE(window.isEmpty()) << program->readAllStandardError().constData();

    closeLikeTheUser(x, window);
    EXPECT_TRUE(
        WaitUntil([&] { return windowState(x, window).contains("_NET_WM_STATE_HIDDEN"); }, 5000));
    EXPECT_FALSE(program->waitForFinished(300)) << "the program ended";
    // MinimizeX changes what the close button does; SIGTERM must still end the minimized program.
    program->terminate();
    EXPECT_TRUE(program->waitForFinished(10000));
}
