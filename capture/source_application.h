#pragma once

#include "capture/exclusion_patterns.h"

#include <QString>
#include <functional>
#include <vector>

namespace keepora {

class IProcesses;
class IWindowSystem;
class Settings;

// The program's own file name: the source of content whose owner cannot be found.
inline constexpr auto kOwnProgramName = "keepora";

// Which program put the content on the clipboard, and whether the user asked
// for that program's copies not to be kept.
class SourceApplication
{
public:
    // `ownerProcessId` tells the process that owns the content being kept.
    SourceApplication(std::function<qint64()> ownerProcessId, const IProcesses& processes,
                      const IWindowSystem& windows);

    QString SourceApplicationName() const;
    QString ForegroundWindowTitle() const;
    // An entry of the list that is not a valid pattern matches nothing and
    // goes to `problems`.
    static bool IsExcludedApplication(const QString& sourceName, const Settings& settings,
                                      std::vector<ExclusionEntryProblem>* problems = nullptr);

private:
    std::function<qint64()> ownerProcessId_;
    const IProcesses& processes_;
    const IWindowSystem& windows_;
};

} // namespace keepora
