#pragma once

#include "platform/file_changes.h"

#include <QList>
#include <QStringList>

namespace keepora {

// A file-change source whose changes the test sends itself.
class FakeFileChanges : public IFileChangeSource
{
    Q_OBJECT
public:
    using IFileChangeSource::IFileChangeSource;

    bool start(const QList<WatchEntry>& entries, quint32 mask) override
    {
        ++starts;
        if (refuse) return false;
        running = true;
        this->entries = entries;
        this->mask = mask;
        return true;
    }
    void stop() override
    {
        ++stops;
        running = false;
    }
    QStringList localDiskMounts() const override { return mounts; }

    // Sends a change as the system would, whether or not it was asked for.
    void send(quint32 code, const QString& path1, const QString& path2 = QString())
    {
        emit notification(code, path1, path2);
    }

    bool refuse = false;
    bool running = false;
    int starts = 0;
    int stops = 0;
    quint32 mask = 0;
    QList<WatchEntry> entries;
    QStringList mounts;
};

} // namespace keepora
