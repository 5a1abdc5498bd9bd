// The main window driven with scripted desktop services.
#include "quick/quick_access_controller.h"
#include "tests/unit/app/main_window_fixture.h"
#include "tray/tray_controller.h"

#include <QFileInfo>
#include <QLabel>

using namespace keepora;
using keepora::test::MainWindowTest;

// Starts the main window on the fixture's fake desktop services and checks it from outside, from
// start through daily use to close. A test writes its settings, container or key files first,
// because create() reads them, and then acts through widgets, tray entries or the signals of the
// fakes. What comes of it is read from the widgets, from the fakes' records and from files loaded
// anew, so a change kept only in memory does not pass for a saved one. Tests that need two starts
// end the first program before they create the second.
TEST_F(MainWindowTest, ActiveSwitchMovesMenuTipAndSettingTogether)
{
    auto w = create();
    ASSERT_EQ(created, TfrmMain::CreateResult::Running);
    EXPECT_EQ(tray.tip(), QStringLiteral("Keepora - Active"));

    // The switch is worked from the window here and from the tray menu further down, so both
    // directions of the link are covered.
    w->window().cbActive->click();
    EXPECT_FALSE(w->tray().entries().active->isChecked());
    EXPECT_EQ(tray.tip(), QStringLiteral("Keepora - Inactive"));
    // The default passed to readBool() is the opposite of the expected value, here true where
    // false must be stored. A key that was never written therefore fails the test; the check after
    // the second switch does the same the other way round.
    EXPECT_FALSE(
        savedSettings(settingsFolder())
            .readBool(QStringLiteral("General Settings"), QStringLiteral("OrvantoActive"), true));

    w->tray().entries().active->trigger();
    EXPECT_TRUE(w->window().cbActive->isChecked());
    EXPECT_EQ(tray.tip(), QStringLiteral("Keepora - Active"));
    EXPECT_TRUE(
        savedSettings(settingsFolder())
            .readBool(QStringLiteral("General Settings"), QStringLiteral("OrvantoActive"), false));
}

TEST_F(MainWindowTest, StoredInactiveStateIsRestoredAtStart)
{
    writeSettings(settingsFolder(),
                  {QStringLiteral("[General Settings]"), QStringLiteral("OrvantoActive=0")});
    auto w = create();
    EXPECT_FALSE(w->window().cbActive->isChecked());
    EXPECT_FALSE(w->tray().entries().active->isChecked());
    EXPECT_EQ(tray.tip(), QStringLiteral("Keepora - Inactive"));
}

TEST_F(MainWindowTest, MenuEntriesWithoutTheirFeatureAreDisabled)
{
    auto w = create();
    for (QAction* live :
         {w->tray().entries().active, w->tray().entries().showSidebar,
          w->tray().entries().showWindow, w->tray().entries().settings, w->tray().entries().exit})
        EXPECT_TRUE(live->isEnabled()) << live->objectName().toStdString();
    for (QAction* later : {w->tray().entries().site, w->tray().entries().faq,
                           w->tray().entries().update, w->tray().entries().comments})
        EXPECT_FALSE(later->isEnabled()) << later->objectName().toStdString();
    // Separators are noted as "-", so the comparison fixes the order and the grouping of the
    // entries along with their texts.
    QStringList captions;
    for (QAction* a : w->tray().menu()->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The extra parentheses are needed: the preprocessor does not see braces as a group and would
    // split the list at its commas into many macro arguments.
    EXPECT_EQ(captions,
              (QStringList{"Active", "Show sidebar", "-", "Show Keepora window", "Settings", "Site",
                           "FAQ", "Update", "Comments/Suggestions", "-", "Exit"}));
}

TEST_F(MainWindowTest, MarkItemUsedStampsCountsShowsAndSaves)
{
    auto w = create();
    w->window().MarkItemUsed(true); // no current row: nothing happens
    EXPECT_EQ(w->window().lvSelected->count(), 0);
    // A call without a current row must not even create the container file.
    EXPECT_FALSE(QFile::exists(settingsFolder() + QStringLiteral("ClipboardContainer.stm")));

    ItemRow row;
    row.Caption = QStringLiteral("first line");
    row.TheContent = QStringLiteral("first line\nsecond");
    row.ContentType = 0;
    w->session().items().append(row);
    // Moves the fake clock away from the time of the start and of the append. A LastUsed taken
    // from either moment would be 90 seconds behind clock.now().
    clock.advanceSeconds(90);
    w->window().MarkItemUsed(true);
    ASSERT_EQ(w->window().lvSelected->count(), 1);
    EXPECT_EQ(w->window().lvSelected->item(0)->text(), QStringLiteral("first line"));
    EXPECT_EQ(w->session().items().current().TimesUsed, 1);
    EXPECT_EQ(w->session().items().current().LastUsed, clock.now());

    // Loaded into a table of its own, so the count of 1 comes from the disk and not from the
    // session's rows.
    ItemTable reloaded;
    ASSERT_EQ(LoadItemTable(reloaded, settingsFolder()).status, LoadStatus::Loaded);
    ASSERT_EQ(reloaded.totalCount(), 1);
    EXPECT_EQ(reloaded.rows().front().TimesUsed, 1);

    // With false the use is counted all the same, from 1 to 2, and the list goes on showing the
    // row.
    w->window().MarkItemUsed(false);
    EXPECT_EQ(w->window().lvSelected->item(0)->text(), QStringLiteral("first line"));
    EXPECT_EQ(w->session().items().current().TimesUsed, 2);
}

TEST_F(MainWindowTest, CloseAsksWhenConfiguredButNotAtSessionEnd)
{
    writeSettings(settingsFolder(),
                  {QStringLiteral("[General Settings]"), QStringLiteral("ConfirmExit=1")});
    auto w = create();
    w->window().show();
    // The scripted reply to the exit question. After No, the window and the tray icon must both
    // still be there.
    prompts.answers = {IPrompts::Answer::No};
    w->window().Exit1Click();
    EXPECT_TRUE(w->window().isVisible());
    EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("Are you sure you want to exit?")});
    EXPECT_TRUE(tray.isShown());

    // The desktop asks first and then ends the session, and the test sends both signals in that
    // order. ConfirmExit is still on, so only the session end explains why no question comes.
    Q_EMIT session.queryEndSession();
    Q_EMIT session.endSession();
    EXPECT_FALSE(w->window().isVisible());
    EXPECT_EQ(prompts.questions.size(), 1); // no second question
    EXPECT_FALSE(tray.isShown());
    EXPECT_EQ(w->session().settings(), nullptr); // freed at close
    // The settings object is gone by now, so the file itself has to show that the close stored the
    // window's place.
    EXPECT_TRUE(savedSettings(settingsFolder())
                    .valueExists(QStringLiteral("Application Position"), QStringLiteral("Width")));
}

TEST_F(MainWindowTest, PlacementFallsBackForSmallScreensAndNegativePositions)
{
    // All four values are unusable. The size of 5000 by 4000 falls back to 1000 by 720, and the
    // position of -40 and -7 becomes 0 and 0.
    writeSettings(settingsFolder(), {QStringLiteral("[Application Position]"),
                                     QStringLiteral("Left=-40"), QStringLiteral("Top=-7"),
                                     QStringLiteral("Width=5000"), QStringLiteral("Height=4000")});
    auto w = create();
    w->window().show();
    EXPECT_EQ(w->window().width(), 1000);
    EXPECT_EQ(w->window().height(), 720);
    EXPECT_EQ(w->window().pos(), QPoint(0, 0));
    EXPECT_FALSE(w->window().firstTimeActivate);
    EXPECT_TRUE(w->window().VersionChecked);
    // The default of true makes the check fail when no call was recorded for this window at all.
    EXPECT_FALSE(windows.taskbarEntry.value(&w->window(), true)); // hidden once shown, with a tray
}

TEST_F(MainWindowTest, TrayClickMinimizesVisibleWindowAndRaisesCoveredOne)
{
    auto w = create();
    w->window().show();
    // The same click has two meanings, decided by this flag: a window in plain view is minimized,
    // a covered one is brought forward.
    windows.covered = false;
    tray.clickLeft();
    EXPECT_TRUE(w->window().isMinimized());
    tray.clickLeft(); // minimized counts as not shown
    EXPECT_FALSE(w->window().isMinimized());
    windows.covered = true;
    tray.clickLeft();
    EXPECT_FALSE(w->window().isMinimized());
    EXPECT_TRUE(w->window().isVisible());
}

TEST_F(MainWindowTest, WithoutTrayHostMinimizingKeepsTheTaskbarEntry)
{
    // Set before create(), so the program already starts without a tray.
    tray.available = false;
    auto w = create();
    w->window().show();
    // Drops what was recorded while the window was shown, so only calls caused by minimizing count
    // below. Without a tray icon, a window minimized without its taskbar entry would be out of
    // reach.
    windows.taskbarEntry.clear();
    w->window().showMinimized();
    EXPECT_FALSE(windows.taskbarEntry.contains(&w->window()));
}

TEST_F(MainWindowTest, WorkingFolderIsAdoptedOnlyWhenItHoldsItsSettingsFolder)
{
    QTemporaryDir elsewhere;
    const QString other = elsewhere.path() + QLatin1Char('/');
    writeSettings(settingsFolder(), {QStringLiteral("[General Settings]"),
                                     QStringLiteral("CurrentWorkingFolder=") + other});
    {
        auto w = create(); // no OrvantoSettings there yet: the local folder stays
        // The first program lives only inside this block and is gone before the second one starts
        // on the same files.
        EXPECT_EQ(w->session().folders().workingFolder,
                  programDir.path() + QStringLiteral("/data/"));
    }
    // The recorded path has not changed; what is new is the settings folder below it. The inactive
    // state stored there differs from the default and so marks which settings file was read.
    writeSettings(other + QStringLiteral("OrvantoSettings/"),
                  {QStringLiteral("[General Settings]"), QStringLiteral("OrvantoActive=0")});
    // Relies on the first run having left CurrentWorkingFolder in the local settings, since it is
    // not written again.
    auto w = create();
    EXPECT_EQ(w->session().folders().workingFolder, other);
    EXPECT_EQ(w->session().folders().settingsFolder, other + QStringLiteral("OrvantoSettings/"));
    EXPECT_FALSE(w->window().cbActive->isChecked()); // read from the adopted folder's settings
}

TEST_F(MainWindowTest, UnreadableContainerIsKeptAsideAndTheUserTold)
{
    QDir().mkpath(settingsFolder());
    QFile bad(settingsFolder() + QStringLiteral("ClipboardContainer.stm"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("this is not a container");
    bad.close();
    auto w = create();
    EXPECT_EQ(created, TfrmMain::CreateResult::Running);
    // The program starts with an empty table instead of giving up.
    EXPECT_EQ(w->session().items().totalCount(), 0);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages.first().contains(QStringLiteral(".unreadable-")));
    // The name goes on after the last hyphen, and the wildcard leaves that part open. Exactly one
    // match is expected.
    const QStringList aside =
        QDir(settingsFolder()).entryList({QStringLiteral("ClipboardContainer.stm.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(settingsFolder() + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The bytes must be unchanged, so the user can still try to recover something from the file.
    EXPECT_EQ(kept.readAll(), QByteArray("this is not a container"));
}

TEST_F(MainWindowTest, ClipboardChangeIsKeptOnDiskWhenTheCycleEnds)
{
    writeSettings(settingsFolder(), {QStringLiteral("[General]"), QStringLiteral("FAQAdded=1")});
    auto w = create();
    // The text has to be in place before the signal, because the window reads the clipboard while
    // it handles the change.
    clipboard.textData = QStringLiteral("copied line");
    clipboard.emitChanged();
    ItemTable onDisk;
    // Nothing waits here, so the row must already be written when emitChanged() returns.
    ASSERT_EQ(LoadItemTable(onDisk, settingsFolder()).status, LoadStatus::Loaded);
    ASSERT_EQ(onDisk.totalCount(), 1);
    // The stored content gets a line end, while the list shows the line without it.
    EXPECT_EQ(onDisk.rows().front().TheContent, QStringLiteral("copied line\r\n"));
    EXPECT_EQ(onDisk.rows().front().TimesUsed, 1); // the use mark is in the same write
    EXPECT_EQ(w->window().lvSelected->item(0)->text(), QStringLiteral("copied line"));
    EXPECT_TRUE(w->quick().menuOutdated());

    w->window().cbActive->click(); // inactive: changes are not kept
    clipboard.textData = QStringLiteral("while inactive");
    clipboard.emitChanged();
    EXPECT_EQ(w->session().items().totalCount(), 1);
}

// A history left readable by others is made private at start and the status
// line says so, once. A damaged key of the stored password is kept aside and
// the user is told to enter the password again.
TEST_F(MainWindowTest, StartMakesTheHistoryPrivateAndKeepsADamagedKeyAside)
{
    // Owner may read and write, everyone else may read. For the folder below, the right to enter
    // is added for all three.
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                      QFileDevice::ReadOther;
    const QString data = programDir.path() + QStringLiteral("/data");
    writeSettings(settingsFolder(),
                  {QStringLiteral("[General]"), QStringLiteral("FAQAdded=1"),
                   QStringLiteral("[Email]"), QStringLiteral("Pass=KPSEC1:c2VhbGVk")});
    QFile::setPermissions(settingsFolder() + QStringLiteral("OrvantoSettings.stm"), open);
    QFile::setPermissions(data, open | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                    QFileDevice::ExeOther);
    const QString key = home.path() + QStringLiteral("/config/keepora/user-secret.key");
    QDir().mkpath(QFileInfo(key).path());
    QFile damaged(key);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("cut short");
    damaged.close();
    // Qt keeps separate bits for the owner, the current user, the group and others. The mask
    // leaves out those of the current user, which depend on who runs the test. Thus 0x7000 means
    // full rights for the owner alone, and 0x6000 means the owner may read and write and nobody
    // else may do anything.
    const auto mode = [](const QString& path) {
        return int(QFileInfo(path).permissions()) & 0x7077;
    };
    {
        auto w = create();
        ASSERT_EQ(created, TfrmMain::CreateResult::Running);
        EXPECT_EQ(mode(data), 0x7000);
        EXPECT_EQ(mode(settingsFolder() + QStringLiteral("OrvantoSettings.stm")), 0x6000);
        w->window().show();
        EXPECT_TRUE(
            w->window().cxLabel1->text().contains(QStringLiteral("made its data folder private")))
            << w->window().cxLabel1->text().toStdString();
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(
            prompts.messages.first().contains(QStringLiteral("Enter the stored password again")));
        // The damaged key is gone from its old place and found under one new name, so it was moved
        // and not copied.
        EXPECT_FALSE(QFileInfo::exists(key));
        const QStringList aside =
            QDir(QFileInfo(key).path()).entryList({QStringLiteral("user-secret.key.unreadable-*")});
        ASSERT_EQ(aside.size(), 1);
    }
    // The second start must be quiet, so the message from the first one is removed before it is
    // checked.
    prompts.messages.clear();
    auto again = create();
    again->window().show();
    EXPECT_TRUE(again->window().cxLabel1->text().isEmpty())
        << again->window().cxLabel1->text().toStdString();
    EXPECT_TRUE(prompts.messages.isEmpty())
        << prompts.messages.join(QLatin1Char('|')).toStdString();
}

// A copy the clipboard could not read whole is not kept, and the window's
// status line says why.
TEST_F(MainWindowTest, CopyNotReadWholeIsToldInTheStatusLine)
{
    writeSettings(settingsFolder(), {QStringLiteral("[General]"), QStringLiteral("FAQAdded=1")});
    auto w = create();
    clipboard.textData = QStringLiteral("the first two chunks of a long text");
    // The fake offers text and a problem together. The problem has to win, or a cut-off text would
    // be stored as if it were whole.
    clipboard.problem = IClipboard::ReadProblem::Incomplete;
    clipboard.emitChanged();
    EXPECT_EQ(w->session().items().totalCount(), 0);
    EXPECT_EQ(w->window().cxLabel1->text(),
              QStringLiteral("The last copy was not kept: it could not be read whole"));
}
