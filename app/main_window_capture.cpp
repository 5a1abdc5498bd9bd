// The main window's side of clipboard capture: joining the clipboard watch,
// running a cycle per change, and what the cycle asks of the window.
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QEventLoop>
#include <QListWidget>
#include <QTimer>

#include "app/alert_window.h"
#include "app/main_window.h"
#include "capture/clipboard_capture.h"
#include "capture/file_items.h"
#include "platform/clipboard.h"
#include "repository/container_file.h"
#include "repository/retention_limits.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "common/folders.h"

namespace keepora {

namespace {
// The local files and folders a drop carries, in order.
QStringList LocalPathsOf(const QMimeData* data)
{
    QStringList paths;
    if (!data)
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    return paths;
}
} // namespace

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
    if (!settings_)
        return;
    RetentionLimits limits;
    limits.limitItems = settings_->intValue(keys::LimitItems);
    limits.limitKB = settings_->intValue(keys::LimitKB);
    limits.zipFolder = settings_->boolValue(keys::ZipFolder);
    keepora::EnforceLimits(cdsClipboardData, limits, CurrentFolders().workingFolder);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (!LocalPathsOf(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    const QStringList paths = LocalPathsOf(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    const SaveBatch batch(*this);
    bool lastKept = false;
    for (const QString& path : paths)
        lastKept = fileItems_->AddFileOrFolderItem(path);
    if (lastKept)
        MarkItemUsed(false);
    fCurrentSelectedRow = -1;
    UpdateHKMenu = true;
    RefreshSidebarLists();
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
