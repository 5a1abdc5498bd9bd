#include "session/history_saver.h"

#include "common/room_probe.h"
#include "repository/container_file.h"
#include "repository/container_journal.h"
#include "repository/item_table.h"
#include "repository/kept_changes.h"
#include "settings/translate.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>
#include <algorithm>

namespace keepora {

namespace {

// The first retry comes soon (a moment of a full disk), later ones less
// often: each costs the asking for a file's room, on another thread.
constexpr int kFirstRetryMs = 500;
constexpr int kLastRetryMs = 5000;
// The journal's last page and the folder's entries need some room too.
constexpr qint64 kProbeMargin = 64 * 1024;
constexpr int kSettleMs = 200;

QString Folder(const QString& path)
{
    return QDir::cleanPath(path);
}

bool FolderExists(const QString& path)
{
    return QFileInfo(path).isDir();
}

} // namespace

HistorySaver::HistorySaver(const ItemTable& table, QObject* parent)
    : QObject(parent), table_(table), journal_(ContainerJournal::For(table))
{
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &HistorySaver::startProbe);
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &HistorySaver::checkFiles);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { settle_.start(); });
}

HistorySaver::~HistorySaver()
{
    joinProbe();
}

int HistorySaver::unsavedCount() const
{
    return journal_.unsavedCount();
}

void HistorySaver::follow(const QString& settingsFolder)
{
    folder_ = settingsFolder;
    watch(settingsFolder);
}

bool HistorySaver::save(const QString& settingsFolder)
{
    const bool sameFolder = settingsFolder == folder_;
    follow(settingsFolder);
    if (!FolderExists(settingsFolder) || (sameFolder && journal_.filesGone()))
        return rewriteAnew(settingsFolder);
    if (behind_) {
        // The new change waits with the others; a look for room now may
        // find it sooner than the next retry.
        emit statusChanged(behindText());
        if (!probing_ && !retry_.isActive()) startProbe();
        return false;
    }
    return attempt(settingsFolder);
}

bool HistorySaver::attempt(const QString& settingsFolder)
{
    if (journal_.save(settingsFolder)) {
        if (behind_) {
            behind_ = false;
            retry_.stop();
            emit statusChanged(Translate(QStringLiteral("Keepora saved the item list again.")));
        }
        return true;
    }
    reason_ = journal_.lastError();
    if (!behind_) {
        behind_ = true;
        noRoom_ = false;
        retryMs_ = kFirstRetryMs;
        if (!probing_) retry_.start(retryMs_);
    }
    emit statusChanged(behindText());
    return false;
}

QString HistorySaver::behindText() const
{
    const int count = unsavedCount();
    if (noRoom_)
        return Translate(QStringLiteral("Keepora could not save %1 items: the disk is full. It "
                                        "saves them as soon as there is room."))
            .arg(count);
    return Translate(QStringLiteral("Keepora could not save %1 items (%2); it saves them as soon "
                                    "as it can."))
        .arg(count)
        .arg(reason_);
}

void HistorySaver::startProbe()
{
    if (probing_ || folder_.isEmpty()) return;
    joinProbe();
    probing_ = true;
    const qint64 bytes = journal_.bytesToSave() + kProbeMargin;
    probe_ = std::thread([this, folder = folder_, bytes] {
        const Room room = ProbeRoom(folder, bytes);
        // Delivered on the window's thread; dropped if the saver is gone.
        QMetaObject::invokeMethod(
            this, [this, answer = int(room.answer), error = room.error] { probed(answer, error); },
            Qt::QueuedConnection);
    });
}

void HistorySaver::probed(int answer, const QString& error)
{
    probing_ = false;
    if (!behind_) return;
    if (!FolderExists(folder_)) {
        rewriteAnew(folder_);
        return;
    }
    noRoom_ = answer == Room::Short;
    if (answer == Room::Enough) {
        if (attempt(folder_)) return;
    } else {
        reason_ = error;
        emit statusChanged(behindText());
    }
    retryMs_ = std::min(retryMs_ * 2, kLastRetryMs);
    retry_.start(retryMs_);
}

void HistorySaver::joinProbe()
{
    if (probe_.joinable()) probe_.join();
}

std::optional<QString> HistorySaver::exitQuestion(const QString& settingsFolder)
{
    if (unsavedCount() == 0) return std::nullopt;
    // A look for room holds room of its own while it runs.
    joinProbe();
    // One more attempt: the disk may have room again.
    if (!FolderExists(settingsFolder) || journal_.filesGone()) {
        if (rewriteAnew(settingsFolder)) return std::nullopt;
    } else if (attempt(settingsFolder)) {
        return std::nullopt;
    }
    const int count = unsavedCount();
    if (count == 0) return std::nullopt;
    const Room room = ProbeRoom(settingsFolder, journal_.bytesToSave() + kProbeMargin);
    if (room.answer == Room::Short)
        return Translate(
                   QStringLiteral("%1 items could not be saved: the disk is full. Exit anyway?"))
            .arg(count);
    return Translate(QStringLiteral("%1 items could not be saved: %2. Exit anyway?"))
        .arg(count)
        .arg(reason_);
}

HistorySaver::Closing HistorySaver::close(const QString& settingsFolder, bool fold)
{
    retry_.stop();
    settle_.stop();
    joinProbe();
    probing_ = false;
    Closing closing;
    if (!FolderExists(settingsFolder) || (settingsFolder == folder_ && journal_.filesGone()))
        rewriteAnew(settingsFolder);
    else if (unsavedCount() > 0)
        journal_.save(settingsFolder);
    if (unsavedCount() == 0) {
        if (fold) CompactItemTable(table_, settingsFolder, true);
    } else {
        // What the folder still has room for, then the rest elsewhere.
        journal_.appendWhatFits();
        closing.unsaved = unsavedCount();
        if (closing.unsaved > 0) {
            closing.keptAs = WriteUnsavedChanges(settingsFolder, journal_.unsavedAsJournal());
            if (closing.keptAs.isEmpty())
                qWarning("%d items could not be saved anywhere and are lost", closing.unsaved);
            else
                qWarning("%d items could not be saved in %s; they are kept in %s until the next "
                         "start",
                         closing.unsaved, qPrintable(settingsFolder), qPrintable(closing.keptAs));
        }
    }
    behind_ = false;
    folder_.clear();
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    return closing;
}

void HistorySaver::checkFiles()
{
    if (folder_.isEmpty()) return;
    if (!FolderExists(folder_) || journal_.filesGone())
        rewriteAnew(folder_);
    else
        watch(folder_); // a watch lost with a folder made again
}

bool HistorySaver::rewriteAnew(const QString& settingsFolder)
{
    qWarning("The item list in %s is gone from the disk; writing it anew",
             qPrintable(settingsFolder));
    if (remakeFolders) remakeFolders();
    journal_.forgetFiles();
    folder_ = settingsFolder;
    const bool wasBehind = behind_;
    behind_ = false;
    const bool written = attempt(settingsFolder);
    if (written && wasBehind) retry_.stop();
    watch(settingsFolder);
    // Told once this save has returned: whoever saved may be in the middle
    // of a capture.
    const int items = int(table_.rows().size());
    QMetaObject::invokeMethod(
        this, [this, items, written] { emit historyRewritten(items, written); },
        Qt::QueuedConnection);
    return written;
}

void HistorySaver::watch(const QString& settingsFolder)
{
    // The folder itself and the data folder it lies in: deleting or moving
    // either shows in one of them.
    QStringList wanted;
    const QString folder = Folder(settingsFolder);
    for (const QString& path : {folder, Folder(QFileInfo(folder).absolutePath())})
        if (FolderExists(path)) wanted << path;
    const QStringList watched = watcher_.directories();
    for (const QString& path : watched)
        if (!wanted.contains(path)) watcher_.removePath(path);
    for (const QString& path : wanted)
        if (!watched.contains(path)) watcher_.addPath(path);
}

} // namespace keepora
