// The settings dialog as the main window opens it, and carrying its result
// over to the running program.
#include "app/folder_layout.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "browse/browse_controller.h"
#include "browse/model/item_model.h"
#include "browse/preview/preview_pane.h"
#include "browse/views/item_browser.h"
#include "browse/views/table_view.h"
#include "capture/clipboard_capture.h"
#include "common/folders.h"
#include "filewatch/sh_change_notify.h"
#include "platform/prompts.h"
#include "platform/tray_icon.h"
#include "platform/window_system.h"
#include "repository/container_file.h"
#include "settings/dialog/settings_dialog.h"
#include "settings/dialog/settings_pages.h"
#include "settings/dialog/start_with_system.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/translate.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>

namespace keepora {

void TfrmMain::buildSettingsEntry()
{
    chooseFolder = [](const QString& caption) {
        return QFileDialog::getExistingDirectory(QApplication::activeModalWidget(), caption);
    };
    chooseFile = [](const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(QApplication::activeModalWidget(), caption, QString(),
                                            filter);
    };
    runSettingsDialog = [](TfrmSettings& dialog) { return dialog.exec(); };
}

void TfrmMain::setApplicationMenu(QMenu* menu)
{
    applicationButton->setMenu(menu);
    applicationButton->setPopupMode(QToolButton::InstantPopup);
}

void TfrmMain::Settings1Click()
{
    if (!settings() || closing()) return;
    // One dialog at a time: a second request brings the open one forward.
    if (settingsDialog_) {
        settingsDialog_->raise();
        settingsDialog_->activateWindow();
        return;
    }
    SettingsDialogServices services;
    services.settings = settings();
    services.prompts = services_.prompts;
    services.sound = services_.sound;
    services.desktop = services_.desktop;
    services.folders = session_.folders();
    services.programPath = programFilePath_;
    services.chooseFolder = chooseFolder;
    services.chooseFile = chooseFile;
    services.hotKeyAvailable = hotKeyAvailable;
    services.applyAero = [this](bool on) { SetAero(on); };
    services.recordedWorkingFolder = [this] {
        return ReadCurrentWorkingFolder(session_.folders());
    };
    services.sslAvailable = [] { return ActivateSslSupport(); };

    // No owner: the dialog is a window of its own, centred on the screen.
    auto dialog = std::make_unique<TfrmSettings>(std::move(services));
    settingsDialog_ = dialog.get();
    const int result = runSettingsDialog(*dialog);
    settingsDialog_ = nullptr;
    SettingsOutcome outcome;
    outcome.tag = dialog->tag;
    outcome.changedWorkingFolder = dialog->ChangedWorkingFolder;
    outcome.changeHotKey = dialog->ChangeHotKey;
    outcome.dateFormat = dialog->tsApplication->cbDateFormat->currentText();
    outcome.timeFormat = dialog->tsApplication->cbTimeFormat->currentText();
    dialog.reset();
    // A close asked for while the dialog was open runs now, instead of
    // carrying settings over to a program that is ending.
    if (session_.closePending()) {
        if (!session_.closed()) QTimer::singleShot(0, this, [this] { closeProgram(); });
        return;
    }
    ApplySettings(result, outcome);
}

void TfrmMain::ApplySettings(int result, const SettingsOutcome& outcome)
{
    if (!settings() || session_.closed()) return;
    // 1. An update was started from the dialog.
    if (outcome.tag == -1) {
        closeProgram();
        return;
    }
    const bool ok = result == QDialog::Accepted;
    if (ok) {
        // 2a. The "Last Used" display format.
        browse_.browser()->model().setDateTimeFormat(outcome.dateFormat, outcome.timeFormat);
        // 2b. Translating the window comes with the translations.
        // 2c. Without a tray host the taskbar entry is the only way back.
        services_.windows->setTaskbarEntryVisible(
            this, settings()->boolValue(keys::ShowTaskbarEntry) || !services_.tray->isAvailable());
        // 2d.
        applyLayoutSetting();
    }
    // 3. The working folder chosen in the dialog.
    if (ok && outcome.changedWorkingFolder) switchWorkingFolder();
    // 4. A changed hotkey, and whatever the result: the sidebar, the
    //    notifier and the preview font follow the stored settings.
    session_.settingsClosed(ok);
    if (cn) {
        cn->Stop();
        if (settings()->boolValue(keys::ShellAsSource))
            runStartupStep([this] { ExecuteShellWatch(); });
    }
    capture_->applyReadLimit();
}

void TfrmMain::switchWorkingFolder()
{
    // Everything of the folder being left is on its disk first.
    session_.flushPendingSave();
    if (session_.ownsTable()) session_.leaveFolder(true);
    // Another program running on the chosen folder keeps it: both writing
    // one item list would lose the other's items.
    const Folders& folders = session_.folders();
    const QString chosen = ReadCurrentWorkingFolder(folders);
    if (chosen != folders.workingFolder && QualifiesAsWorkingFolder(chosen)) {
        if (instance_ && instance_->heldElsewhere(chosen + QLatin1String(kSettingsFolderName) +
                                                  QLatin1Char('/'))) {
            services_.prompts->showMessage(
                Translate(
                    QStringLiteral("Keepora already runs on the folder \"%1\"; it goes on with "
                                   "the current folder."))
                    .arg(chosen));
            return;
        }
    }
    try {
        OpenWorkingFolder(false);
    } catch (const std::exception& e) {
        services_.prompts->showMessage(QString::fromUtf8(e.what()));
    }
    browse_.browser()->tableView()->collapseAll();
    browse_.FocusFirstRecord();
}

} // namespace keepora
