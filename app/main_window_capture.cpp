// The main window's side of clipboard capture: joining the clipboard watch,
// running a cycle per change, and what the cycle asks of the window.
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QListWidget>
#include <QTimer>

#include "app/alert_window.h"
#include "app/main_window.h"
#include "capture/clipboard_capture.h"
#include "platform/clipboard.h"
#include "repository/container_file.h"
#include "common/folders.h"

namespace keepora {

TfrmMain::SaveBatch::SaveBatch(TfrmMain& owner) : owner_(owner)
{
    ++owner_.saveDeferral_;
}

TfrmMain::SaveBatch::~SaveBatch()
{
    if (--owner_.saveDeferral_ == 0 && owner_.saveDirty_) {
        owner_.saveDirty_ = false;
        owner_.saveItemTable();
    }
}

void TfrmMain::onClipboardChanged()
{
    const SaveBatch batch(*this);
    capture_->CaptureClipboard();
}

bool TfrmMain::isActive() const
{
    return cbActive->isChecked();
}

void TfrmMain::clearLastCopied()
{
    lvSelected->clear();
}

void TfrmMain::captureFinished()
{
    fCurrentSelectedRow = -1;
    // Focusing the grid's rows comes with the grid.
    UpdateHKMenu = true;
}

void TfrmMain::RefreshSidebarLists()
{
    // The sidebar's lists follow here once the sidebar exists.
}

void TfrmMain::RefreshPreview()
{
    // The preview pane follows the current row here once it exists.
}

void TfrmMain::FocusFirstRecord()
{
    fCurrentSelectedRow = -1;
}

void TfrmMain::EnforceLimits()
{
    // The item-count and size limits are enforced here once they exist.
}

void TfrmMain::showAlert(const QString& text, int durationMs)
{
    awProcessing->showText(text, durationMs);
}

void TfrmMain::closeAlert()
{
    awProcessing->close();
}

void TfrmMain::setBusyCursor(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TfrmMain::pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace keepora
