// The dialog as a whole: every key read into its control and written back,
// Cancel, the hotkey boxes, and what OK refuses.
#include "settings/value_codecs.h"
#include "tests/unit/settings_dialog/dialog_fixture.h"
#include "tests/x11/harness/sound_files.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

namespace keepora::test {
namespace {

// Gives the text as it is stored, with no default from the key table filled in. For the password
// this is the protected form, whereas text() gives the readable one.
QString Raw(const Settings& settings, const SettingKey& key)
{
    return settings.store().readString(QString::fromLatin1(key.section),
                                       QString::fromLatin1(key.name), QStringLiteral("<absent>"));
}

// The keys the dialog edits, and a value of each other than its default.
struct KeyValue
{
    const SettingKey* key;
    // May contain the mark "<local>", which has to be replaced with the real data folder before
    // the value is written or compared.
    QString value;
};

// Each value must be in exactly the form the dialog writes, because the round trip compares text:
// lists sorted and quoted, ticked entries with their lengths, as in ";7:/srv/c/". Some values
// depend on each other or on the disk. The sound must exist in the settings folder or it is
// dropped, and the other data folder must be there. Port 587 together with SSL on shows that
// loading a ticked box does not change the port.
QList<KeyValue> NonDefaultValues(const QString& otherFolder)
{
    return {
        {&keys::UserName, QStringLiteral("Ana Lima")},
        {&keys::Aero, QStringLiteral("0")},
        {&keys::FileVersionsToKeep, QStringLiteral("7")},
        {&keys::Layout, QStringLiteral("1")},
        {&keys::OlderThanDays, QStringLiteral("30")},
        {&keys::PlaySound, QStringLiteral("1")},
        {&keys::SoundFile, QStringLiteral("ding.wav")},
        {&keys::DoubleClickOption, QStringLiteral("1")},
        {&keys::LimitItems, QStringLiteral("500")},
        {&keys::LimitKB, QStringLiteral("2048")},
        {&keys::CopyText, QStringLiteral("0")},
        {&keys::CopyGraphics, QStringLiteral("0")},
        {&keys::GraphicsStore, QStringLiteral("2")},
        {&keys::CopyFiles, QStringLiteral("0")},
        {&keys::FileSize, QStringLiteral("100")},
        {&keys::CopyFolders, QStringLiteral("0")},
        {&keys::FolderSize, QStringLiteral("200")},
        {&keys::CopyEmails, QStringLiteral("0")},
        {&keys::CopyURLs, QStringLiteral("0")},
        {&keys::CopyRTF, QStringLiteral("0")},
        {&keys::CopyHTML, QStringLiteral("0")},
        {&keys::HTMLStore, QStringLiteral("2")},
        {&keys::ClippedTextSize, QStringLiteral("14")},
        {&keys::WarnLimit, QStringLiteral("50")},
        {&keys::AppsNotToStore, QStringLiteral("gimp,\"my app\"")},
        {&keys::ZipFolder, QStringLiteral("1")},
        {&keys::WorkingFolders, JoinCommaList({QStringLiteral("<local>"), otherFolder})},
        {&keys::HotKey, QStringLiteral("CTRL+ALT+K")},
        {&keys::LastUsed, QStringLiteral("0")},
        {&keys::MostUsed, QStringLiteral("0")},
        {&keys::Favorites, QStringLiteral("0")},
        {&keys::LastUsedCount, QStringLiteral("5")},
        {&keys::MostUsedCount, QStringLiteral("7")},
        {&keys::DateFormat, QStringLiteral("yyyy-mm-dd")},
        {&keys::TimeFormat, QStringLiteral("h:nn ampm")},
        {&keys::StartWizard, QStringLiteral("0")},
        {&keys::StartMinimize, QStringLiteral("1")},
        {&keys::ConfirmExit, QStringLiteral("1")},
        {&keys::ShowSidebar, QStringLiteral("1")},
        {&keys::MinimizeX, QStringLiteral("1")},
        {&keys::SidebarTransparency, QStringLiteral("128")},
        {&keys::SidebarShowIcons, QStringLiteral("0")},
        {&keys::ShowTaskbarEntry, QStringLiteral("1")},
        {&keys::ShowProgressPopup, QStringLiteral("0")},
        {&keys::ConfirmDelete, QStringLiteral("0")},
        {&keys::CheckVersionStartup, QStringLiteral("1")},
        {&keys::ClipboardAsSource, QStringLiteral("0")},
        {&keys::ShellAsSource, QStringLiteral("1")},
        {&keys::ExtensionsList, QStringLiteral(".md,.txt")},
        {&keys::SelectedExtensions, QStringLiteral(";3:.md")},
        {&keys::FoldersList,
         JoinCommaList({QStringLiteral("/srv/a b/"), QStringLiteral("/srv/c/")})},
        {&keys::SelectedFolders, QStringLiteral(";7:/srv/c/")},
        {&keys::Name, QStringLiteral("Ana")},
        {&keys::Email, QStringLiteral("ana@example.org")},
        {&keys::Server, QStringLiteral("smtp.example.org")},
        {&keys::Port, QStringLiteral("587")},
        {&keys::SSL, QStringLiteral("1")},
    };
}

// Builds the lines of a settings file with its two sections. A key goes under "[Email]" if its
// section says so and under "[General Settings]" otherwise, so keys of other sections must not be
// put in the list.
QStringList LinesOf(const QList<KeyValue>& values, const QString& local)
{
    QStringList general{QStringLiteral("[General Settings]")};
    QStringList email{QStringLiteral("[Email]")};
    for (const KeyValue& entry : values) {
        QString value = entry.value;
        // The path is put in after the list was joined, so it must be one that needs no quotes.
        value.replace(QStringLiteral("<local>"), local);
        (QLatin1String(entry.key->section) == QLatin1String(kEmailSection) ? email : general)
            << QLatin1String(entry.key->name) + QLatin1Char('=') + value;
    }
    return general + QStringList{QString()} + email;
}

// Walks the whole key table, so a key added there fails this test until the dialog writes it or it
// is named in the list of exceptions.
TEST_F(SettingsDialogTest, FromAnEmptyFileOkWritesEveryDefaultOfTheKeyTable)
{
    // No settings are given, so each control has to start from its default.
    auto dialog = open();
    ASSERT_TRUE(pressOk(*dialog));
    const Settings written = saved();
    const QString local = folders.localDataFolder();
    // These must not appear in the file after OK, not even with their default values.
    const QList<const SettingKey*> notInDialog = {&keys::OrvantoActive,
                                                  &keys::ClipboardReadLimitMB,
                                                  &keys::Groups,
                                                  &keys::MainSplitterHorizontal,
                                                  &keys::MainSplitterVertical,
                                                  &keys::ActiveLevel,
                                                  &keys::SiteAddress,
                                                  &keys::SidebarLocation,
                                                  &keys::PasteKeysByWindowClass,
                                                  &keys::Language,
                                                  &keys::AccessToken,
                                                  &keys::AccessTokenExpiration,
                                                  &keys::Pass};
    int checked = 0;
    for (const SettingKey* key : AllSettingKeys()) {
        const QString section = QLatin1String(key->section);
        if (notInDialog.contains(key) || section == QLatin1String(kApplicationPositionSection) ||
            section == QLatin1String(kGeneralSection)) {
            EXPECT_EQ(Raw(written, *key), QStringLiteral("<absent>")) << key->name;
            continue;
        }
        // A key without a default must be written as empty text, which still differs from
        // "<absent>".
        QString expected = key->defaultValue ? QString::fromLatin1(key->defaultValue) : QString();
        // The defaults of these four are worked out when the program runs, from the built-in
        // extensions or the local data folder, so the table's text cannot be compared.
        if (key == &keys::ExtensionsList)
            expected = JoinCommaList(BuiltInExtensions());
        else if (key == &keys::SelectedExtensions)
            expected = QString::fromLatin1(kBuiltInExtensionsCheckedList);
        else if (key == &keys::WorkingFolders)
            expected = JoinCommaList({local});
        else if (key == &keys::CurrentWorkingFolder)
            expected = local;
        EXPECT_EQ(Raw(written, *key), expected) << key->name;
        ++checked;
    }
    // Keeps the loop from passing by skipping too much: a key wrongly left out would lower this
    // number.
    EXPECT_EQ(checked, 58); // 53 of "General Settings", 5 of "Email"
    // One OK must apply the effect exactly once, with the default of on.
    EXPECT_EQ(aeroApplied, QList<bool>{true});
}

// Each stored value differs from its default, so a control that is not loaded, or not written,
// shows up as a changed value after OK.
TEST_F(SettingsDialogTest, EveryKeyReachesItsControlAndComesBackUnchanged)
{
    const QString other = root.path() + QStringLiteral("/other data/");
    QDir().mkpath(other);
    // Without this file the stored sound would be dropped on loading, and both sound keys would
    // come back changed.
    ASSERT_TRUE(WriteTone(folders.settingsFolder + QStringLiteral("ding.wav"), 100));
    const QList<KeyValue> values = NonDefaultValues(other);
    writeSettings(LinesOf(values, folders.localDataFolder()));

    auto dialog = open();
    // A few controls looked at directly, the rest through the round trip.
    EXPECT_EQ(dialog->tsPersonalization->txtYourName->text(), QStringLiteral("Ana Lima"));
    EXPECT_EQ(dialog->tsApplication->cbHK2->currentText(), QStringLiteral("ALT"));
    EXPECT_EQ(dialog->tsEmailFacebook->sePort->value(), 587);
    EXPECT_EQ(TickedEntries(dialog->tsSources->clbExtensions), QStringList{QStringLiteral(".md")});
    EXPECT_EQ(dialog->tsDataFolders->folders(), (QStringList{folders.localDataFolder(), other}));
    EXPECT_TRUE(dialog->CurrentlyZipped);

    ASSERT_TRUE(pressOk(*dialog));
    const Settings written = saved();
    for (const KeyValue& entry : values) {
        QString value = entry.value;
        // The same replacement as in LinesOf(), so that the expected text is the one that went
        // into the file.
        value.replace(QStringLiteral("<local>"), folders.localDataFolder());
        EXPECT_EQ(Raw(written, *entry.key), value) << entry.key->name;
    }
}

// Changes something on several pages, in ways that would touch the file, the store, the login
// entry or the window effect, and then checks each of these.
TEST_F(SettingsDialogTest, CancelLeavesTheFileByteIdenticalWhateverWasChanged)
{
    const QString other = root.path() + QStringLiteral("/other/");
    QDir().mkpath(other);
    writeSettings(LinesOf(NonDefaultValues(other), folders.localDataFolder()));
    const QByteArray before = fileBytes();
    // The store is compared as well as the file, because a dialog that edited the store before OK
    // would leave changes behind for the rest of the program to use.
    const QStringList storeBefore = settings->store().lines();

    auto dialog = open();
    dialog->tsPersonalization->txtYourName->setText(QStringLiteral("Someone Else"));
    // This hotkey is valid and free, so nothing but Cancel keeps it from being stored.
    dialog->tsApplication->cbHK3->setCurrentText(QStringLiteral("F5"));
    dialog->tsEmailFacebook->txtPassword->setText(QStringLiteral("secret"));
    dialog->tsEmailFacebook->cbSSL->click();
    dialog->tsSources->btnNoneExtensions->click();
    dialog->tsDataFolders->lbFolders->setCurrentRow(1);
    dialog->tsDataFolders->SetAsCurrentWorkingFolderClick();
    dialog->tsApplication->cbStartup->setChecked(true);
    // Goes through the button itself, which also tests that it is connected.
    dialog->btnCancel->click();

    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(settings->store().lines(), storeBefore);
    // The startup box was ticked, but the login entry may be made only by OK.
    EXPECT_FALSE(desktop->autostartExists());
    EXPECT_TRUE(aeroApplied.isEmpty());
}

// The boxes take a stored text part by part and are more lenient than ParseHotKey(), which gives
// up the whole value for one unknown modifier. Here "CTRL+META+K" still fills the first and third
// box.
TEST_F(SettingsDialogTest, HotKeyBoxesLoadAndStoreTheirValue)
{
    const struct
    {
        QString stored;
        QStringList boxes;
    } cases[] = {
        {QStringLiteral("++"), {QString(), QString(), QString()}},
        {QStringLiteral("CTRL+ALT+K"),
         {QStringLiteral("CTRL"), QStringLiteral("ALT"), QStringLiteral("K")}},
        {QStringLiteral("shift++f12"), {QStringLiteral("SHIFT"), QString(), QStringLiteral("F12")}},
        // A part that names no entry leaves its box empty.
        {QStringLiteral("CTRL+META+K"), {QStringLiteral("CTRL"), QString(), QStringLiteral("K")}},
        {QStringLiteral("garbage"), {QString(), QString(), QString()}},
    };
    for (const auto& c : cases) {
        // Only the store is filled, as the dialog loads from there and this loop saves nothing.
        settings->store().setLines(
            {QStringLiteral("[General Settings]"), QStringLiteral("HotKey=") + c.stored});
        auto dialog = open();
        const ApplicationPage& page = *dialog->tsApplication;
        EXPECT_EQ((QStringList{page.cbHK1->currentText(), page.cbHK2->currentText(),
                               page.cbHK3->currentText()}),
                  c.boxes)
            << c.stored.toStdString();
        // Filling the boxes while loading changes them too, but must not count as a change by the
        // user.
        EXPECT_FALSE(dialog->ChangeHotKey);
    }
    // Three empty boxes are stored as "++".
    settings->store().setLines(
        {QStringLiteral("[General Settings]"), QStringLiteral("HotKey=CTRL++K")});
    auto dialog = open();
    // Entry 0 is the empty one. The second box is empty already, so this takes away the last
    // modifier and the key must go with it.
    dialog->tsApplication->cbHK1->setCurrentIndex(0);
    EXPECT_TRUE(dialog->tsApplication->cbHK3->currentText().isEmpty());
    ASSERT_TRUE(pressOk(*dialog));
    EXPECT_EQ(Raw(saved(), keys::HotKey), QStringLiteral("++"));
    // The flag is still set after OK, so that the caller can see that the hotkey has to be
    // registered again.
    EXPECT_TRUE(dialog->ChangeHotKey);
}

// The steps build on each other: every expected text depends on what the earlier steps left in the
// three boxes.
TEST_F(SettingsDialogTest, HotKeyBoxRules)
{
    auto dialog = open();
    ApplicationPage& page = *dialog->tsApplication;
    page.cbHK1->setCurrentText(QStringLiteral("CTRL"));
    page.cbHK3->setCurrentText(QStringLiteral("K"));
    EXPECT_EQ(page.hotKeyText(), QStringLiteral("CTRL++K"));
    EXPECT_TRUE(dialog->ChangeHotKey);
    // The same modifier twice: the second box empties, the key stays.
    page.cbHK2->setCurrentText(QStringLiteral("CTRL"));
    EXPECT_EQ(page.hotKeyText(), QStringLiteral("CTRL++K"));
    // The boxes read CTRL, SHIFT, K after this. Choosing SHIFT in the first box as well then
    // empties the second, not the one just changed, and the text becomes "SHIFT++K".
    page.cbHK2->setCurrentText(QStringLiteral("SHIFT"));
    page.cbHK1->setCurrentText(QStringLiteral("SHIFT"));
    EXPECT_EQ(page.hotKeyText(), QStringLiteral("SHIFT++K"));
    // No modifier left: no key either.
    page.cbHK1->setCurrentIndex(0);
    EXPECT_EQ(page.hotKeyText(), QStringLiteral("++"));
    // A key without a modifier does not stay.
    page.cbHK3->setCurrentText(QStringLiteral("F4"));
    EXPECT_EQ(page.hotKeyText(), QStringLiteral("++"));
}

// Goes through a taken hotkey, then a free one, then the one already stored. The notice beside the
// boxes follows each change, while the prompt comes only with OK.
TEST_F(SettingsDialogTest, AHotKeyHeldByAnotherProgramIsToldAndNotStored)
{
    writeSettings({QStringLiteral("[General Settings]"), QStringLiteral("HotKey=CTRL+ALT+K")});
    const QByteArray before = fileBytes();
    // Must match the text of the boxes exactly, in their order; the check compares whole texts.
    takenHotKeys << QStringLiteral("CTRL+SHIFT+V");
    auto dialog = open();
    ApplicationPage& page = *dialog->tsApplication;
    // The boxes pass through "CTRL+SHIFT+K", which is free, before they reach the taken one.
    page.cbHK2->setCurrentText(QStringLiteral("SHIFT"));
    page.cbHK3->setCurrentText(QStringLiteral("V"));
    EXPECT_FALSE(page.lblHotKeyTaken->isHidden());
    EXPECT_FALSE(page.lblHotKeyTaken->text().isEmpty());
    // A valid edit on another page, to show that a refused OK stores nothing at all instead of
    // everything but the hotkey.
    dialog->tsPersonalization->txtYourName->setText(QStringLiteral("Half-written"));

    EXPECT_FALSE(pressOk(*dialog));
    EXPECT_EQ(prompts.messages.size(), 1);
    // Page 5 is Application, so the user is led to the boxes that need a change.
    EXPECT_EQ(dialog->currentPage(), 5);
    EXPECT_EQ(fileBytes(), before);
    // The store must be untouched too; otherwise the name would be in use although OK was refused.
    EXPECT_EQ(Raw(*settings, keys::UserName), QStringLiteral("<absent>"));

    // Another key is free; the hotkey the program holds now counts as its own.
    page.cbHK3->setCurrentText(QStringLiteral("B"));
    EXPECT_TRUE(page.lblHotKeyTaken->isHidden());
    // The system reports the program's own hotkey as taken as well. As it equals the stored value,
    // it has to be accepted.
    takenHotKeys << QStringLiteral("CTRL+ALT+K");
    page.cbHK2->setCurrentText(QStringLiteral("ALT"));
    page.cbHK3->setCurrentText(QStringLiteral("K"));
    EXPECT_TRUE(page.lblHotKeyTaken->isHidden());
    EXPECT_TRUE(pressOk(*dialog));
}

// The box sets the port at each click, both ways: 465 when ticked and 25 when unticked, whatever
// number was typed in between.
TEST_F(SettingsDialogTest, TickingSslSetsPort465EvenAfterAnotherPortWasTyped)
{
    auto dialog = open();
    EmailFacebookPage& page = *dialog->tsEmailFacebook;
    EXPECT_EQ(page.sePort->value(), 25);
    page.sePort->setValue(2525);
    page.cbSSL->click();
    EXPECT_EQ(page.sePort->value(), 465);
    page.sePort->setValue(587);
    // This click unticks the box, so 587 gives way to the plain port 25.
    page.cbSSL->click();
    EXPECT_EQ(page.sePort->value(), 25);
    // Ticks the box once more, which is the state that OK stores at the end.
    page.cbSSL->click();
    EXPECT_EQ(page.sePort->value(), 465);
    // A port out of range is not accepted from the keyboard.
    page.sePort->selectAll();
    QTest::keyClicks(page.sePort, QStringLiteral("70000"));
    // Turns the typed text into the value at once, as would otherwise happen when the field loses
    // the focus.
    page.sePort->interpretText();
    // Only the upper bound is checked, since which digits the field keeps of "70000" is up to the
    // spin box.
    EXPECT_LE(page.sePort->value(), 65535);
    ASSERT_TRUE(pressOk(*dialog));
    EXPECT_EQ(Raw(saved(), keys::SSL), QStringLiteral("1"));
}

// The limit holds on both ways in: a stored name of 40 characters is cut on loading, and of 30
// typed ones the last 5 are not taken.
TEST_F(SettingsDialogTest, NameIsKeptToTwentyFiveCharacters)
{
    writeSettings({QStringLiteral("[General Settings]"),
                   QStringLiteral("UserName=") + QString(40, QLatin1Char('n'))});
    auto dialog = open();
    QLineEdit* name = dialog->tsPersonalization->txtYourName;
    EXPECT_EQ(name->text().size(), 25);
    // Emptied first, because a full field would take no more characters.
    name->clear();
    QTest::keyClicks(name, QString(30, QLatin1Char('x')));
    ASSERT_TRUE(pressOk(*dialog));
    EXPECT_EQ(Raw(saved(), keys::UserName), QString(25, QLatin1Char('x')));
}

// Follows one password through three dialogs: set, kept without typing, and forgotten.
TEST_F(SettingsDialogTest, PasswordIsStoredProtectedAndNeverShownAgain)
{
    auto dialog = open();
    EmailFacebookPage& page = *dialog->tsEmailFacebook;
    EXPECT_EQ(page.txtPassword->echoMode(), QLineEdit::Password);
    // Nothing is stored yet, so there is nothing to forget.
    EXPECT_FALSE(page.btnForgetPassword->isEnabled());
    page.txtPassword->setText(QStringLiteral("hunter2 secret"));
    ASSERT_TRUE(pressOk(*dialog));
    // The raw text is checked for the protected form and for the absence of the password; text()
    // then has to give the password back.
    const QString stored = Raw(saved(), keys::Pass);
    EXPECT_TRUE(SecretProtector::isProtected(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("hunter2")));
    EXPECT_EQ(saved().text(keys::Pass), QStringLiteral("hunter2 secret"));

    // Opened again: the field is empty and says a password is set; OK
    // without typing keeps it.
    auto again = open();
    EXPECT_TRUE(again->tsEmailFacebook->txtPassword->text().isEmpty());
    EXPECT_FALSE(again->tsEmailFacebook->txtPassword->placeholderText().isEmpty());
    EXPECT_TRUE(again->tsEmailFacebook->btnForgetPassword->isEnabled());
    // An empty field means no change here. If it were stored as it stands, each OK would wipe the
    // password.
    ASSERT_TRUE(pressOk(*again));
    EXPECT_EQ(saved().text(keys::Pass), QStringLiteral("hunter2 secret"));

    auto forget = open();
    // As an empty field keeps the password, this button is the way to remove it.
    forget->tsEmailFacebook->btnForgetPassword->click();
    ASSERT_TRUE(pressOk(*forget));
    EXPECT_TRUE(saved().text(keys::Pass).isEmpty());
}

// Checks that list, pages and shortcuts agree on one order, which other tests rely on when they
// use page numbers.
TEST_F(SettingsDialogTest, PagesFollowTheNavigationAndTheKeyboard)
{
    auto dialog = open();
    EXPECT_EQ(dialog->currentPage(), 0);
    EXPECT_EQ(dialog->cxPageControl1->count(), 8);
    const QStringList entries = {QStringLiteral("Personalization"), QStringLiteral("Clipboard"),
                                 QStringLiteral("Data Folders"),    QStringLiteral("Translations"),
                                 QStringLiteral("Email/Facebook"),  QStringLiteral("Application"),
                                 QStringLiteral("Sources"),         QStringLiteral("Integrity")};
    for (int i = 0; i < entries.size(); ++i) {
        // Row 0 of the list is not a page, so page i belongs to row i + 1.
        EXPECT_EQ(dialog->dxNavBar1->item(i + 1)->text(), entries[i]);
        dialog->dxNavBar1->setCurrentRow(i + 1);
        EXPECT_EQ(dialog->currentPage(), i);
    }
    dialog->show();
    // Keyboard focus and window shortcuts need an active window.
    QApplication::setActiveWindow(dialog.get());
    dialog->dxNavBar1->setFocus();
    // Row 1 is page 0, so one step down must show page 1.
    dialog->dxNavBar1->setCurrentRow(1);
    QTest::keyClick(dialog->dxNavBar1, Qt::Key_Down);
    EXPECT_EQ(dialog->currentPage(), 1);
    QTest::keyClick(dialog.get(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(dialog->currentPage(), 2);
    // Starting from page 2, three steps back give 1, 0 and then 7: the pages wrap round at the
    // start.
    QTest::keyClick(dialog.get(), Qt::Key_PageUp, Qt::ControlModifier);
    QTest::keyClick(dialog.get(), Qt::Key_PageUp, Qt::ControlModifier);
    QTest::keyClick(dialog.get(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(dialog->currentPage(), 7);
    // Escape is Cancel.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

// Tab reaches every enabled control of every page, and every control has a
// name a screen reader can say.
TEST_F(SettingsDialogTest, EveryControlIsNamedAndReachedByTab)
{
    // Both options are turned on because the controls that depend on them would be disabled
    // otherwise, and disabled controls are not tested for Tab.
    settings->store().setLines({QStringLiteral("[General Settings]"),
                                QStringLiteral("ShellAsSource=1"), QStringLiteral("PlaySound=1")});
    auto dialog = open();
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    for (int page = 0; page < 8; ++page) {
        dialog->showPage(page);
        QWidget* shown = dialog->cxPageControl1->currentWidget();
        // Collected anew for each page, since visibility changes with the page shown.
        QSet<QWidget*> reached;
        QWidget* widget = dialog->dxNavBar1;
        // The focus chain is a ring of all widgets in the window, hidden ones included. The steps
        // must be enough to go round it once; with more widgets than that, controls would be
        // reported as not reached.
        for (int step = 0; step < 200; ++step) {
            widget = widget->nextInFocusChain();
            if (widget->isVisibleTo(dialog.get()) && widget->isEnabled() &&
                (widget->focusPolicy() & Qt::TabFocus))
                reached.insert(widget);
        }
        for (QWidget* control : shown->findChildren<QWidget*>()) {
            // Leaves out widgets that Tab does not stop at, those without a name, and the inner
            // parts that Qt makes itself, such as the line edit in a spin box, whose names start
            // with "qt_".
            if (!(control->focusPolicy() & Qt::TabFocus) || control->objectName().isEmpty() ||
                control->objectName().startsWith(QLatin1String("qt_")))
                continue;
            // Asked of disabled controls too, as they may become enabled later.
            EXPECT_FALSE(control->accessibleName().isEmpty())
                << control->objectName().toStdString();
            // Tab passes over disabled and hidden controls, so they cannot be expected in the set.
            if (control->isEnabled() && control->isVisibleTo(dialog.get())) {
                EXPECT_TRUE(reached.contains(control)) << control->objectName().toStdString();
            }
        }
    }
    // These three lie outside the pages, so the loop above does not see them. The casts give the
    // list one pointer type.
    for (QWidget* control :
         {static_cast<QWidget*>(dialog->btnOK), static_cast<QWidget*>(dialog->btnCancel),
          static_cast<QWidget*>(dialog->dxNavBar1)})
        EXPECT_FALSE(control->accessibleName().isEmpty());
}

} // namespace
} // namespace keepora::test

namespace keepora::test {
namespace {

// Every page shows all of its controls inside the dialog at its first size;
// with KEEPORA_SCREENSHOT_DIR set, each page is also saved as a picture.
TEST_F(SettingsDialogTest, EveryPageFitsTheDialog)
{
    // Fills the lists so that the pages are measured, and pictured, with content. The prefix 19 is
    // the length of "/home/ana/Projects/", which ticks the second folder.
    settings->store().setLines(
        {QStringLiteral("[General Settings]"), QStringLiteral("ShellAsSource=1"),
         QStringLiteral("HotKey=CTRL+ALT+V"),
         QStringLiteral("WorkingFolders=") +
             JoinCommaList({QString(), QStringLiteral("/srv/shared/keepora/")}),
         QStringLiteral("FoldersList=") + JoinCommaList({QStringLiteral("/home/ana/Documents/"),
                                                         QStringLiteral("/home/ana/Projects/")}),
         QStringLiteral("SelectedFolders=;19:/home/ana/Projects/"),
         QStringLiteral("AppsNotToStore=keepassxc,gimp")});
    // Empty when the variable is not set; the sizes are then checked without saving pictures.
    const QString folder = qEnvironmentVariable("KEEPORA_SCREENSHOT_DIR");
    // The program's own style, for pictures that look like the program.
    if (!folder.isEmpty()) QApplication::setStyle(QStringLiteral("Fusion"));
    auto dialog = open();
    dialog->show();
    const char* const names[] = {"personalization", "clipboard",   "data-folders", "translations",
                                 "email-facebook",  "application", "sources",      "integrity"};
    for (int page = 0; page < 8; ++page) {
        dialog->showPage(page);
        // Lets the layout of the new page run; sizes read before that could be those of a page
        // never laid out.
        QApplication::processEvents();
        QWidget* shown = dialog->cxPageControl1->currentWidget();
        const QRect area = shown->rect();
        for (QWidget* control : shown->findChildren<QWidget*>()) {
            // geometry() counts from the parent's corner, so only direct children of the page can
            // be compared with its area.
            if (!control->isVisibleTo(shown) || control->parentWidget() != shown) continue;
            EXPECT_TRUE(area.contains(control->geometry()))
                << names[page] << " " << control->objectName().toStdString();
            // A control may be as narrow as the smaller of its two hints, but no narrower, or its
            // text would be cut. A widget without hints reports -1 and passes.
            EXPECT_GE(control->width(),
                      qMin(control->minimumSizeHint().width(), control->sizeHint().width()))
                << names[page] << " " << control->objectName().toStdString();
        }
        if (!folder.isEmpty()) {
            // Page numbers in the names start at 1, as in "settings-1-personalization.png". The
            // folder must exist already, because saving does not create it and the test would
            // fail.
            EXPECT_TRUE(dialog->grab().save(folder + QStringLiteral("/settings-%1-%2.png")
                                                         .arg(page + 1)
                                                         .arg(QLatin1String(names[page]))));
        }
    }
}

} // namespace
} // namespace keepora::test
