#include "settings/dialog/settings_controller.h"

#include "session/program_session.h"
#include "settings/dialog/settings_dialog.h"
#include "settings/dialog/settings_host.h"
#include "settings/dialog/settings_pages.h"
#include "settings/dialog/start_with_system.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>
#include <memory>

namespace keepora {

SettingsController::SettingsController(ProgramSession& session, const Services& services,
                                       ISettingsHost& host, const QString& programPath,
                                       QObject* parent)
    : QObject(parent), session_(session), services_(services), host_(host),
      programPath_(programPath)
{
    chooseFolder = [](const QString& caption) {
        return QFileDialog::getExistingDirectory(QApplication::activeModalWidget(), caption);
    };
    chooseFile = [](const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(QApplication::activeModalWidget(), caption, QString(),
                                            filter);
    };
    runDialog = [](TfrmSettings& dialog) { return dialog.exec(); };
    // The dialog holds the close until it has returned; a close ends it as
    // cancelled. The session may outlive this controller.
    const QPointer<SettingsController> self(this);
    session_.addBusyCheck([self] { return self && self->dialog_; });
    session_.addWaitBreaker([self] {
        if (self && self->dialog_) self->dialog_->reject();
    });
}

SettingsController::~SettingsController() = default;

void SettingsController::openDialog()
{
    if (!session_.settings() || session_.closing()) return;
    // One dialog at a time: a second request brings the open one forward.
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    SettingsDialogServices services;
    services.settings = session_.settings();
    services.prompts = &services_.prompts;
    services.sound = &services_.sound;
    services.desktop = services_.desktop;
    services.folders = session_.folders();
    services.programPath = programPath_;
    services.chooseFolder = chooseFolder;
    services.chooseFile = chooseFile;
    services.hotKeyAvailable = [this](const QString& text) { return host_.hotKeyAvailable(text); };
    services.applyAero = [this](bool on) { host_.showGlassFrame(on); };
    services.recordedWorkingFolder = [this] { return host_.recordedWorkingFolder(); };
    services.sslAvailable = [] { return ActivateSslSupport(); };

    // No owner: the dialog is a window of its own, centred on the screen.
    auto dialog = std::make_unique<TfrmSettings>(std::move(services));
    dialog_ = dialog.get();
    const int result = runDialog(*dialog);
    dialog_ = nullptr;
    Outcome outcome;
    outcome.tag = dialog->tag;
    outcome.changedWorkingFolder = dialog->ChangedWorkingFolder;
    outcome.changeHotKey = dialog->ChangeHotKey;
    outcome.dateFormat = dialog->tsApplication->cbDateFormat->currentText();
    outcome.timeFormat = dialog->tsApplication->cbTimeFormat->currentText();
    dialog.reset();
    // A close asked for while the dialog was open runs now, instead of
    // carrying settings over to a program that is ending.
    if (session_.closePending()) {
        if (!session_.closed()) QTimer::singleShot(0, this, [this] { emit closeRequested(); });
        return;
    }
    apply(result, outcome);
}

void SettingsController::apply(int result, const Outcome& outcome)
{
    if (!session_.settings() || session_.closed()) return;
    // 1. An update was started from the dialog.
    if (outcome.tag == -1) {
        emit closeRequested();
        return;
    }
    const bool ok = result == QDialog::Accepted;
    // 2. The display formats, the taskbar entry and the layout.
    if (ok) emit accepted(outcome.dateFormat, outcome.timeFormat);
    // 3. The working folder chosen in the dialog.
    if (ok && outcome.changedWorkingFolder) emit workingFolderChosen();
    // 4. A changed hotkey, and whatever the result: the features follow the
    //    stored settings, then what the window still holds.
    session_.settingsClosed(ok);
    emit applied(ok);
}

} // namespace keepora
