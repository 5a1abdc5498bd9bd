// The main window's side of capture: what the capture controller asks of
// the window, and the drops it passes on to the controller.
#include "app/alert_window.h"
#include "app/main_window.h"
#include "browse/browse_controller.h"
#include "browse/views/item_browser.h"
#include "capture/capture_controller.h"

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>

namespace keepora {

void TfrmMain::setCapture(CaptureController* capture)
{
    capture_ = capture;
}

void TfrmMain::clearLastCopied()
{
    lvSelected->clear();
}

void TfrmMain::showCapturedItem()
{
    browse_.forgetSelectedRow();
    // The row the capture left current is focused in the view and shown.
    if (session_.items().hasCurrent()) browse_.browser()->locate(session_.items().currentId());
    RefreshPreview();
}

void TfrmMain::forgetSelectedRow()
{
    browse_.forgetSelectedRow();
}

void TfrmMain::RefreshPreview()
{
    browse_.RefreshPreview();
}

void TfrmMain::FocusFirstRecord()
{
    browse_.FocusFirstRecord();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (capture_) capture_->dragEnter(event);
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    if (capture_) capture_->drop(event);
}

void TfrmMain::showStatus(const QString& text)
{
    cxLabel1->setText(text);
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

} // namespace keepora
