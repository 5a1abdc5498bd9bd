#include "app/program.h"

#include "app/main_window.h"
#include "browse/browse_controller.h"
#include "quick/quick_access_controller.h"
#include "session/program_session.h"
#include "tray/tray_controller.h"

namespace keepora {

Program::Program(const PlatformServices& services, const QString& programFilePath)
    : session_(std::make_unique<ProgramSession>(*services.prompts))
{
    // Browsing makes the widgets the window is built around, so it comes
    // first; the window places them and hosts the item actions it asks for.
    browse_ = std::make_unique<BrowseController>(
        *session_, BrowseController::Services{*services.clock, *services.prompts});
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
    QObject::connect(browse, &BrowseController::copyRequested, &window,
                     [&window] { window.dxNavBar1CopyClipboardClick(false); });
    QObject::connect(browse, &BrowseController::openRequested, &window, &TfrmMain::OpenContent);
    QObject::connect(browse, &BrowseController::gridViewChosen, &window, &TfrmMain::freeOtherViews);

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
    browse_.reset();
    window_.reset();
}

} // namespace keepora
