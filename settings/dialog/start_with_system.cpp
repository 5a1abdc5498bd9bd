/*
 * Carries autostart and shortcut requests to IDesktopEntries and shows the user what went wrong. A
 * failing desktop call leaves its reason in error, which ReportFailure puts below a translated
 * sentence. The TLS question is answered by a function looked up in a module.
 */
#include "settings/dialog/start_with_system.h"

#include "common/program_modules.h"
#include "platform/desktop_entries.h"
#include "platform/prompts.h"
#include "settings/translate.h"

namespace keepora {

namespace {
void ReportFailure(IPrompts* prompts, const QString& error)
{
    if (prompts)
        prompts->showMessage(
            Translate(QStringLiteral("Starting with the desktop could not be changed.")) +
            QStringLiteral("\r\n") + error);
}
} // namespace

bool SetStartWithWindows(StartMode mode, const QString& programPath, IDesktopEntries& desktop,
                         IPrompts* prompts)
{
    QString error;
    switch (mode) {
    case StartMode::Query:
        return desktop.autostartStarts(programPath);
    case StartMode::Set:
        if (desktop.writeAutostart(programPath, &error)) return true;
        ReportFailure(prompts, error);
        return false;
    case StartMode::Clear:
        // Nothing to remove is not a failure, so this false comes without a message.
        if (!desktop.autostartExists()) return false;
        if (desktop.removeAutostart(&error)) return true;
        ReportFailure(prompts, error);
        return false;
    }
    return false;
}

void CreateDesktopShortcut(const QString& programPath, IDesktopEntries& desktop, IPrompts* prompts)
{
    QString error;
    if (desktop.createDesktopShortcut(programPath, &error) == IDesktopEntries::Shortcut::Failed)
        ReportFailure(prompts, error);
}

bool ActivateSslSupport()
{
    using Probe = bool (*)();
    // Static, so the lookup happens once and a null result is kept too. The cast is unchecked:
    // Probe must match keepora_tls_available_v1, with no arguments and a bool result.
    static const auto probe = reinterpret_cast<Probe>(LoadModuleEntry(
        QStringLiteral("keepora-tls-probe.so"), "keepora_tls_available_v1", ModuleFolders()));
    return probe && probe();
}

} // namespace keepora
