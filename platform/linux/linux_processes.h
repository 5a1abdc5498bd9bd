#pragma once

#include "platform/processes.h"

namespace keepora {

// The processes of this machine as /proc shows them to us.
class LinuxProcesses : public IProcesses
{
public:
    // Appends every process in ascending id order, named after its executable; a
    // process whose executable we may not see (another user's, a kernel
    // thread) is named by its command name instead, which has no folder.
    bool GetProcessList(QList<ProcessEntry>& list, bool fullPaths) const override;
    QString ProcessImageName(qint64 processId, bool fullPath) const override;
    // A zombie, which has ended but not yet been waited for, still runs.
    bool IsRunning(qint64 processId) const override;
    // From the descriptors in /proc/PID/fd, compared by device and inode.
    std::optional<bool> HasFileOpen(qint64 processId, const QString& path) const override;
};

} // namespace keepora
