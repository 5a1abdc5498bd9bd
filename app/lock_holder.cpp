#include "app/lock_holder.h"

#include "platform/processes.h"

#include <QLockFile>
#include <QSysInfo>

namespace keepora {

LockHolder FindLockHolder(const QString& lockPath, const IProcesses& processes, qint64 ownProcessId,
                          const QString& programName)
{
    qint64 pid = 0;
    QString computer;
    QString lockedBy;
    // Cut short or empty (the disk filled up as it was written): no
    // process is named, and a holder would have written its name in full.
    if (!QLockFile(lockPath).getLockInfo(&pid, &computer, &lockedBy)) return {};
    if (!computer.isEmpty() && computer != QSysInfo::machineHostName())
        return {LockHolder::State::Unknown, pid, computer};
    if (pid != ownProcessId) {
        if (!processes.IsRunning(pid)) return {LockHolder::State::None, pid, {}};
        // The id went to another program since. One whose program cannot be
        // seen (it has ended but was not yet waited for, say) is judged by
        // its open files alone.
        const QString running = processes.ProcessImageName(pid, false);
        if (!running.isEmpty() && running != programName && running != lockedBy)
            return {LockHolder::State::None, pid, {}};
    }
    // This process, or another Keepora: it holds the folder only with the
    // lock open (a Keepora on another folder has that folder's lock open).
    const std::optional<bool> open = processes.HasFileOpen(pid, lockPath);
    if (!open) return {LockHolder::State::Unknown, pid, {}};
    return {*open ? LockHolder::State::Keepora : LockHolder::State::None, pid, {}};
}

} // namespace keepora
