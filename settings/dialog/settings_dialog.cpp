/*
 * Builds the settings dialog, a navigation list beside a stack of eight pages, and moves values
 * between those pages and one shared Settings object. The constructor makes the widgets and then
 * runs FormCreate, which loads the pages in a fixed order and shows the first. OK checks the input
 * before it writes anything; then the pages store their values, the working folder, sound file and
 * login entry follow, and the settings are saved to disk. Failures after the check are collected
 * and shown at the end, and the dialog then stays open.
 */
#include "settings/dialog/settings_dialog.h"

#include "common/paths.h"
#include "platform/prompts.h"
#include "settings/dialog/controls.h"
#include "settings/dialog/settings_pages.h"
#include "settings/dialog/sound_file.h"
#include "settings/dialog/start_with_system.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace keepora {

using namespace dialog;

namespace {
constexpr int kClientWidth = 609;
constexpr int kClientHeight = 295;
constexpr int kNavigationWidth = 130;

// One label for each page, in the order in which the constructor stacks the pages. The navigation
// rows and the accessible names are both taken from here by position, so adding, removing or
// moving a page means changing this list, the page loop and the 8 in the page shortcuts together.
const char* const kEntries[] = {"Personalization", "Clipboard",   "Data Folders", "Translations",
                                "Email/Facebook",  "Application", "Sources",      "Integrity"};
} // namespace

// The services are moved into services_ first, because the pages are given that member and not the
// parameter. services.settings must already point to a live object: FormCreate reads it before the
// constructor returns.
TfrmSettings::TfrmSettings(SettingsDialogServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services))
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(Tr("Settings"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::Tool, true);
    setModal(true);

    dxNavBar1 = Named(new QListWidget, "dxNavBar1", Tr("Categories"));
    dxNavBar1->setFixedWidth(kNavigationWidth);
    auto* group = new QListWidgetItem(Tr("Categories"), dxNavBar1);
    // Without flags the heading cannot be selected. It still takes row 0, which is why page
    // numbers and row numbers differ by one.
    group->setFlags(Qt::NoItemFlags);
    QFont bold = group->font();
    bold.setBold(true);
    group->setFont(bold);
    for (const char* entry : kEntries)
        new QListWidgetItem(Tr(entry), dxNavBar1);

    cxPageControl1 = Named(new QStackedWidget, "cxPageControl1", Tr("Settings"));
    tsPersonalization = new PersonalizationPage(*this, services_);
    tsClipboard = new ClipboardPage(services_);
    tsDataFolders = new DataFoldersPage(*this, services_);
    tsTranslations = new TranslationsPage;
    tsEmailFacebook = new EmailFacebookPage(services_);
    tsApplication = new ApplicationPage(*this, services_);
    tsSources = new SourcesPage(services_);
    tsIntegrity = new IntegrityPage;
    int index = 0;
    for (QWidget* page :
         {static_cast<QWidget*>(tsPersonalization), static_cast<QWidget*>(tsClipboard),
          static_cast<QWidget*>(tsDataFolders), static_cast<QWidget*>(tsTranslations),
          static_cast<QWidget*>(tsEmailFacebook), static_cast<QWidget*>(tsApplication),
          static_cast<QWidget*>(tsSources), static_cast<QWidget*>(tsIntegrity)}) {
        page->setAccessibleName(Tr(kEntries[index++]));
        cxPageControl1->addWidget(page);
    }

    btnOK = Button("btnOK", "OK");
    btnOK->setDefault(true);
    btnCancel = Button("btnCancel", "Cancel");

    auto* body = new QHBoxLayout;
    body->addWidget(dxNavBar1);
    body->addWidget(cxPageControl1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    // Row 0 is the heading and -1 means no row, so neither changes the page. Row 3 shows page 2,
    // "Data Folders".
    connect(dxNavBar1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 1) cxPageControl1->setCurrentIndex(row - 1);
    });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // The pages in turn from anywhere in the dialog.
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this);
    // The remainder wraps the last page round to the first: (7 + 1) % 8 is 0.
    connect(next, &QShortcut::activated, this, [this] { showPage((currentPage() + 1) % 8); });
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this);
    // Adding 7 steps back by one without going below zero: page 0 gives 7, while (0 - 1) % 8 would
    // be -1 in C++.
    connect(previous, &QShortcut::activated, this, [this] { showPage((currentPage() + 7) % 8); });

    // Needs the pages in the stack and the signals connected. It also comes before sizeHint(), so
    // the size is measured with the loaded values in the controls.
    FormCreate();

    // Sized to its pages, never smaller than its design.
    const QSize hint = sizeHint();
    // Width and height are decided separately: a hint of 700 by 250 opens the dialog at 700 by
    // 295.
    resize(qMax(hint.width(), kClientWidth), qMax(hint.height(), kClientHeight));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect place(QPoint(), size());
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
}

TfrmSettings::~TfrmSettings() = default;

// Fills the pages from the settings. The dialog's flags are reset first, each page's load follows,
// and the steps that need more than a plain load come after that.
void TfrmSettings::FormCreate()
{
    // 1. Translating the dialog comes with the translations; every text above
    //    already passes through Translate.
    // 2.
    ChangedWorkingFolder = false;
    ChangeHotKey = false;
    Settings& settings = *services_.settings;
    // 3. Every control from its key.
    tsPersonalization->load(settings);
    tsClipboard->load(settings);
    tsEmailFacebook->load(settings);
    tsApplication->load(settings);
    tsSources->load(settings);
    tsIntegrity->load(settings);
    // The state to compare with later: btnOKClick rezips only when the box differs from this
    // value.
    CurrentlyZipped = settings.boolValue(keys::ZipFolder);
    // 4. The hotkey boxes.
    tsApplication->loadHotKey(settings);
    // 5. The data folders and the current one.
    tsDataFolders->load(settings);
    // 6. The sound file.
    tsPersonalization->loadSoundFile();
    // 7. The login entry.
    tsApplication->cbStartup->setChecked(
        services_.desktop &&
        SetStartWithWindows(StartMode::Query, services_.programPath, *services_.desktop, nullptr));
    // 8. TLS support.
    tsEmailFacebook->loadSslSupport();
    // 9. Languages, the first page.
    tsTranslations->load(settings);
    showPage(0);
}

// Takes a page number from 0 to 7. The list sends currentRowChanged only when its row really
// changes, so the stack is also set directly and the two agree in either case.
void TfrmSettings::showPage(int index)
{
    dxNavBar1->setCurrentRow(index + 1);
    cxPageControl1->setCurrentIndex(index);
}

int TfrmSettings::currentPage() const
{
    return cxPageControl1->currentIndex();
}

// Checks the sound, then the app patterns, then the hot key, and stops at the first problem, so
// one press of OK gives at most one message.
bool TfrmSettings::inputAcceptable()
{
    // The page is switched first, so that the control is on the visible page when it gets the
    // focus. The result is false in every case, which lets the callers return it directly.
    auto refuse = [this](QWidget* page, QWidget* control, const QString& message) {
        showPage(cxPageControl1->indexOf(page));
        services_.prompts->showMessage(message);
        control->setFocus();
        return false;
    };
    // Only a full path to an existing file is checked, since that is the case in which
    // CommitSoundFile copies a file. Other texts pass here and are settled there.
    const QString sound = tsPersonalization->beSoundFile->text();
    if (QDir::isAbsolutePath(sound) && QFileInfo(sound).isFile()) {
        const QString problem = SoundFileProblem(sound);
        if (!problem.isEmpty())
            return refuse(tsPersonalization, tsPersonalization->btnChooseSound, problem);
    }
    // A pattern that cannot be used would match nothing: the user corrects it now.
    if (const QString problem = tsClipboard->appsProblem(); !problem.isEmpty())
        return refuse(tsClipboard, tsClipboard->mApps, problem);
    if (tsApplication->hotKeyTaken())
        return refuse(tsApplication, tsApplication->cbHK1,
                      Tr("Another program uses this hot key already; choose another one."));
    return true;
}

// Stores the dialog's values and closes it if nothing failed. With failures it returns before
// accept(), although what was stored up to then has already been saved.
void TfrmSettings::btnOKClick()
{
    if (!inputAcceptable()) return;
    Settings& settings = *services_.settings;
    // 1.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Covers an exception that leaves this method. Override cursors form a stack, so the normal
    // path dismisses the guard before restoring by hand; restoring twice could remove a cursor set
    // elsewhere. The hand-made restore comes before the failure message, which then shows with the
    // normal cursor.
    auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    QStringList failures;
    try {
        // 2. The mail account, then every page.
        tsEmailFacebook->save(settings);
        tsPersonalization->save(settings);
        tsClipboard->save(settings);
        tsDataFolders->save(settings);
        tsApplication->save(settings);
        tsSources->save(settings);
        tsIntegrity->save(settings);
        if (services_.applyAero) services_.applyAero(tsPersonalization->cbAero->isChecked());
        // 3. A current folder that has gone since it was chosen is not kept.
        QString chosen = tsDataFolders->txtCurrentFolder->text();
        // An empty text is no folder either, so it falls back in the same way. The box is updated
        // too and shows what is recorded.
        if (!QFileInfo(chosen).isDir()) {
            chosen = services_.folders.workingFolder;
            tsDataFolders->txtCurrentFolder->setText(chosen);
        }
        recordWorkingFolder(chosen);
        // 4.
        commitSoundFile(failures);
        // 5.
        if (services_.desktop)
            SetStartWithWindows(tsApplication->cbStartup->isChecked() ? StartMode::Set
                                                                      : StartMode::Clear,
                                services_.programPath, *services_.desktop, services_.prompts);
    } catch (const std::exception& e) {
        // The rest of the block is skipped after an exception: if a page's save throws, the
        // working folder, the sound file and the login entry are not touched by this press of OK.
        failures << QString::fromUtf8(e.what());
    }
    // 6. The save runs even when a step above failed; a failed save is
    //    reported by SaveSettings, and the dialog still closes.
    SaveSettings(services_.folders.settingsFolder, settings, *services_.prompts);
    // 7. The zip setting, when it changed and the user agrees.
    const bool zip = tsDataFolders->cbZip->isChecked();
    if (zip != CurrentlyZipped) {
        // A missing callback counts as a refusal, so the box and the key return to the old state.
        if (!services_.rezipWorkingFolder || !services_.rezipWorkingFolder(zip)) {
            tsDataFolders->cbZip->setChecked(CurrentlyZipped);
            settings.setBool(keys::ZipFolder, CurrentlyZipped);
            // The save in step 6 has already run, so the key put back here needs a second one.
            SaveSettings(services_.folders.settingsFolder, settings, *services_.prompts);
        }
        // Read after a possible rollback. If the dialog stays open because of failures, the next
        // OK compares with the new state and does not rezip again.
        CurrentlyZipped = tsDataFolders->cbZip->isChecked();
    }
    // 8.
    restoreCursor.dismiss();
    QApplication::restoreOverrideCursor();
    if (!failures.isEmpty()) {
        services_.prompts->showMessage(failures.join(QLatin1Char('\n')));
        return;
    }
    accept();
}

void TfrmSettings::btnCancelClick()
{
    reject();
}

// Records the folder in one of two ways. If the local data folder is the working folder, the
// dialog's own settings take the key and the save in btnOKClick writes it. Otherwise the local
// file is read, changed in this one key and saved at once. The paths are compared as text, so both
// must be written in the same form.
void TfrmSettings::recordWorkingFolder(const QString& chosen)
{
    const QString local = services_.folders.localDataFolder();
    if (services_.folders.workingFolder != local) {
        // The choice always lives in the local data folder's file.
        Settings localSettings(services_.settings->protector());
        // The names are joined directly, so the path from localDataFolder() must end in a
        // separator.
        const QString localSettingsFolder =
            local + QLatin1String(kSettingsFolderName) + QLatin1Char('/');
        // The existing lines are loaded first; saving a fresh object would lose the other keys of
        // that file.
        localSettings.store().setLines(
            ReadScrambledText(localSettingsFolder + QLatin1String(kSettingsFileName)));
        localSettings.setText(keys::CurrentWorkingFolder, chosen);
        SaveSettings(localSettingsFolder, localSettings, *services_.prompts);
    } else {
        services_.settings->setText(keys::CurrentWorkingFolder, chosen);
    }
}

// Settles the sound after the Personalization page has saved, so the values from CommitSoundFile
// are the ones that stay in the two keys.
void TfrmSettings::commitSoundFile(QStringList& failures)
{
    Settings& settings = *services_.settings;
    const SoundFileResult result = CommitSoundFile(
        tsPersonalization->beSoundFile->text(), tsPersonalization->cbPlaySound->isChecked(),
        services_.folders.settingsFolder, settings.text(keys::SoundFile));
    settings.setText(keys::SoundFile, result.soundFile);
    settings.setBool(keys::PlaySound, result.playSound);
    // The controls take the settled values as well. If the dialog stays open, "/music/ding.wav"
    // has become "ding.wav", and the next OK finds it in the settings folder instead of copying it
    // again.
    tsPersonalization->beSoundFile->setText(result.soundFile);
    tsPersonalization->cbPlaySound->setChecked(result.playSound);
    if (!result.error.isEmpty()) failures << result.error;
}

} // namespace keepora
