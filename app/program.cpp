#include "app/program.h"

#include "app/main_window.h"
#include "capture/capture_controller.h"
#include "quick/quick_access_controller.h"
#include "session/program_session.h"
#include "tray/tray_controller.h"

namespace keepora {

Program::Program(const PlatformServices& services, const QString& programFilePath)
    : session_(std::make_unique<ProgramSession>(*services.prompts))
{
    window_ = std::make_unique<TfrmMain>(*session_, services, programFilePath);
    TfrmMain& window = *window_;

    capture_ = std::make_unique<CaptureController>(
        *session_,
        CaptureController::Services{*services.clipboard, *services.processes, *services.windows,
                                    *services.clock, *services.sound, *services.prompts,
                                    *services.shellIcons, services.fileChanges, services.session},
        window);
    // The first feature: it joins the clipboard right where the start-up
    // always did, before the other features start.
    session_->addFeature(capture_.get());
    window.setCapture(capture_.get());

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
}

// The features go first, then the window they work with, then the session.
Program::~Program()
{
    quick_.reset();
    tray_.reset();
    capture_.reset();
    window_.reset();
}

} // namespace keepora
