/*
 * Declares the page widgets that TfrmSettings creates, fills and reads. The dialog calls load on
 * each page while it is being built and save on OK, with a few separate loading steps in between
 * for values that need more than a key. Controls are public because the dialog reads and sets some
 * of them itself, among them the sound, zip and startup controls. Pages that need services or the
 * dialog keep references to them, so they depend on the dialog staying alive.
 */
#pragma once

#include "settings/dialog/hotkey_boxes.h"

#include <QWidget>

// Pointers and references are enough here, so each source file includes the full headers of the
// controls it uses.
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QAction;
class QToolButton;

namespace keepora {

class Settings;
class TfrmSettings;
struct SettingsDialogServices;

// The eight pages of the settings dialog. Each holds its controls under
// their own names, fills them from the settings and writes them back; the
// dialog runs them in its order.
class PersonalizationPage : public QWidget
{
    Q_OBJECT
public:
    PersonalizationPage(TfrmSettings& dialog, const SettingsDialogServices& services);
    void load(const Settings& settings);
    // Not the last word on the sound: the dialog's commitSoundFile runs later and sets the
    // "SoundFile" and "PlaySound" keys again.
    void save(Settings& settings) const;
    // Loading step 6: a sound that is not in the settings folder is dropped.
    void loadSoundFile();
    void chooseSoundFile();
    void playSoundFile();

    QLineEdit* txtYourName = nullptr;
    // On OK the dialog also hands this state to the applyAero callback, if there is one.
    QCheckBox* cbAero = nullptr;
    QSpinBox* seFileVersions = nullptr;
    QComboBox* cbLayout = nullptr;
    QSpinBox* seOlderThanDays = nullptr;
    QCheckBox* cbPlaySound = nullptr;
    // Holds a full path or the bare name of a file in the settings folder. After OK has settled
    // it, a path that was copied in is replaced by the bare name.
    QLineEdit* beSoundFile = nullptr;
    // Gets the focus when OK refuses the chosen sound.
    QToolButton* btnChooseSound = nullptr;
    QToolButton* btnPlaySound = nullptr;
    QComboBox* cbDCOptions = nullptr;
    QSpinBox* seLimitItems = nullptr;
    QSpinBox* seLimitKB = nullptr;

private:
    // Refers to the dialog's services, so it is valid only as long as the dialog is.
    const SettingsDialogServices& services_;
};

class ClipboardPage : public QWidget
{
    Q_OBJECT
public:
    explicit ClipboardPage(const SettingsDialogServices& services);
    void load(const Settings& settings);
    // On OK this runs only after appsProblem() has returned an empty text, so a pattern that was
    // refused does not reach the settings.
    void save(Settings& settings) const;
    void addForbiddenApp();
    // Why an entry of "Apps not to store" cannot be used (the first such
    // entry, whose place gets the cursor); empty when all can.
    QString appsProblem() const;

    QCheckBox* cbText = nullptr;
    QCheckBox* cbGraphics = nullptr;
    QComboBox* cbGraphicsStore = nullptr;
    QCheckBox* cbFiles = nullptr;
    QSpinBox* seFileSize = nullptr;
    QCheckBox* cbFolders = nullptr;
    QSpinBox* seFolderSize = nullptr;
    QCheckBox* cbEmails = nullptr;
    QCheckBox* cbURLs = nullptr;
    QCheckBox* cbRTF = nullptr;
    QCheckBox* cbHTML = nullptr;
    QComboBox* cbHTMLStore = nullptr;
    QSpinBox* seClippedTextSize = nullptr;
    QSpinBox* seWarnLimit = nullptr;
    // The patterns that appsProblem() checks; the box gets the focus when OK is refused because of
    // them.
    QPlainTextEdit* mApps = nullptr;
    QPushButton* btnForbiddenApps = nullptr;

private:
    const SettingsDialogServices& services_;
};

class DataFoldersPage : public QWidget
{
    Q_OBJECT
public:
    DataFoldersPage(TfrmSettings& dialog, const SettingsDialogServices& services);
    void load(const Settings& settings);
    // The dialog records the current working folder itself after this, because that choice may
    // belong in another settings file.
    void save(Settings& settings) const;
    void btnAddWorkingFolderClick();
    void btnDeleteWorkingFolderClick();
    void SetAsCurrentWorkingFolderClick();
    void SetAsImportFromFolderClick();
    QStringList folders() const;

    QListWidget* lbFolders = nullptr;
    QPushButton* btnAddWorkingFolder = nullptr;
    QPushButton* btnDeleteWorkingFolder = nullptr;
    // Read by the dialog on OK. A text that names no existing folder is replaced by the working
    // folder in use.
    QLineEdit* txtCurrentFolder = nullptr;
    QLineEdit* txtImportFrom = nullptr;
    QPushButton* btnImportData = nullptr;
    // Compared with TfrmSettings::CurrentlyZipped on OK, and set back to it when the rezip is
    // refused or cannot be run.
    QCheckBox* cbZip = nullptr;
    QMenu* pmFolders = nullptr;
    QAction* SetAsCurrentWorkingFolder1 = nullptr;
    QAction* SetAsImportFromFolder1 = nullptr;

private:
    void showPopup(const QPoint& at);
    TfrmSettings& dialog_;
    const SettingsDialogServices& services_;
};

// Has a load but no save, so OK stores nothing from this page.
class TranslationsPage : public QWidget
{
    Q_OBJECT
public:
    TranslationsPage();
    void load(const Settings& settings);

    QComboBox* cbLangs = nullptr;
    QListWidget* lbTranslations = nullptr;
    QPushButton* btnGetList = nullptr;
    QPushButton* btnDownload = nullptr;
    QLabel* lblDownloaded = nullptr;
    QLabel* cxLabel7 = nullptr;
};

class EmailFacebookPage : public QWidget
{
    Q_OBJECT
public:
    explicit EmailFacebookPage(const SettingsDialogServices& services);
    void load(const Settings& settings);
    // The first save that OK runs; if it throws, the other pages are not saved in that pass.
    void save(Settings& settings) const;
    // Loading step 8: the TLS button is needed only without TLS.
    void loadSslSupport();
    void btnSSLClick();

    QLineEdit* txtName = nullptr;
    QLineEdit* txtEmail = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* btnForgetPassword = nullptr;
    QLineEdit* txtServer = nullptr;
    QSpinBox* sePort = nullptr;
    QCheckBox* cbSSL = nullptr;
    QLabel* cxLabel2 = nullptr;
    QPushButton* btnSSL = nullptr;

private:
    void showPasswordState();
    const SettingsDialogServices& services_;
    bool passwordSet_ = false;
    bool forgetPassword_ = false;
};

// Loaded in two steps: load for the plain keys and loadHotKey once every page's load has run,
// except those of the Data Folders and Translations pages, which come later.
class ApplicationPage : public QWidget
{
    Q_OBJECT
public:
    ApplicationPage(TfrmSettings& dialog, const SettingsDialogServices& services);
    void load(const Settings& settings);
    void save(Settings& settings) const;
    // Loading step 4.
    void loadHotKey(const Settings& settings);
    // The text "HotKey" gets, and whether another program holds it.
    QString hotKeyText() const { return hotKeys.text(); }
    // Asked before OK writes anything; true keeps the dialog open with the focus in cbHK1.
    bool hotKeyTaken() const;
    void cxLabel12Click();

    // Held by value, which is why its header is included while the control types are only
    // declared.
    HotKeyBoxes hotKeys;
    QComboBox* cbHK1 = nullptr;
    QComboBox* cbHK2 = nullptr;
    QComboBox* cbHK3 = nullptr;
    QLabel* lblHotKeyTaken = nullptr;
    QCheckBox* cbLastUsed = nullptr;
    QCheckBox* cbMostUsed = nullptr;
    QCheckBox* cbFavorites = nullptr;
    QSpinBox* seLastUsedCount = nullptr;
    QSpinBox* seMostUsedCount = nullptr;
    QComboBox* cbDateFormat = nullptr;
    QComboBox* cbTimeFormat = nullptr;
    QCheckBox* cbWizard = nullptr;
    QCheckBox* cbStartMinimize = nullptr;
    QCheckBox* cbConfirmExit = nullptr;
    QCheckBox* cbShowSideBar = nullptr;
    QCheckBox* cbMinimizeX = nullptr;
    // Not filled from a settings key: the dialog queries the login entry for it and sets or clears
    // that entry on OK. Without desktop services it starts unticked and OK does nothing with it.
    QCheckBox* cbStartup = nullptr;
    QSpinBox* seSidebarTransparency = nullptr;
    QCheckBox* cbShowIconsInSidebar = nullptr;
    QCheckBox* cbTaskbarEntry = nullptr;
    QCheckBox* cbShowProgressPopup = nullptr;
    QCheckBox* cbConfirmDelete = nullptr;
    QPushButton* cxLabel12 = nullptr;

private:
    void hotKeyBoxChanged(int box);
    TfrmSettings& dialog_;
    const SettingsDialogServices& services_;
    QString storedHotKey_;
};

// Each of the two lists is stored under two keys, one for all its entries and one for the ticked
// ones, so an unticked entry is still offered next time.
class SourcesPage : public QWidget
{
    Q_OBJECT
public:
    explicit SourcesPage(const SettingsDialogServices& services);
    void load(const Settings& settings);
    void save(Settings& settings) const;
    void addExtension();
    void btnAddFolderClick();

    QCheckBox* cbClipboard = nullptr;
    QCheckBox* cbShell = nullptr;
    // Usable only while cbShell is ticked, as is gbFolders.
    QGroupBox* gbExtensions = nullptr;
    QListWidget* clbExtensions = nullptr;
    QLineEdit* beNewExtension = nullptr;
    QToolButton* btnAddExtension = nullptr;
    QPushButton* btnAllExtensions = nullptr;
    QPushButton* btnNoneExtensions = nullptr;
    QGroupBox* gbFolders = nullptr;
    QListWidget* clbFolders = nullptr;
    QPushButton* btnAddFolder = nullptr;
    QPushButton* btnAllFolders = nullptr;
    QPushButton* btnNoneFolders = nullptr;
    QLabel* lblEveryFolder = nullptr;

private:
    const SettingsDialogServices& services_;
};

// Takes neither services nor the dialog, and is the last page that OK saves.
class IntegrityPage : public QWidget
{
    Q_OBJECT
public:
    IntegrityPage();
    void load(const Settings& settings);
    void save(Settings& settings) const;

    QPushButton* btnCheckVersion = nullptr;
    QLabel* lblWait = nullptr;
    QCheckBox* cbCheckVersion = nullptr;
    QPushButton* btnCheckData = nullptr;
    QPlainTextEdit* mLog = nullptr;
    QLabel* lblProblems = nullptr;
};

} // namespace keepora
