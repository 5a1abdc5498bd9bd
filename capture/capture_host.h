#pragma once

#include <QString>

namespace keepora {

// What the capture cycle needs of the main window that owns it.
class ICaptureHost
{
public:
    virtual ~ICaptureHost() = default;

    // The "Active" switch.
    virtual bool isActive() const = 0;
    // Set while the program writes the clipboard itself.
    virtual bool& copyFromWithin() = 0;

    virtual void MarkItemUsed(bool showInList) = 0;
    // Empties the "Last copied:" list.
    virtual void clearLastCopied() = 0;
    // After a cycle that saw content: forget the previewed row, focus the
    // grid's rows and have the quick menu rebuilt.
    virtual void captureFinished() = 0;
    virtual void RefreshSidebarLists() = 0;
    virtual void RefreshPreview() = 0;
    virtual void FocusFirstRecord() = 0;
    // Makes room for one new row under the item-count and size limits.
    virtual void EnforceLimits() = 0;
    virtual bool SaveSettings() = 0;
    // Restores the window and raises it, so that a question about the copy
    // in progress is seen. Without a window of its own the host does nothing.
    virtual void bringToFront() {}

    // The progress notice captioned "Keepora"; `durationMs` 0 keeps it until closed.
    virtual void showAlert(const QString& text, int durationMs) = 0;
    virtual void closeAlert() = 0;
    virtual void setBusyCursor(bool busy) = 0;
    // Waits while the program goes on handling its other events.
    virtual void pause(int ms) = 0;
};

} // namespace keepora
