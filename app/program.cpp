/*
 * Builds the session, the main window and the features, and connects them with Qt signals.
 * Browsing comes first, because the window is built around its widgets; the capture, tray, quick
 * access and reminder controllers then receive the window by reference. The settings controller
 * reaches the window and quick access through a small host object instead. User actions leave a
 * controller as signals and mostly end in window slots, while a few run from the window, the tray
 * or the navigation pane to a feature. Construction, registration with the session and teardown
 * each depend on their order.
 */
#include "app/program.h"

#include "app/folder_layout.h"
#include "app/main_window.h"
#include "browse/browse_controller.h"
#include "browse/views/navigation_pane.h"
#include "capture/capture_controller.h"
#include "quick/quick_access_controller.h"
#include "reminders/reminders_controller.h"
#include "session/program_session.h"
#include "settings/dialog/settings_controller.h"
#include "settings/dialog/settings_host.h"
#include "tray/tray_controller.h"

#include <QAction>

namespace keepora {

namespace {

// What the settings dialog asks of the rest of the program.
class SettingsHost final : public ISettingsHost
{
public:
    // Keeps references only, so the session, the window and quick access must exist before the
    // host and stay alive while the settings controller can still call it.
    SettingsHost(ProgramSession& session, TfrmMain& window, QuickAccessController& quick)
        : session_(session), window_(window), quick_(quick)
    {
    }
    bool hotKeyAvailable(const QString& hotKeyText) const override
    {
        return quick_.hotKeyAvailable(hotKeyText);
    }
    void showGlassFrame(bool on) override { window_.SetAero(on); }
    QString recordedWorkingFolder() const override
    {
        // Reads the recorded choice rather than the folder now open. The two can differ, for
        // example after a new folder was chosen but the switch to it was refused.
        return ReadCurrentWorkingFolder(session_.folders());
    }

private:
    ProgramSession& session_;
    TfrmMain& window_;
    QuickAccessController& quick_;
};

} // namespace

// Services that are dereferenced here must not be null. Those handed on as pointers (file changes,
// session, hotkeys, key synthesis, wake timer, notifier and desktop entries) may be absent, and it
// is left to the controllers to cope.
Program::Program(const PlatformServices& services, const QString& programFilePath)
    : session_(std::make_unique<ProgramSession>(*services.prompts))
{
    // Browsing makes the widgets the window is built around, so it comes
    // first; the window places them and hosts the item actions it asks for.
    browse_ = std::make_unique<BrowseController>(
        *session_, BrowseController::Services{*services.clock, *services.prompts});
    // Features are registered in the order in which they are to start, so moving an addFeature
    // call changes the start-up sequence.
    session_->addFeature(browse_.get());
    window_ = std::make_unique<TfrmMain>(*session_, services, *browse_, programFilePath);
    TfrmMain& window = *window_;
    BrowseController* browse = browse_.get();
    QObject::connect(browse, &BrowseController::status, &window, &TfrmMain::showStatus);
    QObject::connect(browse, &BrowseController::noticeShown, &window,
                     [&window](const QString& text) { window.showAlert(text, 0); });
    QObject::connect(browse, &BrowseController::noticeClosed, &window, &TfrmMain::closeAlert);
    QObject::connect(browse, &BrowseController::itemMenuRequested, &window,
                     &TfrmMain::showItemMenu);
    // A lambda supplies the slot's bool argument and drops its result. The window is the context
    // object, so the connection ends with it and the captured reference is not used afterwards.
    QObject::connect(browse, &BrowseController::copyRequested, &window,
                     [&window] { window.dxNavBar1CopyClipboardClick(false); });
    QObject::connect(browse, &BrowseController::openRequested, &window, &TfrmMain::OpenContent);
    // Choosing a grid view frees the logbook calendar, whose destruction brings the grid and
    // preview back.
    QObject::connect(browse, &BrowseController::gridViewChosen, &window, &TfrmMain::freeOtherViews);

    capture_ = std::make_unique<CaptureController>(
        *session_,
        CaptureController::Services{*services.clipboard, *services.processes, *services.windows,
                                    *services.clock, *services.sound, *services.prompts,
                                    *services.shellIcons, services.fileChanges, services.session},
        window);
    // The first feature to start (browsing has no start-up step): it joins
    // the clipboard right where the start-up always did.
    session_->addFeature(capture_.get());
    // The capture controller needs the window to be constructed, so the window can only learn of
    // it afterwards. Until this call the window has no capture controller, which is why its own
    // code tests the pointer.
    window.setCapture(capture_.get());

    tray_ = std::make_unique<TrayController>(
        *session_, TrayController::Services{*services.tray, *services.windows}, window);
    session_->addFeature(tray_.get());
    // The window's application button shows the tray controller's menu, so both places offer the
    // same actions.
    window.setApplicationMenu(tray_->menu());
    QObject::connect(tray_.get(), &TrayController::showRequested, &window,
                     &TfrmMain::ShowKeeporaWindow1Click);
    QObject::connect(tray_.get(), &TrayController::minimizeRequested, &window,
                     &TfrmMain::minimizeApplication);
    QObject::connect(tray_.get(), &TrayController::exitRequested, &window, &TfrmMain::Exit1Click);

    quick_ = std::make_unique<QuickAccessController>(
        *session_,
        QuickAccessController::Services{*services.clipboard, *services.windows, services.hotKeys,
                                        services.keys},
        window);
    session_->addFeature(quick_.get());
    // Connected here rather than beside the other tray signals because quick access did not exist
    // yet at that point.
    QObject::connect(tray_.get(), &TrayController::sidebarToggled, quick_.get(),
                     &QuickAccessController::setSidebarShown);

    reminders_ = std::make_unique<RemindersController>(
        *session_,
        RemindersController::Services{*services.clock, services.wakeTimer, services.notifier},
        window);
    session_->addFeature(reminders_.get());
    RemindersController* reminders = reminders_.get();
    QObject::connect(&window, &TfrmMain::reminderCellClicked, reminders,
                     &RemindersController::reminderCellClicked);
    QObject::connect(window.SetReminder1, &QAction::triggered, reminders,
                     &RemindersController::SetAsReminder1Click);
    // The pane reports every entry by its caption, so this handler picks out its own and ignores
    // the rest. The text must stay equal to the pane's caption, or the logbook no longer opens.
    QObject::connect(browse->navigation(), &NavigationPane::entryClicked, reminders,
                     [reminders](const QString& caption) {
                         if (caption == QLatin1String("Logbook"))
                             reminders->dxNavBar1LogbookClick();
                     });
    QObject::connect(&window, &TfrmMain::itemsDeleted, reminders,
                     &RemindersController::calendarAfterDeletion);
    QObject::connect(reminders, &RemindersController::showWindowRequested, &window,
                     &TfrmMain::ShowKeeporaWindow1Click);
    QObject::connect(reminders, &RemindersController::status, &window, &TfrmMain::showStatus);

    // Made after quick access, which it refers to, and before the settings controller, which takes
    // it by reference.
    settingsHost_ = std::make_unique<SettingsHost>(*session_, window, *quick_);
    settings_ = std::make_unique<SettingsController>(
        *session_,
        SettingsController::Services{*services.prompts, *services.sound, services.desktop},
        *settingsHost_, programFilePath);
    session_->addFeature(settings_.get());
    QObject::connect(tray_.get(), &TrayController::settingsRequested, settings_.get(),
                     &SettingsController::openDialog);
    // What the window still holds follows the dialog's result in this order.
    QObject::connect(settings_.get(), &SettingsController::accepted, &window,
                     &TfrmMain::applyAcceptedSettings);
    QObject::connect(settings_.get(), &SettingsController::workingFolderChosen, &window,
                     &TfrmMain::switchWorkingFolder);
    QObject::connect(settings_.get(), &SettingsController::applied, &window,
                     &TfrmMain::followStoredSettings);
    QObject::connect(settings_.get(), &SettingsController::closeRequested, &window,
                     &TfrmMain::Exit1Click);
}

// The features go first, then the window they work with, then the session.
Program::~Program()
{
    // The controllers go before the window because they were given references to it. The settings
    // controller also goes before quick access, which it can reach through its host. The host
    // itself is freed after this body, when the window and quick access are already gone, so a
    // destructor added to it must not touch its references.
    reminders_.reset();
    settings_.reset();
    quick_.reset();
    tray_.reset();
    capture_.reset();
    // Member order alone would destroy the window before browsing, which is declared ahead of it;
    // these two resets turn that round. The session needs no reset: as the first member declared,
    // it is destroyed last.
    browse_.reset();
    window_.reset();
}

} // namespace keepora
