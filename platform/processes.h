#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace keepora {

struct ProcessEntry
{
    QString name; // file name of the executable, or its full path when asked for
    qint64 id = 0;
};

// The running processes of this machine.
class IProcesses
{
public:
    virtual ~IProcesses() = default;
    // False when the list could not be produced.
    virtual bool GetProcessList(QList<ProcessEntry>& list, bool fullPaths) const = 0;
    // The executable of a process; empty when it cannot be read.
    virtual QString ProcessImageName(qint64 processId, bool fullPath) const = 0;
    // Whether a process of this id runs now, whoever's it is.
    virtual bool IsRunning(qint64 processId) const = 0;
    // Whether the process has the file at `path` open (the file itself,
    // under whatever name); nothing when its open files cannot be seen (a
    // process of another user).
    virtual std::optional<bool> HasFileOpen(qint64 processId, const QString& path) const = 0;
};

} // namespace keepora
