#pragma once

#include "settings/dialog/dialog_services.h"

#include <QDialog>

class QListWidget;
class QPushButton;
class QStackedWidget;

namespace keepora {

class ApplicationPage;
class ClipboardPage;
class DataFoldersPage;
class EmailFacebookPage;
class IntegrityPage;
class PersonalizationPage;
class SourcesPage;
class TranslationsPage;

// The settings dialog: every user setting on eight pages, read when the
// dialog is made and written when OK is pressed. Cancel writes nothing.
class TfrmSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSettings(SettingsDialogServices services, QWidget* parent = nullptr);
    ~TfrmSettings() override;

    // The zip setting as loaded.
    bool CurrentlyZipped = false;
    // A different working folder was chosen on the Data Folders page.
    bool ChangedWorkingFolder = false;
    // One of the hotkey boxes was changed.
    bool ChangeHotKey = false;
    // -1 when an update was started from the version check: the caller then
    // closes the main window.
    int tag = 0;

    void btnOKClick();
    void btnCancelClick();
    // Shows page `index` and selects its navigation entry.
    void showPage(int index);
    int currentPage() const;

    QListWidget* dxNavBar1 = nullptr;
    QStackedWidget* cxPageControl1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    PersonalizationPage* tsPersonalization = nullptr;
    ClipboardPage* tsClipboard = nullptr;
    DataFoldersPage* tsDataFolders = nullptr;
    TranslationsPage* tsTranslations = nullptr;
    EmailFacebookPage* tsEmailFacebook = nullptr;
    ApplicationPage* tsApplication = nullptr;
    SourcesPage* tsSources = nullptr;
    IntegrityPage* tsIntegrity = nullptr;

    const SettingsDialogServices& services() const { return services_; }

private:
    void FormCreate();
    // Input that must not reach the settings: the user hears why, the page
    // with the problem shows, and nothing is written.
    bool inputAcceptable();
    void recordWorkingFolder(const QString& chosen);
    void commitSoundFile(QStringList& failures);

    SettingsDialogServices services_;
};

} // namespace keepora
