// The folders a start asked for that are removed or moved away while they
// are watched: each is watched again as soon as a folder of its name is
// back, and meanwhile its nearest existing parent is watched for it.
#include "platform/linux/inotify_change_source.h"
#include "platform/linux/inotify_watch_tree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>

namespace keepora {

using namespace inotify_tree;

namespace {

// What a parent watched for an awaited folder reports: folders appearing in
// it, and its own end. Added to whatever the parent is watched for anyway.
constexpr quint32 kLookoutMask =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;

bool IsFolder(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The nearest folder at or above the parent of `folder` (which ends with '/')
// that exists.
QString NearestParent(const QString& folder)
{
    QString parent = ParentOf(folder.left(folder.size() - 1));
    while (parent.size() > 1 && !IsFolder(parent))
        parent = ParentOf(parent.left(parent.size() - 1));
    return parent.isEmpty() ? QStringLiteral("/") : parent;
}

} // namespace

int InotifyChangeSource::addRootWatch(const QByteArray& folder, bool recursive, const Rules& rules)
{
    // A folder asked for is told apart from the others when it moves: the
    // others' moves are seen in the folders they are in.
    const int wd = inotify_add_watch(shared_->fd, folder.constData(), kInotifyMask | IN_MOVE_SELF);
    if (wd < 0) return -1;
    const std::lock_guard guard(shared_->watchesMutex);
    shared_->watches[wd] = Shared::Watch{FolderPath(folder), recursive, rules, true};
    return wd;
}

void InotifyChangeSource::rootGone(int wd, const Awaited& root, bool moved)
{
    if (moved) {
        // Its watches went along with it, and would report the files there
        // under the names here.
        std::vector<int> gone;
        {
            const std::lock_guard guard(shared_->watchesMutex);
            for (const auto& [other, value] : shared_->watches)
                if (other == wd || value.path.startsWith(root.path)) gone.push_back(other);
            for (const int other : gone)
                shared_->watches.erase(other);
        }
        for (const int other : gone)
            inotify_rm_watch(shared_->fd, other);
    }
    // What waited to be reported from there is gone with it.
    for (auto it = newFiles_.begin(); it != newFiles_.end();)
        it = it.key().startsWith(root.path) ? newFiles_.erase(it) : std::next(it);
    awaited_.push_back(root);
    emit watchNote(QCoreApplication::translate("InotifyChangeSource",
                                               "The watched folder %1 is gone; Keepora watches it "
                                               "again as soon as it is back.")
                       .arg(QDir::toNativeSeparators(root.path)));
    lookForAwaited(true);
}

void InotifyChangeSource::handleLookout(int wd, quint32 mask)
{
    const auto lookout = lookouts_.constFind(wd);
    if (lookout == lookouts_.cend()) return;
    if (mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
        // The parent itself went: a parent further up looks out instead.
        bool watchedAnyway = false;
        {
            const std::lock_guard guard(shared_->watchesMutex);
            watchedAnyway = shared_->watches.count(wd) > 0;
        }
        if (!(mask & IN_IGNORED) && !watchedAnyway) inotify_rm_watch(shared_->fd, wd);
        lookouts_.erase(lookout);
        lookForAwaited(true);
    } else if ((mask & IN_ISDIR) && (mask & (IN_CREATE | IN_MOVED_TO))) {
        // A folder moved in brings what it held before: those files are
        // not new, only what is saved there from now on.
        lookForAwaited(mask & IN_CREATE);
    }
}

void InotifyChangeSource::lookForAwaited(bool madeAnew)
{
    if (shared_->fd < 0) return;
    // A folder may come back while its parent is being watched: every
    // awaited folder is looked for once more after the parents are watched.
    QSet<QString> parents;
    for (int pass = 0; pass < 2; ++pass) {
        parents.clear();
        for (auto it = awaited_.begin(); it != awaited_.end();) {
            if (IsFolder(it->path) && watchAgain(*it, madeAnew)) {
                it = awaited_.erase(it);
                continue;
            }
            parents.insert(NearestParent(it->path));
            ++it;
        }
        for (const QString& parent : std::as_const(parents)) {
            if (std::find(lookouts_.cbegin(), lookouts_.cend(), parent) != lookouts_.cend())
                continue;
            const int wd =
                inotify_add_watch(shared_->fd, QFile::encodeName(parent).constData(), kLookoutMask);
            if (wd >= 0) lookouts_.insert(wd, parent);
        }
    }
    // Parents no longer needed stop looking out, unless they are watched anyway.
    for (auto it = lookouts_.begin(); it != lookouts_.end();) {
        if (parents.contains(it.value())) {
            ++it;
            continue;
        }
        bool watchedAnyway = false;
        {
            const std::lock_guard guard(shared_->watchesMutex);
            watchedAnyway = shared_->watches.count(it.key()) > 0;
        }
        if (!watchedAnyway) inotify_rm_watch(shared_->fd, it.key());
        it = lookouts_.erase(it);
    }
}

bool InotifyChangeSource::watchAgain(const Awaited& root, bool madeAnew)
{
    const QByteArray encoded = QFile::encodeName(root.path);
    if (addRootWatch(encoded, root.recursive, root.rules) < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false; // gone again: still awaited
        emit watchProblem(
            QCoreApplication::translate("InotifyChangeSource",
                                        "The folder %1 is back but cannot be watched: %2")
                .arg(QDir::toNativeSeparators(root.path),
                     QString::fromLocal8Bit(std::strerror(errno))));
        return true; // not awaited any more
    }
    emit watchNote(QCoreApplication::translate("InotifyChangeSource",
                                               "The folder %1 is back and watched again.")
                       .arg(QDir::toNativeSeparators(root.path)));
    if (root.recursive) {
        // Its folders are watched, and its files found, by the worker.
        Shared::Job job{shared_->generation, encoded, false, madeAnew, false};
        job.oneFileSystem = localDiskMounts().contains(root.path);
        job.rules = root.rules;
        {
            const std::lock_guard lock(shared_->jobsMutex);
            shared_->jobs.push_back(std::move(job));
            if (!shared_->worker.joinable())
                shared_->worker = std::thread([shared = shared_.get()] { shared->runWorker(); });
        }
        shared_->jobsChanged.notify_all();
    } else if (madeAnew) {
        // Files saved there before its watch was in place.
        for (const QString& name : QDir(root.path).entryList(QDir::Files | QDir::Hidden)) {
            const QString file = root.path + name;
            if (!newFiles_.contains(file) && !settling_.contains(file))
                settleChange(file, shcne::Create);
        }
        scheduleSettle();
    }
    return true;
}

} // namespace keepora
