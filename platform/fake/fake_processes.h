#pragma once

#include "platform/processes.h"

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

    QList<ProcessEntry> processes; // names as full paths
    bool available = true;
    QString failure; // when set, listing throws this as an error
};

} // namespace keepora
