#pragma once

namespace keepora {

class IClipboard;
class IClock;
class IDesktopNotifier;
class IWakeTimer;
class IDesktopEntries;
class IFileChangeSource;
class IGlobalHotKeys;
class IKeySynthesizer;
class IProcesses;
class IPrompts;
class ISoundPlayer;
class ISession;
class IShellIcons;
class ITrayIcon;
class IWindowSystem;

// The desktop services the main window uses, owned by the caller: the real
// ones in the program, scripted fakes in tests.
struct PlatformServices
{
    IPrompts* prompts = nullptr;
    IClock* clock = nullptr;
    ITrayIcon* tray = nullptr;
    IWindowSystem* windows = nullptr;
    ISession* session = nullptr;
    IShellIcons* shellIcons = nullptr;
    IClipboard* clipboard = nullptr;
    IProcesses* processes = nullptr;
    ISoundPlayer* sound = nullptr;
    // Absent where file changes cannot be watched: file capture then stays off.
    IFileChangeSource* fileChanges = nullptr;
    // Absent: reminders are not raised (they stay set for a later run).
    IWakeTimer* wakeTimer = nullptr;
    // Absent: the reminder window comes without a desktop notification.
    IDesktopNotifier* notifier = nullptr;
    // Absent where there are no global hotkeys or synthesised keys: the
    // quick menu then never opens, or pastes nothing.
    IGlobalHotKeys* hotKeys = nullptr;
    IKeySynthesizer* keys = nullptr;
    // The login entry and the desktop launcher; absent, the settings
    // dialog leaves both alone.
    IDesktopEntries* desktop = nullptr;
};

} // namespace keepora
