// The settings dialog as the program opens it (SettingsController): what OK
// and Cancel carry over to the running program, what the dialog asks of the
// program, and a close that comes while it is open.
#include "browse/preview/preview_pane.h"
#include "platform/fake/fake_file_changes.h"
#include "platform/fake/fake_global_hotkeys.h"
#include "platform/global_hotkeys.h"
#include "platform/linux/xdg_desktop_entries.h"
#include "quick/quick_access_controller.h"
#include "quick/side_bar.h"
#include "settings/dialog/settings_controller.h"
#include "settings/dialog/settings_dialog.h"
#include "settings/dialog/settings_pages.h"
#include "tests/unit/app/main_window_fixture.h"
#include "tray/tray_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

namespace keepora::test {
namespace {

// Runs the settings dialog inside a whole Program that stands on fake platform services. The tests
// that open the dialog first set runDialog to a lambda, which plays the user: it edits the pages,
// ends the dialog and hands back its result. They then open it through openDialog() or the tray
// entry and compare the settings file, the window and the fakes with what they were before. Stored
// settings and fake states have to be in place before createWindow(), because the program takes
// them up while it starts. Where a session end cuts the dialog short, the test lets events run
// until the program has freed its settings.
class SettingsWindowTest : public MainWindowTest
{
protected:
    // The services are passed by position, so the null entries must stay where they are or a fake
    // lands in the wrong slot. The result of FormCreate() goes to the fixture's created, which the
    // tests assert to be Running before they touch the window.
    std::unique_ptr<Program> createWindow()
    {
        auto window = std::make_unique<Program>(
            PlatformServices{&prompts, &clock, &tray, &windows, &session, &icons, &clipboard,
                             &processes, &sound, &changes, nullptr, nullptr, &hotKeys, nullptr,
                             &desktop},
            program);
        created = window->window().FormCreate();
        return window;
    }

    // Gives the raw bytes, so even a rewrite that keeps the same values in another layout counts
    // as a change. A file that cannot be opened gives an empty array, so a caller must rule out
    // empty first; otherwise two failed reads would compare as equal.
    QByteArray settingsBytes() const
    {
        QFile file(settingsFolder() + QStringLiteral("OrvantoSettings.stm"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    FakeFileChanges changes;
    FakeGlobalHotKeys hotKeys;
    // Has to stand before desktop, whose initializer uses this path: members are built in the
    // order they are declared, and the folder is then also removed only after desktop is gone.
    QTemporaryDir desktopDirs;
    XdgDesktopEntries desktop{desktopDirs.path() + QStringLiteral("/autostart"),
                              desktopDirs.path() + QStringLiteral("/desktop")};
};

TEST_F(SettingsWindowTest, CancelWritesNothingButRebuildsSidebarNotifierAndPreviewFont)
{
    // Every value here differs from what the lambda enters below: 17 against 40 for the text size,
    // K against J for the hotkey. Anything carried over by mistake would therefore show.
    writeSettings(settingsFolder(),
                  {QStringLiteral("[General Settings]"), QStringLiteral("ShowSidebar=1"),
                   QStringLiteral("ShellAsSource=1"), QStringLiteral("ClippedTextSize=17"),
                   QStringLiteral("HotKey=CTRL+ALT+K")});
    auto window = createWindow();
    ASSERT_EQ(created, TfrmMain::CreateResult::Running);
    const QByteArray before = settingsBytes();
    ASSERT_FALSE(before.isEmpty());
    // A QPointer turns null when its object is deleted. The later check thus holds both when the
    // old sidebar is gone and when it still waits for deletion, as long as a different one has
    // taken its place.
    QPointer<TfrmSideBar> sidebar = window->quick().sidebar();
    ASSERT_TRUE(sidebar);
    // Starting the program may already have started and stopped the notifier, so the test counts
    // from here.
    const int starts = changes.starts;
    const int stops = changes.stops;
    // 30 is neither the stored 17 nor the 40 entered in the dialog, so finding 17 afterwards
    // proves that the font was set again from the stored setting.
    window->browse().preview()->setTextFontSize(30);
    const QStringList hotKeyCalls = hotKeys.calls;

    window->settings().runDialog = [](TfrmSettings& dialog) {
        dialog.tsPersonalization->txtYourName->setText(QStringLiteral("Changed"));
        dialog.tsClipboard->seClippedTextSize->setValue(40);
        dialog.tsApplication->cbHK3->setCurrentText(QStringLiteral("J"));
        dialog.btnCancel->click();
        return dialog.result();
    };
    window->settings().openDialog();

    EXPECT_EQ(settingsBytes(), before);
    EXPECT_NE(window->quick().sidebar(), sidebar.data());
    EXPECT_TRUE(window->quick().sidebar());
    // Exactly one stop and one start: the notifier is rebuilt once, not left running beside a
    // second one.
    EXPECT_EQ(changes.stops, stops + 1);
    EXPECT_EQ(changes.starts, starts + 1);
    EXPECT_EQ(window->browse().preview()->textFontSize(), 17);
    // Cancel does not touch the hotkey.
    EXPECT_EQ(hotKeys.calls, hotKeyCalls);
}

TEST_F(SettingsWindowTest, OkCarriesTheNewSettingsOver)
{
    auto window = createWindow();
    ASSERT_EQ(created, TfrmMain::CreateResult::Running);
    // No settings were written for this test, so the sidebar starts hidden and its presence after
    // OK comes from the dialog.
    EXPECT_FALSE(window->quick().sidebar());
    ASSERT_TRUE(window->tray().entries().settings->isEnabled());
    // The header's program button opens the menu that holds "Settings".
    ASSERT_EQ(window->window().applicationButton->menu(), window->tray().menu());

    window->settings().runDialog = [](TfrmSettings& dialog) {
        ApplicationPage& page = *dialog.tsApplication;
        // The hotkey is put together from three boxes: CTRL, SHIFT and F9 are stored as the single
        // text CTRL+SHIFT+F9.
        page.cbHK1->setCurrentText(QStringLiteral("CTRL"));
        page.cbHK2->setCurrentText(QStringLiteral("SHIFT"));
        page.cbHK3->setCurrentText(QStringLiteral("F9"));
        page.cbShowSideBar->setChecked(true);
        page.cbDateFormat->setCurrentText(QStringLiteral("yyyy-mm-dd"));
        dialog.tsClipboard->seClippedTextSize->setValue(22);
        // The second layout is the one that stacks the panes, seen below as a splitter with
        // vertical orientation.
        dialog.tsPersonalization->cbLayout->setCurrentIndex(1);
        dialog.btnOKClick();
        return dialog.result();
    };
    // Opened by the tray entry instead of openDialog(), so the link from the menu to the
    // controller is tested as well.
    window->tray().entries().settings->trigger();

    const SettingsStore saved = savedSettings(settingsFolder());
    EXPECT_EQ(saved.readString(QStringLiteral("General Settings"), QStringLiteral("HotKey"), {}),
              QStringLiteral("CTRL+SHIFT+F9"));
    EXPECT_EQ(hotKeys.registered.size(), 1);
    EXPECT_TRUE(window->quick().sidebar());
    EXPECT_EQ(window->browse().preview()->textFontSize(), 22);
    EXPECT_EQ(window->window().mainSplitter->orientation(), Qt::Vertical);
}

TEST_F(SettingsWindowTest, ASessionEndWhileTheDialogIsOpenClosesAfterItAndAppliesNothing)
{
    auto window = createWindow();
    ASSERT_EQ(created, TfrmMain::CreateResult::Running);
    bool rejectedByClose = false;
    window->settings().runDialog = [&](TfrmSettings& dialog) {
        // Something to lose: if the rejected dialog were applied after all, a sidebar would appear
        // and the check after openDialog() would fail.
        dialog.tsApplication->cbShowSideBar->setChecked(true);
        // The session ends while the dialog waits for the user.
        window->window().EndSession();
        // Read before the lambda returns, which shows that EndSession() itself rejects the dialog
        // and does not leave that for later.
        rejectedByClose = dialog.result() == QDialog::Rejected;
        EXPECT_TRUE(window->session().settings()) << "freed while the dialog still uses it";
        return dialog.result();
    };
    window->settings().openDialog();
    EXPECT_TRUE(rejectedByClose);
    EXPECT_FALSE(window->quick().sidebar());
    // The close follows once the dialog is gone.
    for (int i = 0; i < 100 && window->session().settings(); ++i)
        QTest::qWait(20);
    // The loop above waits at most 100 times 20 ms, about two seconds, and stops as soon as the
    // settings are freed. qWait() runs the event loop, without which a postponed close could not
    // happen.
    EXPECT_EQ(window->session().settings(), nullptr);
}

TEST_F(SettingsWindowTest, ASessionEndWhileTheDialogPlaysItsSoundEndsTheSoundAndTheDialog)
{
    writeSettings(settingsFolder(),
                  {QStringLiteral("[General Settings]"), QStringLiteral("PlaySound=1"),
                   QStringLiteral("SoundFile=ding.wav")});
    QFile ding(settingsFolder() + QStringLiteral("ding.wav"));
    ASSERT_TRUE(ding.open(QIODevice::WriteOnly));
    // The length is given because the text holds zero bytes: without it, writing would stop after
    // the four letters of RIFF. The twelve bytes are 4 letters, 4 zeros and 4 letters.
    ding.write("RIFF\0\0\0\0WAVE", 12);
    ding.close();
    auto window = createWindow();
    ASSERT_EQ(created, TfrmMain::CreateResult::Running);
    const int stops = sound.stops;
    window->settings().runDialog = [&](TfrmSettings& dialog) {
        // The fake calls this while it plays, so the session end arrives inside the click() below,
        // before that call has returned.
        sound.whilePlaying = [&] { window->window().EndSession(); };
        dialog.tsPersonalization->btnPlaySound->click();
        // The close ended the sound's wait and the dialog.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        return dialog.result();
    };
    window->settings().openDialog();
    EXPECT_EQ(sound.played.size(), 1);
    // Only more stops than before are asked for, since the close may stop the sound more than
    // once.
    EXPECT_GT(sound.stops, stops);
    for (int i = 0; i < 100 && window->session().settings(); ++i)
        QTest::qWait(20);
    EXPECT_EQ(window->session().settings(), nullptr);
    // The close saved the window's place; nothing of the dialog reached the file.
    const SettingsStore saved = savedSettings(settingsFolder());
    EXPECT_EQ(saved.readString(QStringLiteral("General Settings"), QStringLiteral("SoundFile"), {}),
              QStringLiteral("ding.wav"));
}

// What the dialog asks of the running program: whether a hotkey is free
// (another program holds Ctrl+Alt+V), the main window's glass frame at
// once, and the working folder the local data folder records.
TEST_F(SettingsWindowTest, TheDialogAsksTheProgramAboutHotKeysTheGlassFrameAndTheRecordedFolder)
{
    // Set before the program starts. 0x56 is the key code of V, and the lambda picks the same
    // combination.
    hotKeys.taken << FakeGlobalHotKeys::Combination{hotkey::ModControl | hotkey::ModAlt, 0x56};
    auto window = createWindow();
    ASSERT_EQ(created, TfrmMain::CreateResult::Running);
    ASSERT_TRUE(windows.glass);

    bool takenShown = false;
    // Neither Rejected (0) nor Accepted (1), so the later comparison cannot pass unless the lambda
    // has run.
    int refusedResult = -1;
    window->settings().runDialog = [&](TfrmSettings& dialog) {
        ApplicationPage& page = *dialog.tsApplication;
        page.cbHK1->setCurrentText(QStringLiteral("CTRL"));
        page.cbHK2->setCurrentText(QStringLiteral("ALT"));
        page.cbHK3->setCurrentText(QStringLiteral("V"));
        // isHidden() reads the label's own flag. isVisible() would also need every parent to be on
        // screen.
        takenShown = !page.lblHotKeyTaken->isHidden();
        dialog.btnOKClick();
        // A refused OK must leave the dialog open. Its result is then still 0, the value of
        // Rejected, and the same dialog can go on to a second try with B.
        refusedResult = dialog.result();
        page.cbHK3->setCurrentText(QStringLiteral("B"));
        dialog.tsPersonalization->cbAero->setChecked(false);
        dialog.btnOKClick();
        return dialog.result();
    };
    window->settings().openDialog();
    EXPECT_TRUE(takenShown);
    EXPECT_EQ(refusedResult, QDialog::Rejected);
    EXPECT_TRUE(prompts.messages.contains(
        QStringLiteral("Another program uses this hot key already; choose another one.")))
        << prompts.messages.join(u'|').toStdString();
    EXPECT_EQ(savedSettings(settingsFolder())
                  .readString(QStringLiteral("General Settings"), QStringLiteral("HotKey"), {}),
              QStringLiteral("CTRL+ALT+B"));
    EXPECT_FALSE(windows.glass);

    // Another folder recorded in the local data folder's file (by another
    // start, say) is what the dialog shows as the current one.
    QTemporaryDir other;
    ASSERT_TRUE(QDir(other.path()).mkpath(QStringLiteral("OrvantoSettings")));
    // Folder settings end in a slash, and the text shown by the dialog is compared with this one
    // letter for letter.
    const QString otherFolder = other.path() + QLatin1Char('/');
    // Written while the program runs, so the dialog can only show this folder if the record is
    // read again when it opens.
    writeSettings(settingsFolder(), {QStringLiteral("[General Settings]"),
                                     QStringLiteral("CurrentWorkingFolder=") + otherFolder});
    QString shownFolder;
    window->settings().runDialog = [&](TfrmSettings& dialog) {
        shownFolder = dialog.tsDataFolders->txtCurrentFolder->text();
        dialog.btnCancel->click();
        return dialog.result();
    };
    window->settings().openDialog();
    EXPECT_EQ(shownFolder, otherFolder);
}

TEST_F(SettingsWindowTest, AnUpdateStartedFromTheDialogClosesTheProgram)
{
    auto window = createWindow();
    ASSERT_EQ(created, TfrmMain::CreateResult::Running);
    SettingsController::Outcome outcome;
    outcome.tag = -1;
    // Calls apply() directly, without any dialog. The tag of -1 makes it close the program, and
    // the checks follow without a wait, so the close must be complete when apply() returns.
    window->settings().apply(QDialog::Accepted, outcome);
    EXPECT_TRUE(window->session().closed());
    EXPECT_EQ(window->session().settings(), nullptr);
}

} // namespace
} // namespace keepora::test
