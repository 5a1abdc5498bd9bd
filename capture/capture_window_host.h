#pragma once

#include <QString>

namespace keepora {

// What capture needs of the main window and its browsing: a use counted
// and shown, the captured item focused and previewed, the progress notice,
// the busy cursor and the window brought forward.
class ICaptureWindowHost
{
public:
    virtual ~ICaptureWindowHost() = default;

    // Counts a use of the current item; `showInList` also shows it under
    // "Last copied:".
    virtual void MarkItemUsed(bool showInList) = 0;
    // Empties the "Last copied:" list.
    virtual void clearLastCopied() = 0;
    // After a capture: the view focuses the item the capture left current,
    // and the preview shows it.
    virtual void showCapturedItem() = 0;
    // Rows came in without a move of the view: the next click on a row
    // previews it, even at the position previewed before.
    virtual void forgetSelectedRow() = 0;
    virtual void RefreshPreview() = 0;
    virtual void FocusFirstRecord() = 0;
    // The progress notice captioned "Keepora"; `durationMs` 0 keeps it until closed.
    virtual void showAlert(const QString& text, int durationMs) = 0;
    virtual void closeAlert() = 0;
    virtual void setBusyCursor(bool busy) = 0;
    // Restores the window and raises it, so that a question about the copy
    // in progress is seen.
    virtual void bringToFront() = 0;
};

} // namespace keepora
