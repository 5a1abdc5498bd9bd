#pragma once

#include <QString>
#include <functional>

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
    // Throws std::runtime_error when an entry is not a valid pattern.
    static bool IsExcludedApplication(const QString& sourceName, const Settings& settings);

private:
    std::function<qint64()> ownerProcessId_;
    const IProcesses& processes_;
    const IWindowSystem& windows_;
};

// True when `pattern`, a regular expression, is found anywhere in `subject`
// regardless of letter case. Throws std::runtime_error for an invalid pattern.
bool PatternFoundIgnoringCase(const QString& pattern, const QString& subject);

} // namespace keepora
