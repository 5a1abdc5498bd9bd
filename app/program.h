#pragma once

#include "app/platform_services.h"

#include <QString>
#include <memory>

namespace keepora {

class ISettingsHost;
class CaptureController;
class BrowseController;
class ProgramSession;
class QuickAccessController;
class RemindersController;
class SettingsController;
class TfrmMain;
class TrayController;

// The running program: its session, the main window and the features,
// made and wired in one place. The program and the tests build it alike.
class Program
{
public:
    Program(const PlatformServices& services, const QString& programFilePath);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    ProgramSession& session() { return *session_; }
    TfrmMain& window() { return *window_; }
    CaptureController& capture() { return *capture_; }
    BrowseController& browse() { return *browse_; }
    QuickAccessController& quick() { return *quick_; }
    TrayController& tray() { return *tray_; }
    RemindersController& reminders() { return *reminders_; }
    // The settings dialog's entry (not the stored settings: session().settings()).
    SettingsController& settings() { return *settings_; }

private:
    // The session outlives everything that observes its item table.
    std::unique_ptr<ProgramSession> session_;
    // Before the window, which is built around its widgets.
    std::unique_ptr<BrowseController> browse_;
    std::unique_ptr<TfrmMain> window_;
    std::unique_ptr<CaptureController> capture_;
    std::unique_ptr<TrayController> tray_;
    std::unique_ptr<QuickAccessController> quick_;
    std::unique_ptr<RemindersController> reminders_;
    std::unique_ptr<ISettingsHost> settingsHost_;
    std::unique_ptr<SettingsController> settings_;
};

} // namespace keepora
