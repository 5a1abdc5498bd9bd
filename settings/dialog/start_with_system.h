#pragma once

#include <QString>

namespace keepora {

class IDesktopEntries;
class IPrompts;

enum class StartMode
{
    Query,
    Set,
    Clear
};

// Whether the program starts when the user logs in (an autostart desktop
// entry). Query: true when the entry exists and starts exactly
// `programPath`. Set: writes the entry; true. Clear: deletes an existing
// entry; true, or false when there was none. A failure to write or delete is
// shown (through `prompts` when given) and gives false.
bool SetStartWithWindows(StartMode mode, const QString& programPath, IDesktopEntries& desktop,
                         IPrompts* prompts);

// "Create Desktop shortcut": a launcher on the desktop unless one exists;
// nothing is reported either way unless it fails.
void CreateDesktopShortcut(const QString& programPath, IDesktopEntries& desktop, IPrompts* prompts);

// True when TLS connections can be made (the system's OpenSSL through Qt's
// TLS backend), asked through the module keepora-tls-probe.so beside the
// program so that a start loads no network library; false without it.
bool ActivateSslSupport();

} // namespace keepora
