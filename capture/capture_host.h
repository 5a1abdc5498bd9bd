#pragma once

#include <QString>
#include <stdexcept>

namespace keepora {

// Ends a capture cycle that the program's close interrupted while it waited
// (a question, a sound, a pause, a long copy). Not an error: nothing is
// retried or reported, and what was kept so far stays kept.
class CaptureCancelled : public std::runtime_error
{
public:
    CaptureCancelled() : std::runtime_error("The capture was cancelled because Keepora is closing")
    {
    }
};

// What the capture cycle needs of its host, the capture controller.
class ICaptureHost
{
public:
    virtual ~ICaptureHost() = default;

    // The "Active" switch.
    virtual bool isActive() const = 0;
    // Set when the program gives an item back on the clipboard, until the
    // cycle that sees that change ends: the cycle keeps nothing of it and
    // counts no use, since the copy back counted its own.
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
    // A short result for the user in the main window's status line.
    virtual void showStatus(const QString& text) = 0;
    // Restores the window and raises it, so that a question about the copy
    // in progress is seen. Without a window of its own the host does nothing.
    virtual void bringToFront() {}

    // The progress notice captioned "Keepora"; `durationMs` 0 keeps it until closed.
    virtual void showAlert(const QString& text, int durationMs) = 0;
    virtual void closeAlert() = 0;
    virtual void setBusyCursor(bool busy) = 0;
    // Waits while the program goes on handling its other events.
    virtual void pause(int ms) = 0;
    // True once a close was asked for: every wait of the cycle ends early and
    // the cycle stops at its next step; the close follows when it has.
    virtual bool closing() const = 0;

    // Throws CaptureCancelled when a close is waiting.
    void checkNotClosing() const
    {
        if (closing()) throw CaptureCancelled();
    }
};

} // namespace keepora
