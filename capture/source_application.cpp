/*
 * Turns the process id that owns the clipboard content into a program name, and matches such a
 * name against the user's exclusion list. Nothing is cached between calls. The process and window
 * interfaces are held by reference and must outlive the object.
 */
#include "capture/source_application.h"

#include "platform/processes.h"
#include "platform/window_system.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"

#include <utility>

namespace keepora {

SourceApplication::SourceApplication(std::function<qint64()> ownerProcessId,
                                     const IProcesses& processes, const IWindowSystem& windows)
    : ownerProcessId_(std::move(ownerProcessId)), processes_(processes), windows_(windows)
{
}

QString SourceApplication::SourceApplicationName() const
{
    // Stays the answer when the owner id is not positive, the list cannot be read or no entry has
    // that id.
    QString result = QLatin1String(kOwnProgramName);
    const qint64 owner = ownerProcessId_();
    if (owner <= 0) return result;
    QList<ProcessEntry> list;
    if (processes_.GetProcessList(list, false)) {
        for (const ProcessEntry& entry : list) {
            if (entry.id == owner) {
                result = entry.name;
                break;
            }
        }
    }
    return result;
}

QString SourceApplication::ForegroundWindowTitle() const
{
    return windows_.foregroundWindowTitle();
}

bool SourceApplication::IsExcludedApplication(const QString& sourceName, const Settings& settings,
                                              std::vector<ExclusionEntryProblem>* problems)
{
    return MatchesExclusion(settings.list(keys::AppsNotToStore), sourceName, problems);
}

} // namespace keepora
