#pragma once

#include "platform/processes.h"

#include <QHash>
#include <QSet>
#include <stdexcept>

namespace keepora {

class FakeProcesses : public IProcesses
{
public:
    bool GetProcessList(QList<ProcessEntry>& list, bool fullPaths) const override
    {
        if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
        if (!available) return false;
        for (const auto& p : processes)
            list.append({fullPaths ? p.name : p.name.section(QLatin1Char('/'), -1), p.id});
        return true;
    }
    QString ProcessImageName(qint64 id, bool fullPath) const override
    {
        for (const auto& p : processes)
            if (p.id == id) return fullPath ? p.name : p.name.section(QLatin1Char('/'), -1);
        return QString();
    }

    bool IsRunning(qint64 id) const override
    {
        for (const auto& p : processes)
            if (p.id == id) return true;
        return false;
    }
    // A process not on the list is not this fake's to look into.
    std::optional<bool> HasFileOpen(qint64 id, const QString& path) const override
    {
        if (!IsRunning(id) || hiddenFiles.contains(id)) return std::nullopt;
        return openFiles.contains(id, path);
    }

    QList<ProcessEntry> processes; // names as full paths
    QMultiHash<qint64, QString> openFiles;
    QSet<qint64> hiddenFiles; // processes whose open files cannot be seen
    bool available = true;
    QString failure; // when set, listing throws this as an error
};

} // namespace keepora
