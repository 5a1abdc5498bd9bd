// The main window's side of clipboard capture: joining the clipboard watch,
// running a cycle per change, and what the cycle asks of the window.
#include "app/alert_window.h"
#include "app/main_window.h"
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

TfrmMain::SaveBatch::SaveBatch(TfrmMain& owner) : owner_(owner)
{
    if (owner_.saveDeferral_++ == 0) {
        owner_.lastBatchSave_.start();
        owner_.cxImageList1.holdSaves(true);
    }
}

TfrmMain::SaveBatch::~SaveBatch()
{
    if (--owner_.saveDeferral_ > 0) return;
    owner_.cxImageList1.holdSaves(false);
    owner_.flushPendingSave();
    if (owner_.cxImageList1.hasUnsavedIcons())
        SaveIconList(owner_.cxImageList1, CurrentFolders().settingsFolder);
    // A close that came while the batch waited runs now that nothing of the
    // batch is left on the stack.
    if (owner_.closePending_ && !owner_.creating_ && !owner_.closed_)
        QTimer::singleShot(0, &owner_, [owner = &owner_] { owner->closeProgram(); });
}

void TfrmMain::onClipboardChanged()
{
    // The close that is about to run comes first; the change is left to the
    // clipboard's owner.
    if (closing()) return;
    try {
        const SaveBatch batch(*this);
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
    return cbActive->isChecked();
}

void TfrmMain::clearLastCopied()
{
    lvSelected->clear();
}

void TfrmMain::captureFinished()
{
    fCurrentSelectedRow = -1;
    // The row the capture left current is focused in the view and shown.
    if (cdsClipboardData.hasCurrent()) browser->locate(cdsClipboardData.currentId());
    RefreshPreview();
    UpdateHKMenu = true;
}

void TfrmMain::EnforceLimits()
{
    if (!settings_) return;
    RetentionLimits limits;
    limits.limitItems = settings_->intValue(keys::LimitItems);
    limits.limitKB = settings_->intValue(keys::LimitKB);
    limits.zipFolder = settings_->boolValue(keys::ZipFolder);
    limits.settingsFolder = CurrentFolders().settingsFolder;
    keepora::EnforceLimits(cdsClipboardData, limits, CurrentFolders().workingFolder);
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
    const SaveBatch batch(*this);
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
    fCurrentSelectedRow = -1;
    UpdateHKMenu = true;
    RefreshSidebarLists();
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
    if (closing()) return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    pauseLoops_.append(&loop);
    loop.exec();
    pauseLoops_.removeAll(&loop);
}

void TfrmMain::abortWaits()
{
    services_.prompts->dismissOpen();
    if (reminderDialog_) reminderDialog_->reject();
    services_.sound->stop();
    for (QEventLoop* loop : std::as_const(pauseLoops_))
        loop->quit();
    if (auto* dialog = qobject_cast<QDialog*>(settingsDialog_.data())) dialog->reject();
}

} // namespace keepora
