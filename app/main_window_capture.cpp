// The main window's side of clipboard capture: joining the clipboard watch,
// running a cycle per change, and what the cycle asks of the window.
#include "app/alert_window.h"
#include "app/main_window.h"
#include "browse/browse_controller.h"
#include "browse/views/item_browser.h"
#include "capture/clipboard_capture.h"
#include "capture/file_items.h"
#include "common/folders.h"
#include "platform/clipboard.h"
#include "platform/process.h"
#include "platform/prompts.h"
#include "platform/sound.h"
#include "repository/container_file.h"
#include "repository/icon_list.h"
#include "repository/retention_limits.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDropEvent>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QTimer>

namespace keepora {

namespace {
// The local files and folders a drop carries, in order.
QStringList LocalPathsOf(const QMimeData* data)
{
    QStringList paths;
    if (!data) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths << url.toLocalFile();
    return paths;
}
} // namespace

void TfrmMain::onClipboardChanged()
{
    // The close that is about to run comes first; the change is left to the
    // clipboard's owner.
    if (closing()) return;
    try {
        const ProgramSession::SaveBatch batch(session_);
        capture_->CaptureClipboard();
    } catch (const std::exception& e) {
        // Clipboard changes arrive outside the application's own event
        // dispatch; their errors go to the same place as every other one.
        // Reported once the handler has returned, so that the report's box
        // does not run inside it.
        QTimer::singleShot(0, this, [what = QString::fromUtf8(e.what())] { ReportError(what); });
    }
}

bool TfrmMain::isActive() const
{
    return session_.active();
}

void TfrmMain::clearLastCopied()
{
    lvSelected->clear();
}

void TfrmMain::captureFinished()
{
    browse_.forgetSelectedRow();
    // The row the capture left current is focused in the view and shown.
    if (session_.items().hasCurrent()) browse_.browser()->locate(session_.items().currentId());
    RefreshPreview();
    session_.announceListsChanged();
}

void TfrmMain::RefreshPreview()
{
    browse_.RefreshPreview();
}

void TfrmMain::FocusFirstRecord()
{
    browse_.FocusFirstRecord();
}

void TfrmMain::EnforceLimits()
{
    if (!settings()) return;
    RetentionLimits limits;
    limits.limitItems = settings()->intValue(keys::LimitItems);
    limits.limitKB = settings()->intValue(keys::LimitKB);
    limits.zipFolder = settings()->boolValue(keys::ZipFolder);
    limits.settingsFolder = session_.folders().settingsFolder;
    keepora::EnforceLimits(session_.items(), limits, session_.folders().workingFolder);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (!LocalPathsOf(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    const QStringList paths = LocalPathsOf(event->mimeData());
    if (paths.isEmpty() || closing()) return;
    event->acceptProposedAction();
    const ProgramSession::SaveBatch batch(session_);
    bool lastKept = false;
    try {
        for (const QString& path : paths) {
            lastKept = fileItems_->AddFileOrFolderItem(path);
            checkNotClosing();
        }
    } catch (const CaptureCancelled&) {
        return;
    }
    if (lastKept) MarkItemUsed(false);
    browse_.forgetSelectedRow();
    session_.announceListsChanged();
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

void TfrmMain::pause(int ms)
{
    session_.pause(ms);
}

} // namespace keepora
