#include "capture/capture_controller.h"

#include "capture/capture_window_host.h"
#include "capture/clipboard_capture.h"
#include "capture/file_items.h"
#include "common/folders.h"
#include "common/paths.h"
#include "filewatch/sh_change_notify.h"
#include "filewatch/shell_file_filter.h"
#include "filewatch/watch_scope.h"
#include "platform/clipboard.h"
#include "platform/file_changes.h"
#include "platform/process.h"
#include "platform/prompts.h"
#include "platform/session.h"
#include "platform/sound.h"
#include "repository/content_files.h"
#include "repository/retention_limits.h"
#include "session/program_session.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/translate.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace keepora {

namespace {
constexpr int kSoundTimeoutMs = 15000;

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

CaptureController::CaptureController(ProgramSession& session, const Services& services,
                                     ICaptureWindowHost& window, QObject* parent)
    : QObject(parent), session_(session), services_(services), window_(window)
{
    // The cycle's host, a base only the controller itself can hand out.
    ICaptureHost& host = *this;
    capture_ = std::make_unique<ClipboardCapture>(
        CaptureServices{services_.clipboard, services_.processes, services_.windows,
                        services_.clock, services_.sound, session_.folders()},
        session_.items(), [this] { return settings(); }, host);
    fileItems_ = std::make_unique<FileItemBuilder>(
        *capture_, session_.items(), [this] { return settings(); },
        FileItemServices{host, services_.prompts, services_.shellIcons, session_.icons(),
                         session_.contentTypes(), session_.folders()});
    capture_->setFileItemBuilder(fileItems_.get());
    createShellNotifier();
}

CaptureController::~CaptureController() = default;

Settings* CaptureController::settings() const
{
    return session_.settings();
}

void CaptureController::started()
{
    // Join the clipboard watch: every change of the clipboard runs a cycle.
    capture_->applyReadLimit();
    connect(&services_.clipboard, &IClipboard::changed, this, &CaptureController::clipboardChanged);
    startShellWatch();
}

void CaptureController::followSettings()
{
    if (notifier_) {
        notifier_->Stop();
        startShellWatch();
    }
    capture_->applyReadLimit();
}

void CaptureController::leaveClipboard()
{
    disconnect(&services_.clipboard, nullptr, this, nullptr);
}

void CaptureController::clipboardChanged()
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

// The capture cycle's host.

bool CaptureController::isActive() const
{
    return session_.active();
}

void CaptureController::MarkItemUsed(bool showInList)
{
    window_.MarkItemUsed(showInList);
}

void CaptureController::clearLastCopied()
{
    window_.clearLastCopied();
}

void CaptureController::captureFinished()
{
    window_.showCapturedItem();
    session_.announceListsChanged();
}

void CaptureController::RefreshSidebarLists()
{
    session_.announceListsChanged();
}

void CaptureController::RefreshPreview()
{
    window_.RefreshPreview();
}

void CaptureController::FocusFirstRecord()
{
    window_.FocusFirstRecord();
}

void CaptureController::EnforceLimits()
{
    if (!settings()) return;
    RetentionLimits limits;
    limits.limitItems = settings()->intValue(keys::LimitItems);
    limits.limitKB = settings()->intValue(keys::LimitKB);
    limits.zipFolder = settings()->boolValue(keys::ZipFolder);
    limits.settingsFolder = session_.folders().settingsFolder;
    keepora::EnforceLimits(session_.items(), limits, session_.folders().workingFolder);
}

bool CaptureController::SaveSettings()
{
    return session_.saveSettings();
}

void CaptureController::showStatus(const QString& text)
{
    emit session_.status(text);
}

void CaptureController::bringToFront()
{
    window_.bringToFront();
}

void CaptureController::showAlert(const QString& text, int durationMs)
{
    window_.showAlert(text, durationMs);
}

void CaptureController::closeAlert()
{
    window_.closeAlert();
}

void CaptureController::setBusyCursor(bool busy)
{
    window_.setBusyCursor(busy);
}

void CaptureController::pause(int ms)
{
    session_.pause(ms);
}

bool CaptureController::closing() const
{
    return session_.closing();
}

// Drops.

void CaptureController::dragEnter(QDropEvent* event) const
{
    if (!LocalPathsOf(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CaptureController::drop(QDropEvent* event)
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
    if (lastKept) window_.MarkItemUsed(false);
    window_.forgetSelectedRow();
    session_.announceListsChanged();
}

// File capture: the shell change notifier, started over the chosen folders,
// and the filter that turns the files the user creates, saves or renames
// into items.

void CaptureController::createShellNotifier()
{
    if (!services_.fileChanges) return;
    notifier_ = new TSHChangeNotify(*services_.fileChanges, this);
    notifier_->setObjectName(QStringLiteral("cn"));
    notifier_->setMessageNo(0);
    notifier_->setHardDriveOnly(false);
    notifier_->setTextCase(TTextCase::tcAsIs);
    // A file made, saved or renamed (under its new name) is captured.
    notifier_->OnCreate = [this](TSHChangeNotify*, quint32, const QString& path) {
        CaptureShellFile(path);
    };
    notifier_->OnUpdateItem = [this](TSHChangeNotify*, quint32, const QString& path) {
        CaptureShellFile(path);
    };
    notifier_->OnRenameItem = [this](TSHChangeNotify*, quint32, const QString&,
                                     const QString& newPath) { CaptureShellFile(newPath); };
    connect(
        services_.fileChanges, &IFileChangeSource::watchingStarted, this, [this](qint64 folders) {
            if (!closing() && notifier_->registered())
                showStatus(Translate(QStringLiteral("Watching %1 folders for the files you save."))
                               .arg(folders));
        });
    connect(services_.fileChanges, &IFileChangeSource::watchNote, this,
            [this](const QString& message) {
                if (!closing()) showStatus(message);
            });
    connect(services_.fileChanges, &IFileChangeSource::watchProblem, this,
            [this](const QString& message) {
                if (closing()) return;
                showStatus(message);
                // Told once the change that found it has been handled.
                QTimer::singleShot(0, this, [this, message] {
                    if (!closing()) services_.prompts.showMessage(message);
                });
            });
    if (services_.session)
        connect(services_.session, &ISession::queryEndSession, notifier_,
                [notify = notifier_] { notify->QueryEndSession(); });
}

void CaptureController::startShellWatch()
{
    if (!notifier_ || !settings() || !settings()->boolValue(keys::ShellAsSource)) return;
    try {
        ExecuteShellWatch();
    } catch (const std::exception& e) {
        services_.prompts.showMessage(QString::fromUtf8(e.what()));
    }
}

void CaptureController::ExecuteShellWatch()
{
    if (!notifier_ || !settings()) return;
    notifier_->setFolders(ShellWatchEntries(settings()->text(keys::SelectedFolders),
                                            shellFileFilter().everyFolder()));
    showStatus(Translate(QStringLiteral("Setting up the watch of your folders...")));
    notifier_->Execute();
}

void CaptureController::stopWatching()
{
    if (notifier_) notifier_->Stop();
}

const ShellFileFilter& CaptureController::shellFileFilter()
{
    const QString folders = settings()->text(keys::SelectedFolders);
    const QString extensions = settings()->text(keys::SelectedExtensions);
    const Folders& own = session_.folders();
    const QStringList ownFolders{own.workingFolder, own.settingsFolder, own.versionsFolder,
                                 own.tempFolder};
    // Made again when the settings or the working folder change.
    if (!shellFilter_ || shellFilter_->foldersText() != folders ||
        shellFilter_->extensionsText() != extensions || shellFilter_->ownFolders() != ownFolders) {
        shellFilter_ = std::make_unique<ShellFileFilter>(
            folders, extensions, ownFolders,
            ShellFileFilter::UserTrashFolders(
                QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)),
            EveryFolder::ForThisUser(ownFolders));
    }
    return *shellFilter_;
}

void CaptureController::CaptureShellFile(const QString& path)
{
    if (closing() || !settings() || !session_.active() ||
        !settings()->boolValue(keys::ShellAsSource))
        return;
    if (!shellFileFilter().accepts(path)) return;
    const ProgramSession::SaveBatch batch(session_);
    try {
        if (!fileItems_->AddFileOrFolderItem(path)) return;
        checkNotClosing();
        playShellCaptureSound();
        checkNotClosing();
    } catch (const CaptureCancelled&) {
        return;
    } catch (const SourceChangedError&) {
        // Written again as it was copied (a program saving it anew): taken
        // once it rests, and meanwhile the user sees why it is not there yet.
        if (!QFileInfo(path).isFile() || !notifier_) return;
        notifier_->ReportAgainWhenQuiet(path);
        showStatus(Translate(QStringLiteral("\"%1\" was written while Keepora copied it; it is "
                                            "kept as soon as it is quiet."))
                       .arg(QDir::toNativeSeparators(path)));
        return;
    } catch (const std::exception& e) {
        // Gone or replaced between its change and its capture: nothing to
        // keep and nothing to tell.
        if (!QFileInfo(path).isFile()) return;
        // Changes arrive outside the application's own event dispatch; the
        // report comes once this handler has returned.
        QTimer::singleShot(0, this, [what = QString::fromUtf8(e.what())] { ReportError(what); });
        return;
    }
    window_.showCapturedItem();
    window_.MarkItemUsed(false);
    session_.announceListsChanged();
}

void CaptureController::playShellCaptureSound()
{
    if (!settings()->boolValue(keys::PlaySound)) return;
    // The setting names a file in the settings folder, nothing else.
    const QString path =
        ChildPath(session_.folders().settingsFolder, settings()->text(keys::SoundFile));
    if (!path.isEmpty() && QFileInfo::exists(path))
        services_.sound.playAndWait(path, kSoundTimeoutMs);
}

} // namespace keepora
