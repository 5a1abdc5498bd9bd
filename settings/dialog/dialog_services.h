#pragma once

#include "common/folders.h"

#include <QString>
#include <functional>

namespace keepora {

class IDesktopEntries;
class IPrompts;
class ISoundPlayer;
class Settings;

// What the settings dialog works with, owned by its caller (the main window,
// or a test with scripted parts).
struct SettingsDialogServices
{
    Settings* settings = nullptr;
    IPrompts* prompts = nullptr;
    ISoundPlayer* sound = nullptr;
    IDesktopEntries* desktop = nullptr;
    // The folders of this run (working, settings, temporary, versions).
    Folders folders;
    // The program file's full path (login entry, desktop launcher).
    QString programPath;

    // Chooses a folder or an existing file; an empty text is a cancel. Tests
    // script them, the program shows the desktop's dialogs.
    std::function<QString(const QString& caption)> chooseFolder;
    std::function<QString(const QString& caption, const QString& filter)> chooseFile;
    // False when another program holds the hotkey (text as stored, e.g.
    // "CTRL+ALT+K"). Absent: every hotkey counts as free.
    std::function<bool(const QString& hotKeyText)> hotKeyAvailable;
    // Switches the glass effect of the main window at once.
    std::function<void(bool)> applyAero;
    // Re-packs (true) or unpacks (false) the working folder when the zip box
    // changed; false when the user declined. Absent: the box cannot change.
    std::function<bool(bool pack)> rezipWorkingFolder;
    // The working folder the local data folder's settings file records
    // (ReadCurrentWorkingFolder). Absent: the current working folder.
    std::function<QString()> recordedWorkingFolder;
    // True when TLS is usable (ActivateSslSupport).
    std::function<bool()> sslAvailable;
};

} // namespace keepora
