// The main window's side of file capture: the shell change notifier `cn`,
// started over the chosen folders, and the filter that turns the files the
// user creates, saves or renames into items.
#include "app/main_window.h"
#include "browse/browse_controller.h"
#include "browse/views/item_browser.h"
#include "capture/file_items.h"
#include "common/folders.h"
#include "common/paths.h"
#include "filewatch/sh_change_notify.h"
#include "filewatch/watch_scope.h"
#include "platform/file_changes.h"
#include "platform/process.h"
#include "platform/prompts.h"
#include "platform/session.h"
#include "platform/sound.h"
#include "repository/content_files.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/translate.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTimer>

namespace keepora {

namespace {
constexpr int kSoundTimeoutMs = 15000;
} // namespace

void TfrmMain::createShellNotifier()
{
    if (!services_.fileChanges) return;
    cn = new TSHChangeNotify(*services_.fileChanges, this);
    cn->setObjectName(QStringLiteral("cn"));
    cn->setMessageNo(0);
    cn->setHardDriveOnly(false);
    cn->setTextCase(TTextCase::tcAsIs);
    cn->OnCreate = [this](TSHChangeNotify* sender, quint32 flags, const QString& path) {
        cnCreate(sender, flags, path);
    };
    cn->OnUpdateItem = [this](TSHChangeNotify* sender, quint32 flags, const QString& path) {
        cnUpdateItem(sender, flags, path);
    };
    cn->OnRenameItem = [this](TSHChangeNotify* sender, quint32 flags, const QString& path1,
                              const QString& path2) { cnRenameItem(sender, flags, path1, path2); };
    connect(
        services_.fileChanges, &IFileChangeSource::watchingStarted, this, [this](qint64 folders) {
            if (!closing() && cn && cn->registered())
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
                    if (!closing()) services_.prompts->showMessage(message);
                });
            });
    if (services_.session)
        connect(services_.session, &ISession::queryEndSession, cn,
                [notify = cn] { notify->QueryEndSession(); });
}

void TfrmMain::ExecuteShellWatch()
{
    if (!cn || !settings()) return;
    cn->setFolders(ShellWatchEntries(settings()->text(keys::SelectedFolders),
                                     shellFileFilter().everyFolder()));
    showStatus(Translate(QStringLiteral("Setting up the watch of your folders...")));
    cn->Execute();
}

void TfrmMain::cnCreate(TSHChangeNotify*, quint32, const QString& path1)
{
    CaptureShellFile(path1);
}

void TfrmMain::cnUpdateItem(TSHChangeNotify*, quint32, const QString& path1)
{
    CaptureShellFile(path1);
}

void TfrmMain::cnRenameItem(TSHChangeNotify*, quint32, const QString&, const QString& path2)
{
    CaptureShellFile(path2);
}

const ShellFileFilter& TfrmMain::shellFileFilter()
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

void TfrmMain::CaptureShellFile(const QString& path)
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
        if (!QFileInfo(path).isFile() || !cn) return;
        cn->ReportAgainWhenQuiet(path);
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
    RefreshPreview();
    if (session_.items().hasCurrent()) browse_.browser()->locate(session_.items().currentId());
    MarkItemUsed(false);
    session_.announceListsChanged();
}

void TfrmMain::playShellCaptureSound()
{
    if (!settings()->boolValue(keys::PlaySound)) return;
    // The setting names a file in the settings folder, nothing else.
    const QString path =
        ChildPath(session_.folders().settingsFolder, settings()->text(keys::SoundFile));
    if (!path.isEmpty() && QFileInfo::exists(path))
        services_.sound->playAndWait(path, kSoundTimeoutMs);
}

} // namespace keepora
