#include "app/folder_layout.h"
#include "app/keepora_application.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/trace.h"
#include "common/program_modules.h"
#include "platform/linux/freedesktop_notifier.h"
#include "platform/linux/inotify_change_source.h"
#include "platform/linux/linux_processes.h"
#include "platform/linux/signal_session.h"
#include "platform/linux/timerfd_wake_timer.h"
#include "platform/linux/xdg_desktop_entries.h"
#include "platform/process.h"
#include "platform/qt/qt_prompts.h"
#include "platform/qt/qt_sound_player.h"
#include "platform/qt/qt_tray_icon.h"
#include "platform/qt/system_clock.h"
#include "platform/qt/theme_shell_icons.h"
#include "platform/x11/clipboard_hand_over.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_global_hotkeys.h"
#include "platform/x11/x11_window_system.h"
#include "platform/x11/xtest_key_synthesizer.h"
#include "repository/container_file.h"

#include <QFileInfo>
#include <QIcon>

namespace {

// How long the end waits for the clipboard keeper to take the clipboard over
// (it gives up on reading after 20 s).
constexpr int kKeeperWaitMs = 25000;

QString StartSettingsFolder()
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return program.isEmpty() ? QString()
                             : keepora::StartSettingsFolder(QFileInfo(program).absolutePath());
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace keepora;
    const QString settingsFolder = StartSettingsFolder();
    FixLocalTimeZone();
    MaskFloatingPointExceptions();
    InstallCrashHandler();
    ContainerLock(); // exists before any window can touch the container
    QtSoundPlayer::prepareEnvironment();
    PrepareBrowserEngine();
    // The item list is read while the window is made (after the changes of
    // the environment above: no other thread may read it while it changes).
    AllocateInOneArena();
    if (!settingsFolder.isEmpty()) PreloadItemTable(settingsFolder);

    KeeporaApplication app(argc, argv);
    // The window's style, before any widget is made.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QtPrompts prompts;
    SystemClock clock;
    QtTrayIcon tray;
    X11WindowSystem windows;
    SignalSession session;
    ThemeShellIcons shellIcons;
    X11Clipboard clipboard;
    LinuxProcesses processes;
    QtSoundPlayer sound;
    InotifyChangeSource fileChanges;
    TimerFdWakeTimer wakeTimer;
    FreedesktopNotifier notifier;
    X11GlobalHotKeys hotKeys;
    XTestKeySynthesizer keys;
    XdgDesktopEntries desktopEntries;
    SetErrorReportHandler([&prompts](const QString& what) { prompts.showMessage(what); });

    Program program({&prompts, &clock, &tray, &windows, &session, &shellIcons, &clipboard,
                     &processes, &sound, &fileChanges, &wakeTimer, &notifier, &hotKeys, &keys,
                     &desktopEntries},
                    QCoreApplication::applicationFilePath());
    TfrmMain& frmMain = program.window();
    switch (frmMain.FormCreate()) {
    case TfrmMain::CreateResult::Terminate:
        return 1;
    case TfrmMain::CreateResult::Closed:
        return 0;
    case TfrmMain::CreateResult::SelfUpdate:
        return app.exec();
    case TfrmMain::CreateResult::Running:
        break;
    }
    if (frmMain.isMinimized())
        frmMain.showMinimized();
    else
        frmMain.show();
    // Children paint in the window's pass: its rows are on screen with it.
    TraceNextPaint(&frmMain, "window-painted");
    const int code = app.exec();
    // An item copied back stays on the clipboard after the program ends.
    KeepClipboardAfterExit(FindProgram(QStringLiteral("keepora-clipboard-keeper")), kKeeperWaitMs);
    SetErrorReportHandler({});
    return code;
}
