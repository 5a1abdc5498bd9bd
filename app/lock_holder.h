#pragma once

#include <QString>
#include <QtGlobal>

namespace keepora {

class IProcesses;

// Who holds a working folder, judged from the lock file in its settings
// folder. The running program keeps that file open for as long as it runs
// the folder; the file names its process. A lock left behind (by a program
// that was killed, or before the computer restarted) may name a process id
// that is free now, or taken by another program, by this very process, or
// by a Keepora that runs another folder: none of them holds this folder.
struct LockHolder
{
    enum class State
    {
        None,    // nobody: the lock is stale
        Keepora, // a Keepora that has this lock open
        Unknown, // cannot be told: another user's process, another computer's lock
    };
    State state = State::None;
    qint64 processId = 0;
    QString computer; // the other computer that made the lock, for Unknown
};

// `programName` is the file name of this program's executable.
LockHolder FindLockHolder(const QString& lockPath, const IProcesses& processes, qint64 ownProcessId,
                          const QString& programName);

} // namespace keepora
