#include "platform/linux/inotify_change_source.h"

#include "platform/linux/fanotify_watch.h"
#include "platform/linux/inotify_watch_tree.h"
#include "platform/linux/mount_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keepora {

namespace {

QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

using namespace inotify_tree;

InotifyChangeSource::InotifyChangeSource(QObject* parent)
    : IFileChangeSource(parent), shared_(std::make_shared<Shared>())
{
    shared_->owner = this;
    settleTimer_ = new QTimer(this);
    settleTimer_->setSingleShot(true);
    connect(settleTimer_, &QTimer::timeout, this, &InotifyChangeSource::settle);
    clock_.start();
}

InotifyChangeSource::~InotifyChangeSource()
{
    stop();
    {
        const std::lock_guard lock(shared_->jobsMutex);
        shared_->quit = true;
    }
    shared_->jobsChanged.notify_all();
    if (shared_->worker.joinable()) shared_->worker.join();
}

bool InotifyChangeSource::start(const QList<WatchEntry>& entries, quint32 mask)
{
    stop();
    mask_ = mask;
    overflowTold_ = false;
    limitTold_ = false;
    QList<WatchEntry> folders = entries;
    const bool wholeSystem = startWholeSystem(folders);
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        stop();
        return false;
    }
    shared_->fd = fd;
    const quint64 generation = ++shared_->generation;

    // The roots are watched here, so a refusal is known at once; what lies
    // below them is left to the worker.
    std::vector<Shared::Job> walks;
    const QStringList mounts = localDiskMounts();
    const QSet<QByteArray> pseudo = PseudoFileSystemMounts();
    QStringList unwatchedRoots;
    for (const WatchEntry& entry : std::as_const(folders)) {
        const QByteArray encoded = QFile::encodeName(entry.path);
        auto rules = std::make_shared<WatchRules>();
        rules->skipHidden = entry.skipHidden;
        rules->skipped = pseudo;
        for (const QString& skipped : entry.skipped)
            rules->skipped.insert(QFile::encodeName(WithSlash(skipped)));
        if (addRootWatch(encoded, entry.recursive, rules) < 0) {
            if (errno == ENOSPC) unwatchedRoots << entry.path;
            continue;
        }
        if (entry.recursive) {
            Shared::Job job{generation, encoded, false, false, true};
            const QString folder = FolderPath(encoded);
            job.oneFileSystem = mounts.contains(folder);
            job.rules = std::move(rules);
            walks.push_back(std::move(job));
        }
    }
    if (!unwatchedRoots.isEmpty()) {
        limitTold_ = true;
        emit watchProblem(LimitMessage(unwatchedRoots.size(), unwatchedRoots));
    }
    if (shared_->watches.empty() && !wholeSystem) {
        stop();
        return false;
    }
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InotifyChangeSource::readEvents);

    initialWalks_ = int(walks.size());
    if (walks.empty()) {
        const qint64 watched = watchedFolders();
        QTimer::singleShot(0, this, [this, generation, watched] {
            if (generation == shared_->generation) emit watchingStarted(watched);
        });
        return true;
    }
    {
        const std::lock_guard lock(shared_->jobsMutex);
        for (auto& job : walks)
            shared_->jobs.push_back(std::move(job));
        if (!shared_->worker.joinable())
            shared_->worker = std::thread([shared = shared_.get()] { shared->runWorker(); });
    }
    shared_->jobsChanged.notify_all();
    return true;
}

void InotifyChangeSource::stop()
{
    ++shared_->generation;
    {
        // The worker finishes the folder it is at and looks at the generation
        // before the next one; the descriptor it uses stays open until then.
        std::unique_lock lock(shared_->jobsMutex);
        shared_->jobs.clear();
        shared_->jobsChanged.wait(lock, [this] { return !shared_->busy; });
    }
    delete notifier_;
    notifier_ = nullptr;
    delete wholeSystemNotifier_;
    wholeSystemNotifier_ = nullptr;
    wholeSystem_.reset();
    if (shared_->fd >= 0) {
        ::close(shared_->fd);
        shared_->fd = -1;
    }
    {
        const std::lock_guard guard(shared_->watchesMutex);
        shared_->watches.clear();
    }
    settleTimer_->stop();
    newFiles_.clear();
    settling_.clear();
    waiting_.clear();
    moves_.clear();
    out_.clear();
    awaited_.clear();
    lookouts_.clear();
    initialWalks_ = 0;
}

qint64 InotifyChangeSource::watchedFolders() const
{
    const std::lock_guard guard(shared_->watchesMutex);
    return qint64(shared_->watches.size());
}

QStringList InotifyChangeSource::localDiskMounts() const
{
    static const QStringList diskTypes{
        QStringLiteral("ext2"),  QStringLiteral("ext3"),     QStringLiteral("ext4"),
        QStringLiteral("xfs"),   QStringLiteral("btrfs"),    QStringLiteral("f2fs"),
        QStringLiteral("jfs"),   QStringLiteral("reiserfs"), QStringLiteral("zfs"),
        QStringLiteral("vfat"),  QStringLiteral("exfat"),    QStringLiteral("ntfs"),
        QStringLiteral("ntfs3"), QStringLiteral("bcachefs")};
    QStringList mounts;
    for (const Mount& mount : ReadMounts()) {
        if (!mount.device.startsWith("/dev/") || mount.device.startsWith("/dev/loop")) continue;
        if (!diskTypes.contains(mount.type)) continue;
        if (!mounts.contains(mount.point)) mounts << mount.point;
    }
    mounts.sort();
    return mounts;
}

void InotifyChangeSource::walkFinished(quint64 generation, qint64, const QStringList& files,
                                       const QString& problem, bool initial)
{
    if (generation != shared_->generation) return;
    // Files that were in a new folder before its watch was set up. One made
    // just after the watch may have an event of its own, before or after
    // this: waiting like a new file that was closed, it is reported once.
    for (const QString& file : files)
        if (!newFiles_.contains(file) && !settling_.contains(file))
            settleChange(file, shcne::Create);
    scheduleSettle();
    // Told once per start, not again for every folder made afterwards.
    if (!problem.isEmpty() && !limitTold_) {
        limitTold_ = true;
        emit watchProblem(problem);
    }
    if (initial && --initialWalks_ == 0) emit watchingStarted(watchedFolders());
    drain();
}

void InotifyChangeSource::readEvents()
{
    if (shared_->fd < 0) return;
    alignas(inotify_event) char buffer[64 * 1024];
    // A burst is taken in slices: what is left is read when the loop comes
    // back here, so the window keeps drawing meanwhile.
    QElapsedTimer slice;
    slice.start();
    while (slice.elapsed() < kSliceMs) {
        const ssize_t length = ::read(shared_->fd, buffer, sizeof buffer);
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const QByteArray name = event->len ? QByteArray(event->name) : QByteArray();
            handleEvent(event->wd, event->mask, event->cookie, name);
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    // What has settled is reported by the timer; the changes read may
    // have to wait for it.
    scheduleSettle();
    drain(kSliceMs - slice.elapsed());
}

void InotifyChangeSource::tellOverflow()
{
    if (!overflowTold_)
        emit watchProblem(QCoreApplication::translate(
            "InotifyChangeSource",
            "Files were changed faster than Keepora could follow; some changes were missed."));
    overflowTold_ = true;
}

// Entries for the whole file system are taken out of `entries` when fanotify
// watches it; otherwise they stand for the home folder.
bool InotifyChangeSource::startWholeSystem(QList<WatchEntry>& entries)
{
    // Whole file systems: an entry without a path stands for every local
    // disk, a recursive entry of a mount point for that disk.
    const QStringList disks = localDiskMounts();
    const auto isWhole = [](const WatchEntry& entry) { return entry.path.isEmpty(); };
    const auto isDisk = [&](const WatchEntry& entry) {
        return entry.recursive && !entry.path.isEmpty() &&
               disks.contains(entry.path.endsWith(QLatin1Char('/'))
                                  ? entry.path
                                  : entry.path + QLatin1Char('/'));
    };
    QStringList marks;
    for (const WatchEntry& entry : std::as_const(entries)) {
        if (isWhole(entry))
            marks << disks;
        else if (isDisk(entry))
            marks << entry.path;
    }
    if (marks.isEmpty()) return false;
    marks.removeDuplicates();
    QString why;
    wholeSystem_ = FanotifyWatch::open(marks, &why);
    if (!wholeSystem_) {
        if (std::any_of(entries.begin(), entries.end(), isWhole))
            emit watchProblem(QCoreApplication::translate(
                                  "InotifyChangeSource",
                                  "Keepora may not watch every folder of the computer (%1); it "
                                  "watches your home folder instead.")
                                  .arg(why));
        // A disk is then watched folder by folder, without leaving it; the
        // home folder without its hidden folders (settings, caches).
        for (WatchEntry& entry : entries)
            if (isWhole(entry)) entry = WatchEntry{QDir::homePath(), true, true, {}};
        return false;
    }
    entries.erase(
        std::remove_if(entries.begin(), entries.end(),
                       [&](const WatchEntry& entry) { return isWhole(entry) || isDisk(entry); }),
        entries.end());
    wholeSystemNotifier_ =
        new QSocketNotifier(wholeSystem_->descriptor(), QSocketNotifier::Read, this);
    connect(wholeSystemNotifier_, &QSocketNotifier::activated, this,
            &InotifyChangeSource::readWholeSystem);
    return true;
}

void InotifyChangeSource::readWholeSystem()
{
    if (!wholeSystem_) return;
    for (const FanotifyWatch::Event& event : wholeSystem_->read()) {
        if (event.mask & IN_Q_OVERFLOW)
            tellOverflow();
        else if (!event.newPath.isEmpty())
            handleRename(event.path, event.newPath, event.mask & IN_ISDIR, nullptr);
        else
            handlePathEvent(event.path, event.mask, 0, nullptr);
    }
    scheduleSettle();
    drain();
}

void InotifyChangeSource::handleEvent(int wd, quint32 mask, quint32 cookie, const QByteArray& name)
{
    if (mask & IN_Q_OVERFLOW) {
        tellOverflow();
        return;
    }
    if (!lookouts_.isEmpty()) handleLookout(wd, mask);
    Shared::Watch watch;
    {
        const std::lock_guard guard(shared_->watchesMutex);
        const auto found = shared_->watches.find(wd);
        if (found == shared_->watches.end()) return;
        watch = found->second;
        if (mask & IN_IGNORED) {
            // The folder was removed or its file system unmounted: its watch
            // has ended, and so has what it reported.
            shared_->watches.erase(found);
        }
    }
    if (watch.root && (mask & (IN_IGNORED | IN_MOVE_SELF))) {
        rootGone(wd, Awaited{watch.path, watch.recursive, watch.rules}, mask & IN_MOVE_SELF);
        return;
    }
    if (mask & IN_IGNORED) return;
    if (name.isEmpty()) return; // an event of the watched folder itself
    handlePathEvent(watch.path + QFile::decodeName(name), mask, cookie,
                    watch.recursive ? watch.rules : nullptr);
}

void InotifyChangeSource::handlePathEvent(const QString& path, quint32 mask, quint32 cookie,
                                          const Rules& rules)
{
    const qint64 now = clock_.elapsed();
    if (mask & IN_ISDIR) {
        if (mask & IN_CREATE) {
            report(shcne::MkDir, path);
            watchNewFolder(path, true, rules);
        } else if (mask & IN_MOVED_FROM) {
            moves_.insert(cookie, PendingMove{path, true, now, rules});
        } else if (mask & IN_MOVED_TO) {
            const auto move = moves_.find(cookie);
            if (move != moves_.end()) {
                const QString from = move->path;
                moves_.erase(move);
                handleRename(from, path, true, rules);
            } else {
                report(shcne::MkDir, path);
                watchNewFolder(path, false, rules); // its files are not new
            }
        } else if (mask & IN_DELETE) {
            report(shcne::RmDir, path);
        } else if (mask & IN_ATTRIB) {
            report(shcne::Attributes, path);
        }
        return;
    }

    if (mask & IN_MOVED_FROM) {
        moves_.insert(cookie, PendingMove{path, false, now, rules});
        return;
    }
    if (mask & IN_MOVED_TO) {
        const auto move = moves_.find(cookie);
        if (move == moves_.end()) {
            newFiles_.remove(path);
            settleChange(path, shcne::Create, QString(), true); // moved in from outside the watch
            return;
        }
        const QString from = move->path;
        moves_.erase(move);
        handleRename(from, path, false, rules);
        return;
    }
    // One event may carry several of these (fanotify merges the events of a
    // file that wait together), so they are taken in the order they happen.
    if (mask & IN_CREATE) {
        // A file already gone (renamed or deleted by the time the event is
        // read) is settled by the events that follow.
        struct stat st
        {
        };
        if (lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            report(shcne::Create, path); // a link, a pipe: nothing more will follow
        else
            newFiles_.insert(path, now); // reported once written, closed and quiet
    }
    if (mask & IN_CLOSE_WRITE)
        settleChange(path, newFiles_.remove(path) > 0 ? shcne::Create : shcne::UpdateItem);
    if (mask & IN_DELETE) {
        const bool open = newFiles_.remove(path) > 0;
        const QString known = dropSettling(path);
        if (!open && !known.isEmpty()) report(shcne::Delete, known);
    }
    if (mask & IN_ATTRIB) report(shcne::Attributes, path);
}

void InotifyChangeSource::handleRename(const QString& from, const QString& to, bool isDir,
                                       const Rules& rules)
{
    if (isDir) {
        handleFolderRename(from, to, rules);
        return;
    }
    // A new file not reported yet that is replaced is gone without a word.
    newFiles_.remove(to);
    if (newFiles_.remove(from) > 0) {
        // A new file still open, put in place: an editor wrote the content to
        // a temporary file and renames it over the document (GIO does so
        // before it closes it).
        dropSettling(from);
        settleChange(to, shcne::UpdateItem, QString(), true);
        return;
    }
    const auto waiting = settling_.constFind(from);
    if (waiting == settling_.cend()) {
        settleChange(to, shcne::RenameItem, from, true);
        return;
    }
    const Settling was = *waiting;
    settling_.erase(waiting);
    if (was.code == shcne::Create) // a new file nobody heard of, put in place
        settleChange(to, shcne::UpdateItem, QString(), true);
    else if (was.code == shcne::RenameItem)
        settleChange(to, shcne::RenameItem, was.from, true); // renamed again before it settled
    else
        settleChange(to, shcne::RenameItem, from, true);
}

void InotifyChangeSource::handleFolderRename(const QString& from, const QString& to,
                                             const Rules& rules)
{
    const QString oldPrefix = from + QLatin1Char('/');
    const QString newPrefix = to + QLatin1Char('/');
    // Moved under a name the watch leaves out (made hidden, say): its
    // watches end; moved out of such a name: it is watched from now on.
    const bool leftOut =
        rules && rules->leavesOut(QFile::encodeName(ParentOf(to)),
                                  QFile::encodeName(to.mid(to.lastIndexOf(QLatin1Char('/')) + 1)));
    bool watched = false;
    std::vector<int> gone;
    {
        const std::lock_guard guard(shared_->watchesMutex);
        for (auto& [wd, value] : shared_->watches) {
            if (!value.path.startsWith(oldPrefix)) continue;
            watched = true;
            if (leftOut)
                gone.push_back(wd);
            else
                value.path = newPrefix + value.path.mid(oldPrefix.size());
        }
        for (const int wd : gone)
            shared_->watches.erase(wd);
    }
    for (const int wd : gone)
        inotify_rm_watch(shared_->fd, wd);
    report(shcne::RenameFolder, from, to);
    if (!watched && !leftOut) watchNewFolder(to, false, rules);
}

void InotifyChangeSource::watchNewFolder(const QString& path, bool reportFiles, const Rules& rules)
{
    if (!rules) return; // not below a recursive watch
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (rules->leavesOut(QFile::encodeName(path.left(slash + 1)),
                         QFile::encodeName(path.mid(slash + 1))))
        return;
    {
        const std::lock_guard lock(shared_->jobsMutex);
        Shared::Job job{shared_->generation, QFile::encodeName(path), true, reportFiles, false};
        job.rules = rules;
        shared_->jobs.push_back(std::move(job));
        if (!shared_->worker.joinable())
            shared_->worker = std::thread([shared = shared_.get()] { shared->runWorker(); });
    }
    shared_->jobsChanged.notify_all();
}

void InotifyChangeSource::report(quint32 code, const QString& path1, const QString& path2)
{
    if (mask_ & code) out_.push_back(Change{code | shcne::Interrupt, path1, path2});
}

// Handlers may wait in an event loop of their own, during which more events
// are read: those queue up behind the one being handled, in order.
void InotifyChangeSource::drain(qint64 budgetMs)
{
    if (draining_) return;
    draining_ = true;
    const auto done = qScopeGuard([this] { draining_ = false; });
    QElapsedTimer slice;
    slice.start();
    while (!out_.empty()) {
        if (slice.elapsed() >= budgetMs) {
            QTimer::singleShot(0, this, [this] { drain(); });
            return;
        }
        const Change change = std::move(out_.front());
        out_.pop_front();
        emit notification(change.code, change.path1, change.path2);
    }
}

} // namespace keepora
