#include "app/program.h"

#include "app/main_window.h"
#include "browse/views/navigation_pane.h"
#include "quick/quick_access_controller.h"
#include "reminders/reminders_controller.h"
#include "session/program_session.h"
#include "tray/tray_controller.h"

#include <QAction>

namespace keepora {

Program::Program(const PlatformServices& services, const QString& programFilePath)
    : session_(std::make_unique<ProgramSession>(*services.prompts))
{
    window_ = std::make_unique<TfrmMain>(*session_, services, programFilePath);
    TfrmMain& window = *window_;

    tray_ = std::make_unique<TrayController>(
        *session_, TrayController::Services{*services.tray, *services.windows}, window);
    session_->addFeature(tray_.get());
    window.setApplicationMenu(tray_->menu());
    QObject::connect(tray_.get(), &TrayController::showRequested, &window,
                     &TfrmMain::ShowKeeporaWindow1Click);
    QObject::connect(tray_.get(), &TrayController::minimizeRequested, &window,
                     &TfrmMain::minimizeApplication);
    QObject::connect(tray_.get(), &TrayController::settingsRequested, &window,
                     &TfrmMain::Settings1Click);
    QObject::connect(tray_.get(), &TrayController::exitRequested, &window, &TfrmMain::Exit1Click);

    quick_ = std::make_unique<QuickAccessController>(
        *session_,
        QuickAccessController::Services{*services.clipboard, *services.windows, services.hotKeys,
                                        services.keys},
        window);
    session_->addFeature(quick_.get());
    QObject::connect(tray_.get(), &TrayController::sidebarToggled, quick_.get(),
                     &QuickAccessController::setSidebarShown);
    window.hotKeyAvailable = [quick = quick_.get()](const QString& text) {
        return quick->hotKeyAvailable(text);
    };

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
    QObject::connect(window.dxNavBar1, &NavigationPane::entryClicked, reminders,
                     [reminders](const QString& caption) {
                         if (caption == QLatin1String("Logbook"))
                             reminders->dxNavBar1LogbookClick();
                     });
    QObject::connect(&window, &TfrmMain::itemsDeleted, reminders,
                     &RemindersController::calendarAfterDeletion);
    QObject::connect(reminders, &RemindersController::showWindowRequested, &window,
                     &TfrmMain::ShowKeeporaWindow1Click);
    QObject::connect(reminders, &RemindersController::status, &window, &TfrmMain::showStatus);
}

// The features go first, then the window they work with, then the session.
Program::~Program()
{
    reminders_.reset();
    quick_.reset();
    tray_.reset();
    window_.reset();
}

} // namespace keepora
