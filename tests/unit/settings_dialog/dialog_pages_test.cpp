// The pages' own rules: data folders, the sound file, the Sources lists.
#include "settings/dialog/check_list.h"
#include "settings/dialog/folder_rules.h"
#include "settings/dialog/sound_file.h"
#include "settings/value_codecs.h"
#include "tests/unit/settings_dialog/dialog_fixture.h"
#include "tests/x11/harness/sound_files.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>

namespace keepora::test {
namespace {

// The marker "<absent>" tells a key that is not stored from one stored with an empty value, which
// a plain default of "" would hide.
QString Raw(const Settings& settings, const SettingKey& key)
{
    return settings.store().readString(QString::fromLatin1(key.section),
                                       QString::fromLatin1(key.name), QStringLiteral("<absent>"));
}

// Follows one folder list through loading, adding, choosing the current folder and deleting. The
// three folders in play are the local one, one that vanishes halfway and one that stays usable.
TEST_F(SettingsDialogTest, DataFolderListKeepsEntryZeroAndRefusesUnusableFolders)
{
    const QString good = root.path() + QStringLiteral("/good/");
    const QString gone = root.path() + QStringLiteral("/gone/");
    const QString locked = root.path() + QStringLiteral("/locked/");
    const QString aFile = root.path() + QStringLiteral("/a-file");
    const QString inside = folders.settingsFolder + QStringLiteral("sub/");
    // "gone" exists at first, so it is listed as a usable folder and can disappear later in the
    // test.
    for (const QString& folder : {good, gone, locked, inside})
        QDir().mkpath(folder);
    QFile(aFile).open(QIODevice::WriteOnly);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    // Root may write in spite of the permission bits, so the locked folder would not be refused
    // then. The test asks for the real effect instead of the user's name.
    const bool runsAsRoot = QFileInfo(locked).isWritable();

    // "/stale/" stands in entry 0 and must be replaced by the local data folder when the dialog
    // loads.
    settings->store().setLines(
        {QStringLiteral("[General Settings]"),
         QStringLiteral("WorkingFolders=") + JoinCommaList({QStringLiteral("/stale/"), gone})});
    auto dialog = open();
    DataFoldersPage& page = *dialog->tsDataFolders;
    // Entry 0 is always the local data folder, selected.
    EXPECT_EQ(page.folders(), (QStringList{folders.localDataFolder(), gone}));
    EXPECT_TRUE(page.lbFolders->item(0)->isSelected());
    EXPECT_EQ(page.txtCurrentFolder->text(), folders.workingFolder);

    // Adding: only usable folders, each once.
    chosenFolders = {good, good.chopped(1), aFile, inside,
                     root.path() + QStringLiteral("/nowhere")};
    // Added last and only when the lock has an effect, which makes the expected number of messages
    // differ by one below.
    if (!runsAsRoot) chosenFolders << locked;
    // The count is taken once before the first click, because each click takes a folder off the
    // list.
    for (qsizetype i = chosenFolders.size(); i > 0; --i)
        page.btnAddWorkingFolderClick();
    EXPECT_EQ(page.folders(), (QStringList{folders.localDataFolder(), gone, good}));
    // The file, the folder inside the settings folder and the one that does not exist make three
    // messages, the locked folder a fourth. The good folder given again without its slash is
    // passed over without a message.
    EXPECT_EQ(prompts.messages.size(), runsAsRoot ? 3 : 4);

    // A folder removed since it was listed cannot be made current.
    QDir(gone).removeRecursively();
    // Entry 0 is still selected from loading, so the selection is cleared to leave just the row
    // under test.
    page.lbFolders->clearSelection();
    page.lbFolders->item(1)->setSelected(true);
    page.SetAsCurrentWorkingFolderClick();
    EXPECT_EQ(page.txtCurrentFolder->text(), folders.workingFolder);
    EXPECT_FALSE(dialog->ChangedWorkingFolder);
    page.lbFolders->clearSelection();
    page.lbFolders->item(2)->setSelected(true);
    page.SetAsCurrentWorkingFolderClick();
    EXPECT_EQ(page.txtCurrentFolder->text(), good);
    EXPECT_TRUE(dialog->ChangedWorkingFolder);

    // Delete takes every selected entry but entry 0.
    page.lbFolders->selectAll();
    // The selection includes the folder just made current, which shows that being current does not
    // keep an entry in the list.
    page.btnDeleteWorkingFolderClick();
    EXPECT_EQ(page.folders(), QStringList{folders.localDataFolder()});

    // Import and re-packing are not available yet: shown, not usable.
    EXPECT_FALSE(page.btnImportData->isEnabled());
    EXPECT_FALSE(page.SetAsImportFromFolder1->isEnabled());
    EXPECT_FALSE(page.cbZip->isEnabled());
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// An empty answer means that the folder can be used; otherwise the answer is the text of the
// problem. The settings and temp folders exist and are still refused, so existence alone is not
// enough.
TEST_F(SettingsDialogTest, WorkingFolderProblems)
{
    const QString file = root.path() + QStringLiteral("/file");
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_TRUE(WorkingFolderProblem(root.path() + QStringLiteral("/")).isEmpty());
    for (const QString& bad : {QString(), root.path() + QStringLiteral("/missing/"), file,
                               folders.settingsFolder, folders.tempFolder})
        EXPECT_FALSE(WorkingFolderProblem(bad).isEmpty()) << bad.toStdString();
}

TEST_F(SettingsDialogTest, OkRecordsTheChosenFolderInTheLocalDataFoldersFile)
{
    const QString other = root.path() + QStringLiteral("/other/");
    QDir().mkpath(other + QStringLiteral("OrvantoSettings"));
    // The empty first entry only holds the place that the dialog fills with the local data folder,
    // so the other folder is row 1.
    settings->store().setLines(
        {QStringLiteral("[General Settings]"),
         QStringLiteral("WorkingFolders=") + JoinCommaList({QString(), other})});
    auto dialog = open();
    dialog->tsDataFolders->lbFolders->clearSelection();
    dialog->tsDataFolders->lbFolders->item(1)->setSelected(true);
    dialog->tsDataFolders->SetAsCurrentWorkingFolderClick();
    ASSERT_TRUE(pressOk(*dialog));
    EXPECT_EQ(Raw(saved(), keys::CurrentWorkingFolder), other);

    // With another folder current, the choice goes to the local data
    // folder's file and the current folder's file does not get it.
    Folders switched = folders;
    switched.setWorkingFolder(other);
    // The copy is taken before the fixture's folders are switched, because settingsFile() and
    // saved() follow that field and would then no longer lead to the local file.
    const Folders local = folders;
    folders = switched;
    // The store still holds the first dialog's result; emptying it lets the second dialog start as
    // if the other folder's file had no entries.
    settings->store().setLines({});
    auto back = open();
    back->tsDataFolders->lbFolders->clearSelection();
    back->tsDataFolders->lbFolders->item(0)->setSelected(true);
    back->tsDataFolders->SetAsCurrentWorkingFolderClick();
    ASSERT_TRUE(pressOk(*back));
    // Read by its own path, since saved() now reads the other folder's file. No protector is
    // needed for a plain folder path.
    Settings localFile;
    localFile.store().setLines(
        ReadScrambledText(local.settingsFolder + QLatin1String(kSettingsFileName)));
    // The first OK left the other folder in this file, so finding the local folder here proves
    // that the second OK wrote to it.
    EXPECT_EQ(Raw(localFile, keys::CurrentWorkingFolder), local.localDataFolder());
    EXPECT_EQ(Raw(saved(), keys::CurrentWorkingFolder), QStringLiteral("<absent>"));
}

// Starts with two sounds in the settings folder, of which the key names one, and then picks a
// third from elsewhere. After OK just the new one may be left there.
TEST_F(SettingsDialogTest, ASoundFromOutsideIsCopiedInAndReplacesEarlierSounds)
{
    const QString outside = root.path() + QStringLiteral("/sounds/");
    QDir().mkpath(outside);
    ASSERT_TRUE(WriteTone(outside + QStringLiteral("chime.wav"), 50));
    ASSERT_TRUE(WriteTone(folders.settingsFolder + QStringLiteral("old.wav"), 50));
    QFile mp3(folders.settingsFolder + QStringLiteral("older.mp3"));
    ASSERT_TRUE(mp3.open(QIODevice::WriteOnly));
    // The length is given because the data ends with a zero byte, which would otherwise be taken
    // for the end of the string.
    mp3.write("ID3\x03\x00", 5);
    mp3.close();
    writeSettings({QStringLiteral("[General Settings]"), QStringLiteral("PlaySound=1"),
                   QStringLiteral("SoundFile=old.wav")});

    auto dialog = open();
    PersonalizationPage& page = *dialog->tsPersonalization;
    EXPECT_TRUE(page.cbPlaySound->isChecked());
    EXPECT_TRUE(page.btnPlaySound->isEnabled());
    page.playSoundFile();
    // The key holds a bare file name; the player must be given the full path in the settings
    // folder.
    EXPECT_EQ(sound.played, QStringList{folders.settingsFolder + QStringLiteral("old.wav")});

    chosenFiles << outside + QStringLiteral("chime.wav");
    page.btnChooseSound->click();
    // Before OK the box shows the full path of the chosen file. After OK the key holds the name
    // alone, as the sound then lies in the settings folder.
    EXPECT_EQ(page.beSoundFile->text(), outside + QStringLiteral("chime.wav"));
    ASSERT_TRUE(pressOk(*dialog));
    EXPECT_EQ(Raw(saved(), keys::SoundFile), QStringLiteral("chime.wav"));
    EXPECT_EQ(Raw(saved(), keys::PlaySound), QStringLiteral("1"));
    // Both kinds are listed, so the mp3 that no key named must be gone as well as the old wav.
    QStringList sounds =
        QDir(folders.settingsFolder)
            .entryList({QStringLiteral("*.mp3"), QStringLiteral("*.wav")}, QDir::Files);
    EXPECT_EQ(sounds, QStringList{QStringLiteral("chime.wav")});
    // The chosen file is copied, not moved: the user's own file has to stay where it was.
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("chime.wav")));
}

// Each bad file fails for a reason of its own: wrong content under a right name, too many bytes,
// and a kind that is not taken.
TEST_F(SettingsDialogTest, BadSoundFilesAreRefusedAndAMissingSoundIsDropped)
{
    const QString dir = root.path() + QStringLiteral("/");
    QFile text(dir + QStringLiteral("notes.wav"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is text, not RIFF audio");
    text.close();
    QFile huge(dir + QStringLiteral("huge.wav"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The header is a proper one, so the size is left as the reason for refusal. The length is
    // given because of the zero bytes in the middle.
    huge.write("RIFF\0\0\0\0WAVE", 12);
    // One byte over the limit is the smallest size that must be refused; resize() reaches it
    // without the test writing the data.
    ASSERT_TRUE(huge.resize(kMaxSoundFileBytes + 1));
    huge.close();
    QFile other(dir + QStringLiteral("clip.ogg"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("OggS");
    other.close();
    ASSERT_TRUE(WriteTone(dir + QStringLiteral("good.wav"), 20));
    // The good file is checked on its own, so that a rule refusing everything would not pass this
    // test.
    EXPECT_TRUE(SoundFileProblem(dir + QStringLiteral("good.wav")).isEmpty());

    // The key names a sound that is no longer in the settings folder.
    writeSettings({QStringLiteral("[General Settings]"), QStringLiteral("PlaySound=1"),
                   QStringLiteral("SoundFile=gone.wav")});
    auto dialog = open();
    PersonalizationPage& page = *dialog->tsPersonalization;
    // The stored value is 1, but with the sound gone there is nothing to play, so box, name and
    // button all start off.
    EXPECT_FALSE(page.cbPlaySound->isChecked());
    EXPECT_TRUE(page.beSoundFile->text().isEmpty());
    EXPECT_FALSE(page.btnPlaySound->isEnabled());

    // Ticked again without a sound, to see that the tick alone is not stored at the end.
    page.cbPlaySound->setChecked(true);
    for (const char* bad : {"notes.wav", "huge.wav", "clip.ogg"}) {
        chosenFiles << dir + QLatin1String(bad);
        page.btnChooseSound->click();
        EXPECT_TRUE(page.beSoundFile->text().isEmpty()) << bad;
    }
    EXPECT_EQ(prompts.messages.size(), 3);
    ASSERT_TRUE(pressOk(*dialog));
    // Both keys are written in full: the name is empty rather than "<absent>", and the tick has
    // become 0.
    EXPECT_EQ(Raw(saved(), keys::SoundFile), QString());
    EXPECT_EQ(Raw(saved(), keys::PlaySound), QStringLiteral("0"));
}

// OK must refuse the whole dialog for one bad line, lead the user to it, and accept the text once
// that line is right.
TEST_F(SettingsDialogTest, AnAppEntryThatIsNoPatternIsRefusedWithItsReason)
{
    writeSettings(
        {QStringLiteral("[General Settings]"), QStringLiteral("AppsNotToStore=keepassxc")});
    const QByteArray before = fileBytes();
    auto dialog = open();
    ClipboardPage& page = *dialog->tsClipboard;
    // The bad line starts with two blanks. The message quotes the pattern without them, but the
    // cursor position has to count them.
    page.mApps->setPlainText(QStringLiteral("keepassxc\n  /opt/vault/bad[x\nxclip"));
    // Puts another page in front, so that the jump to the page with the bad entry can be seen.
    dialog->showPage(0);

    EXPECT_FALSE(pressOk(*dialog));
    // Asserted, not just expected, because front() must not be called on an empty list.
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(
        prompts.messages.front(),
        QStringLiteral("\"/opt/vault/bad[x\" in Apps not to store is not a valid pattern: missing "
                       "terminating ] for character class (at offset 16)"));
    // The page with the entry shows, the cursor where the pattern broke off.
    EXPECT_EQ(dialog->currentPage(), dialog->cxPageControl1->indexOf(&page));
    // The first line and its line break take 10 characters, the blanks 2 and the pattern 16, so
    // the cursor stands at 28. The message counts within the pattern and therefore says 16.
    EXPECT_EQ(page.mApps->textCursor().position(),
              QStringLiteral("keepassxc\n  /opt/vault/bad[x").size());
    EXPECT_EQ(fileBytes(), before);

    // As a class of its own, the bracket is a letter like any other.
    page.mApps->setPlainText(QStringLiteral("keepassxc\n/opt/vault/bad[[]x"));
    EXPECT_TRUE(pressOk(*dialog));
    EXPECT_EQ(saved().list(keys::AppsNotToStore),
              (QStringList{QStringLiteral("keepassxc"), QStringLiteral("/opt/vault/bad[[]x")}));
}

// Typed extensions are brought to one form, lower case with a leading dot, before they are
// compared, sorted in and ticked.
TEST_F(SettingsDialogTest, ExtensionListAddsCleanEntriesSortedAndStoresTicks)
{
    settings->store().setLines({QStringLiteral("[General Settings]"),
                                QStringLiteral("ShellAsSource=1"),
                                QStringLiteral("ExtensionsList=.txt,.doc")});
    auto dialog = open();
    SourcesPage& page = *dialog->tsSources;
    // A non-empty list with nothing selected shows every entry unticked.
    EXPECT_EQ(CheckListEntries(page.clbExtensions),
              (QStringList{QStringLiteral(".doc"), QStringLiteral(".txt")}));
    EXPECT_TRUE(TickedEntries(page.clbExtensions).isEmpty());
    EXPECT_FALSE(page.btnAddExtension->isEnabled());

    // "MD" becomes ".md" and ".Rst" becomes ".rst". The last "md" is then a duplicate: the box
    // empties as for the others, but the list does not grow.
    for (const char* typed : {"MD", ".Rst", "md"}) {
        page.beNewExtension->setText(QString::fromLatin1(typed));
        EXPECT_TRUE(page.btnAddExtension->isEnabled());
        page.btnAddExtension->click();
        EXPECT_TRUE(page.beNewExtension->text().isEmpty());
    }
    for (const char* bad : {"*.txt", "t?t", "t xt", ".", " ", ".tar.gz", "a/b"}) {
        page.beNewExtension->setText(QString::fromLatin1(bad));
        // Called directly, so that the check of the text is reached whatever state the button is
        // in for such input.
        page.addExtension();
    }
    // Seven bad inputs give seven messages, so the duplicate before them gave none.
    EXPECT_EQ(prompts.messages.size(), 7);
    EXPECT_EQ(CheckListEntries(page.clbExtensions),
              (QStringList{QStringLiteral(".doc"), QStringLiteral(".md"), QStringLiteral(".rst"),
                           QStringLiteral(".txt")}));
    // Newly added entries come ticked, while those loaded from the file stay as they were.
    EXPECT_EQ(TickedEntries(page.clbExtensions),
              (QStringList{QStringLiteral(".md"), QStringLiteral(".rst")}));

    page.btnAllExtensions->click();
    EXPECT_EQ(TickedEntries(page.clbExtensions).size(), 4);
    page.btnNoneExtensions->click();
    // Row 3 is ".txt", as the list is sorted after the additions.
    page.clbExtensions->item(3)->setCheckState(Qt::Checked);
    ASSERT_TRUE(pressOk(*dialog));
    EXPECT_EQ(Raw(saved(), keys::ExtensionsList), QStringLiteral(".doc,.md,.rst,.txt"));
    // The prefix 4 is the length of ".txt". The full list and the ticked ones go to separate keys,
    // so unticked entries are not lost.
    EXPECT_EQ(Raw(saved(), keys::SelectedExtensions), QStringLiteral(";4:.txt"));
}

// Checks that the folder part follows its check box, that unusable choices are left out, and that
// unticked folders are still remembered.
TEST_F(SettingsDialogTest, FolderListTakesOnlyFoldersThatAreNotTheProgramsOwn)
{
    const QString docs = root.path() + QStringLiteral("/docs");
    const QString notes = root.path() + QStringLiteral("/notes/");
    QDir().mkpath(docs);
    QDir().mkpath(notes);
    settings->store().setLines(
        {QStringLiteral("[General Settings]"), QStringLiteral("ShellAsSource=0")});
    auto dialog = open();
    SourcesPage& page = *dialog->tsSources;
    EXPECT_FALSE(page.gbFolders->isEnabled());
    EXPECT_FALSE(page.btnAddFolder->isEnabled());
    // A click toggles the box from the stored 0 to on, which is why the key reads 1 at the end.
    page.cbShell->click();
    EXPECT_TRUE(page.btnAddFolder->isEnabled());

    // Eight choices leave two entries. The second "notes" is a duplicate, four are the program's
    // own folders and the last does not exist.
    chosenFolders = {notes,
                     docs,
                     notes,
                     folders.workingFolder,
                     folders.settingsFolder,
                     folders.versionsFolder,
                     folders.tempFolder,
                     root.path() + QStringLiteral("/missing")};
    for (qsizetype i = chosenFolders.size(); i > 0; --i)
        page.btnAddFolderClick();
    // "docs" was chosen second and without a slash; it is listed first and with one, so entries
    // are sorted and given one form.
    EXPECT_EQ(CheckListEntries(page.clbFolders), (QStringList{docs + QLatin1Char('/'), notes}));
    EXPECT_EQ(TickedEntries(page.clbFolders).size(), 2);
    page.btnNoneFolders->click();
    ASSERT_TRUE(pressOk(*dialog));
    // With no folder ticked the value is empty text, not a lone ";" mark.
    EXPECT_EQ(Raw(saved(), keys::SelectedFolders), QString());
    EXPECT_EQ(Raw(saved(), keys::FoldersList), JoinCommaList({docs + QLatin1Char('/'), notes}));
    EXPECT_EQ(Raw(saved(), keys::ShellAsSource), QStringLiteral("1"));
}

TEST_F(SettingsDialogTest, UnavailableActionsAreShownDisabled)
{
    sslAvailable = true;
    auto dialog = open();
    EXPECT_FALSE(dialog->tsEmailFacebook->btnSSL->isEnabled());
    EXPECT_FALSE(dialog->tsIntegrity->btnCheckData->isEnabled());
    EXPECT_FALSE(dialog->tsIntegrity->btnCheckVersion->isEnabled());
    EXPECT_TRUE(dialog->tsIntegrity->cbCheckVersion->isEnabled());
    EXPECT_TRUE(dialog->tsIntegrity->lblWait->isHidden());
    EXPECT_FALSE(dialog->tsTranslations->btnGetList->isEnabled());
    EXPECT_EQ(dialog->tsEmailFacebook->cxLabel2->text(),
              QStringLiteral("Facebook's access token expiration date: N/A"));

    // Set before the next open(), since the dialog asks for this through the fixture's field.
    sslAvailable = false;
    auto withoutTls = open();
    // The button is of use only when TLS is missing, so it is enabled in just that case and
    // explains itself with one message.
    EXPECT_TRUE(withoutTls->tsEmailFacebook->btnSSL->isEnabled());
    withoutTls->tsEmailFacebook->btnSSL->click();
    EXPECT_EQ(prompts.messages.size(), 1);
}

} // namespace
} // namespace keepora::test
