// The settings dialog in the real program under a real X server: opened from
// the header's program button with the mouse and the keyboard, changed with
// real key presses, and its result at work in the running program.
#include "tests/unit/common/qt_print.h"
#include "tests/x11/app/keepora_run.h"
#include "tests/x11/harness/accessibility.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

namespace keepora::test {
namespace {

void Key(const XSession& x, const QString& keys)
{
    x.run(QStringLiteral("xdotool"),
          {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), keys});
}

// Clicks the program's button in the header and picks "Settings" from its
// menu with the arrow keys; true once the dialog is on the screen.
bool OpenSettings(const XSession& x, const QString& window)
{
    x.run(QStringLiteral("xdotool"),
          {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    x.run(QStringLiteral("xdotool"),
          {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("30"),
           QStringLiteral("22"), QStringLiteral("click"), QStringLiteral("1")});
    if (!WaitUntil([&] { return MenusShowing(x) > 0; }, 5000)) return false;
    // "Active", "Show sidebar", "Show Keepora window", "Settings".
    for (int i = 0; i < 4; ++i)
        Key(x, QStringLiteral("Down"));
    Key(x, QStringLiteral("Return"));
    const QString dialog = x.waitForWindow(QStringLiteral("^Settings$"), 10000);
    if (dialog.isEmpty()) return false;
    x.run(QStringLiteral("xdotool"),
          {QStringLiteral("windowactivate"), QStringLiteral("--sync"), dialog});
    // The keys that follow go to the dialog once it has the keyboard focus.
    return WaitUntil(
        [&] {
            return x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")})
                       .out.trimmed() == dialog.toUtf8();
        },
        5000);
}

// The program's visible windows, as the X server has them.
QSet<QByteArray> VisibleWindows(const XSession& x)
{
    const RunResult found =
        x.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--class"), QStringLiteral("keepora")});
    QSet<QByteArray> windows;
    for (const QByteArray& id : found.out.split('\n'))
        if (!id.trimmed().isEmpty()) windows.insert(id.trimmed());
    return windows;
}

QStringList Shown(const QStringList& cells, const QStringList& captions)
{
    QStringList shown;
    for (const QString& cell : cells)
        if (captions.contains(cell)) shown << cell;
    shown.sort();
    return shown;
}

TEST(SettingsDialog, AHotKeyTypedIntoTheDialogOpensTheQuickMenu)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    ASSERT_TRUE(StartAccessibility(x));
    ProgramFolder folder;
    QString window;
    QProcess* program = StartKeepora(
        x, folder, {QStringLiteral("[General Settings]"), QStringLiteral("HotKey=++")}, &window);
    ASSERT_NE(program, nullptr);
    const qint64 pid = program->processId();
    CopyWithXclip(x, QByteArrayLiteral("quick menu entry"));
    ASSERT_EQ(WaitForItems(x, folder, 1).size(), 1);

    ASSERT_TRUE(OpenSettings(x, window));
    // To the "Application" page and through its hotkey boxes by keyboard.
    for (int i = 0; i < 5; ++i)
        Key(x, QStringLiteral("ctrl+Next"));
    // The focus is on the navigation; Tab leads into the page, whose first
    // control is the first hotkey box.
    Key(x, QStringLiteral("Tab"));
    Key(x, QStringLiteral("c"));
    Key(x, QStringLiteral("Tab"));
    Key(x, QStringLiteral("a"));
    Key(x, QStringLiteral("Tab"));
    Key(x, QStringLiteral("q"));
    if (qEnvironmentVariableIsSet("KEEPORA_DEBUG_SHOTS"))
        x.screenshot(QStringLiteral("/tmp/settings-hotkey-typed.png"));
    ASSERT_TRUE(PressAccessible(x, pid, QStringLiteral("OK")));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return SettingsValue(Inspect(x, folder.dataFolder()),
                                 QStringLiteral("General Settings"),
                                 QStringLiteral("HotKey")) == QLatin1String("CTRL+ALT+Q");
        },
        10000))
        << SettingsValue(Inspect(x, folder.dataFolder()), QStringLiteral("General Settings"),
                         QStringLiteral("HotKey"))
               .toStdString();

    // The new hotkey, pressed anywhere, opens the quick menu.
    // The menu is a window of its own that appears on the key press.
    const QSet<QByteArray> before = VisibleWindows(x);
    Key(x, QStringLiteral("ctrl+alt+q"));
    const bool opened = WaitUntil([&] { return (VisibleWindows(x) - before).size() == 1; }, 10000);
    if (!opened) x.screenshot(QStringLiteral("/tmp/settings-hotkey-failed.png"));
    EXPECT_TRUE(opened);
    Key(x, QStringLiteral("Escape"));
    EXPECT_TRUE(WaitUntil([&] { return VisibleWindows(x) == before; }, 5000));
}

TEST(SettingsDialog, AHotKeyAnotherProgramHoldsIsToldInTheDialogAndNotStored)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    ASSERT_TRUE(StartAccessibility(x));
    // Another program holds Ctrl+Alt+V on the X server.
    QProcess* grabber =
        x.start(QStringLiteral(KEEPORA_BUILD_DIR "/tests/x11/harness/keepora-key-grabber"), {});
    ASSERT_TRUE(grabber->waitForReadyRead(10000));
    ASSERT_EQ(grabber->readLine().trimmed(), "grabbed");
    ProgramFolder folder;
    QString window;
    QProcess* program = StartKeepora(
        x, folder, {QStringLiteral("[General Settings]"), QStringLiteral("HotKey=++")}, &window);
    ASSERT_NE(program, nullptr);
    const qint64 pid = program->processId();

    ASSERT_TRUE(OpenSettings(x, window));
    for (int i = 0; i < 5; ++i)
        Key(x, QStringLiteral("ctrl+Next"));
    for (const char* key : {"Tab", "c", "Tab", "a", "Tab", "v"})
        Key(x, QString::fromLatin1(key));
    auto told = [&] {
        for (const QJsonValue& value : AccessibleView(x, pid)) {
            const QJsonObject object = value.toObject();
            if (object.value(QStringLiteral("name"))
                    .toString()
                    .startsWith(QLatin1String("Another program")) &&
                object.value(QStringLiteral("showing")).toBool())
                return true;
        }
        return false;
    };
    EXPECT_TRUE(WaitUntil(told, 10000));
    // OK refuses with a message and the dialog stays.
    ASSERT_TRUE(PressAccessible(x, pid, QStringLiteral("OK")));
    EXPECT_FALSE(x.waitForWindow(QStringLiteral("^Keepora$"), 10000).isEmpty());
    Key(x, QStringLiteral("Return"));
    EXPECT_FALSE(x.waitForWindow(QStringLiteral("^Settings$"), 3000).isEmpty());
    EXPECT_EQ(SettingsValue(Inspect(x, folder.dataFolder()), QStringLiteral("General Settings"),
                            QStringLiteral("HotKey")),
              QStringLiteral("++"));
    grabber->kill();
    grabber->waitForFinished(3000);
}

TEST(SettingsDialog, SwitchingTheWorkingFolderShowsTheOtherFoldersItems)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    ASSERT_TRUE(StartAccessibility(x));
    // Another data folder with items of its own, made by the program itself.
    ProgramFolder otherProgram;
    QProcess* other = StartKeepora(x, otherProgram, {});
    ASSERT_NE(other, nullptr);
    const QStringList otherCaptions = {QStringLiteral("kept in the other folder"),
                                       QStringLiteral("second of the other folder")};
    for (const QString& caption : otherCaptions) {
        CopyWithXclip(x, caption.toUtf8());
        WaitForItems(x, otherProgram, otherCaptions.indexOf(caption) + 1);
    }
    ASSERT_EQ(Items(x, otherProgram).size(), 2);
    other->terminate();
    ASSERT_TRUE(other->waitForFinished(10000));

    ProgramFolder folder;
    const QString otherData = otherProgram.dataFolder() + QLatin1Char('/');
    QString window;
    QProcess* program = StartKeepora(x, folder,
                                     {QStringLiteral("[General Settings]"),
                                      QStringLiteral("WorkingFolders=\"") + folder.dataFolder() +
                                          QStringLiteral("/\",\"") + otherData + QLatin1Char('"')},
                                     &window);
    ASSERT_NE(program, nullptr);
    const qint64 pid = program->processId();
    const QString ownCaption = QStringLiteral("kept in the first folder");
    CopyWithXclip(x, ownCaption.toUtf8());
    ASSERT_EQ(WaitForItems(x, folder, 1).size(), 1);
    const QStringList all = otherCaptions + QStringList{ownCaption};
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Shown(AccessibleCells(AccessibleView(x, pid), QStringLiteral("Default")), all) ==
                   QStringList{ownCaption};
        },
        10000));

    ASSERT_TRUE(OpenSettings(x, window));
    for (int i = 0; i < 2; ++i)
        Key(x, QStringLiteral("ctrl+Next"));
    // From the navigation into the folder list: the second data folder,
    // made current with Enter, then OK.
    Key(x, QStringLiteral("Tab"));
    Key(x, QStringLiteral("Down"));
    Key(x, QStringLiteral("Return"));
    ASSERT_TRUE(PressAccessible(x, pid, QStringLiteral("OK")));

    QStringList shown;
    const bool switched = WaitUntil(
        [&] {
            shown = Shown(AccessibleCells(AccessibleView(x, pid), QStringLiteral("Default")), all);
            return shown == QStringList{otherCaptions[0], otherCaptions[1]};
        },
        15000);
    if (!switched) x.screenshot(QStringLiteral("/tmp/settings-folder-failed.png"));
    EXPECT_EQ(shown, (QStringList{otherCaptions[0], otherCaptions[1]}));
    // The choice is recorded in the local data folder's file; a copy now
    // lands in the other folder.
    EXPECT_EQ(SettingsValue(Inspect(x, folder.dataFolder()), QStringLiteral("General Settings"),
                            QStringLiteral("CurrentWorkingFolder")),
              otherData);
    CopyWithXclip(x, QByteArrayLiteral("after the switch"));
    EXPECT_EQ(WaitForItems(x, otherProgram, 3).size(), 3);
    EXPECT_EQ(Items(x, folder).size(), 1);
}

// A mistyped entry of "Apps not to store" in a settings file: every copy is
// kept all the same, the status line names the entry, and the dialog will
// not store the entry until it is corrected.
TEST(SettingsDialog, AMistypedAppPatternCostsNoCopyIsNamedAndIsRefused)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    ASSERT_TRUE(StartAccessibility(x));
    ProgramFolder folder;
    QString window;
    QProcess* program = StartKeepora(
        x, folder,
        {QStringLiteral("[General Settings]"), QStringLiteral("AppsNotToStore=bad[,keepassxc")},
        &window);
    ASSERT_NE(program, nullptr);
    const qint64 pid = program->processId();

    const QStringList texts = {QStringLiteral("first copy after the typo"),
                               QStringLiteral("second copy"), QStringLiteral("third copy")};
    for (int i = 0; i < texts.size(); ++i) {
        CopyWithXclip(x, texts[i].toUtf8());
        ASSERT_EQ(WaitForItems(x, folder, i + 1).size(), i + 1) << "copy " << i << " was not kept";
    }
    QStringList kept;
    for (const QJsonValue& row : Items(x, folder))
        kept << row.toObject().value(QStringLiteral("TheContent")).toString().trimmed();
    EXPECT_EQ(kept, texts);

    const QString named = QStringLiteral("\"bad[\" in Apps not to store is not a valid pattern: "
                                         "missing terminating ] for character class (at offset 4)");
    auto statusSays = [&] {
        for (const QJsonValue& value : AccessibleView(x, pid)) {
            const QJsonObject object = value.toObject();
            if (object.value(QStringLiteral("showing")).toBool() &&
                object.value(QStringLiteral("name")).toString().contains(named))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(WaitUntil(statusSays, 10000)) << "the status line does not name the entry";

    // The dialog refuses to store it as it stands; corrected, it is stored.
    ASSERT_TRUE(OpenSettings(x, window));
    ASSERT_TRUE(PressAccessible(x, pid, QStringLiteral("OK")));
    EXPECT_FALSE(x.waitForWindow(QStringLiteral("^Keepora$"), 10000).isEmpty());
    QByteArray said;
    EXPECT_TRUE(WaitUntil(
        [&] {
            program->waitForReadyRead(50);
            said += program->readAllStandardError();
            return said.contains("keepora: message: " + named.toUtf8());
        },
        5000))
        << said.constData();
    Key(x, QStringLiteral("Return"));
    EXPECT_FALSE(x.waitForWindow(QStringLiteral("^Settings$"), 3000).isEmpty());
    EXPECT_EQ(SettingsValue(Inspect(x, folder.dataFolder()), QStringLiteral("General Settings"),
                            QStringLiteral("AppsNotToStore")),
              QStringLiteral("bad[,keepassxc"));
    ASSERT_TRUE(FocusAccessible(x, pid, QStringLiteral("Apps not to store:")));
    Key(x, QStringLiteral("ctrl+Home"));
    Key(x, QStringLiteral("shift+End"));
    x.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                      QStringLiteral("60"), QStringLiteral("bad[[]")});
    ASSERT_TRUE(PressAccessible(x, pid, QStringLiteral("OK")));
    EXPECT_TRUE(WaitUntil(
        [&] { return x.waitForWindow(QStringLiteral("^Settings$"), 0).isEmpty(); }, 10000));
    EXPECT_EQ(SettingsValue(Inspect(x, folder.dataFolder()), QStringLiteral("General Settings"),
                            QStringLiteral("AppsNotToStore")),
              QStringLiteral("bad[[],keepassxc"));
}

} // namespace
} // namespace keepora::test
