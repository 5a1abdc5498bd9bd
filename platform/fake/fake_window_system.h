/*
 * Answers window queries from plain fields and stores what callers request, without touching a
 * real window.
 */
#pragma once

#include "platform/window_system.h"

#include <QHash>

namespace keepora {

class FakeWindowSystem : public IWindowSystem
{
public:
    bool isWindowCovered(const QWidget*) const override { return covered; }
    void setTaskbarEntryVisible(QWidget* window, bool visible) override
    {
        taskbarEntry[window] = visible;
    }
    // One flag serves all windows, so the last call wins whichever widget it named.
    void setGlassFrame(QWidget*, bool enabled) override { glass = enabled; }
    QString foregroundWindowTitle() const override { return foregroundTitle; }
    QString foregroundProcessName() const override { return foregroundProcess; }
    QString fileManagerProcessName() const override { return fileManagerProcess; }

    bool covered = false;
    bool glass = false;
    QString foregroundTitle;
    QString foregroundProcess;
    QString fileManagerProcess;
    // The pointers serve only as keys; a window never passed to setTaskbarEntryVisible() has no
    // entry.
    QHash<QWidget*, bool> taskbarEntry;
};

} // namespace keepora
