// How the inotify source lets the changes of one file settle before it
// reports them: a burst of events is one report, made once the file is quiet.
#include "platform/linux/inotify_change_source.h"
#include "platform/linux/inotify_watch_tree.h"

#include <QFile>
#include <QHash>
#include <QTimer>
#include <algorithm>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <vector>

namespace keepora {

using namespace inotify_tree;

void InotifyChangeSource::settleChange(const QString& path, quint32 code, const QString& from,
                                       bool replaces)
{
    const qint64 now = clock_.elapsed();
    auto it = settling_.find(path);
    if (it == settling_.end()) {
        it = settling_.insert(path, Settling{code, from, now, now, {}});
    } else {
        // Written again, the burst is reported as what it began as; another
        // file put in its place is what is reported.
        it->lastAt = now;
        if (replaces) {
            it->code = code;
            it->from = from;
        }
    }
    it->stamp = Stamp(path);
    if (!settleTimer_->isActive()) settleTimer_->start(settleMs_);
}

QString InotifyChangeSource::dropSettling(const QString& path)
{
    const auto it = settling_.constFind(path);
    if (it == settling_.cend()) return path;
    const QString known = it->code == shcne::Create       ? QString()
                          : it->code == shcne::RenameItem ? it->from
                                                          : path;
    settling_.erase(it);
    return known;
}

InotifyChangeSource::FileStamp InotifyChangeSource::Stamp(const QString& path)
{
    struct stat st
    {
    };
    if (lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return FileStamp{quint64(st.st_ino), qint64(st.st_size),
                     qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Reports what has settled: the changes of files quiet for the settle time,
// and renames whose other half never came (moved out of the watched folders).
void InotifyChangeSource::settle()
{
    const qint64 now = clock_.elapsed();
    qint64 wait = settleMs_;
    for (auto it = moves_.begin(); it != moves_.end();) {
        // The two halves of a rename are read together; one left over after
        // a read went elsewhere.
        if (now - it->at < settleMs_) {
            wait = std::min(wait, it->at + settleMs_ - now);
            ++it;
            continue;
        }
        if (it->isDir) {
            const QString prefix = it->path + QLatin1Char('/');
            std::vector<int> gone;
            {
                const std::lock_guard guard(shared_->watchesMutex);
                for (const auto& [wd, value] : shared_->watches)
                    if (value.path.startsWith(prefix)) gone.push_back(wd);
                for (const int wd : gone)
                    shared_->watches.erase(wd);
            }
            for (const int wd : gone)
                inotify_rm_watch(shared_->fd, wd);
            report(shcne::RmDir, it->path);
        } else {
            const bool open = newFiles_.remove(it->path) > 0;
            const QString known = dropSettling(it->path);
            if (!open && !known.isEmpty()) report(shcne::Delete, known);
        }
        it = moves_.erase(it);
    }

    // The newest new file still open in each folder that has one.
    QHash<QString, qint64> openIn;
    for (auto it = newFiles_.cbegin(); it != newFiles_.cend(); ++it) {
        qint64& newest = openIn[ParentOf(it.key())];
        newest = std::max(newest, it.value());
    }
    std::vector<std::pair<qint64, QString>> due;
    for (auto it = settling_.begin(); it != settling_.end(); ++it) {
        Settling& change = it.value();
        const qint64 left = change.lastAt + settleMs_ - now;
        if (left > 0) {
            wait = std::min(wait, left);
            continue;
        }
        if (now - change.firstAt < kMaxHoldMs) {
            // A file made in the same folder about when this burst began and
            // still being written may be the content about to replace it.
            const auto open = openIn.constFind(ParentOf(it.key()));
            if (open != openIn.cend() && *open >= change.firstAt - settleMs_) {
                wait = std::min<qint64>(wait, settleMs_ / 2);
                continue;
            }
            // Written again through a descriptor already open: not quiet yet.
            const FileStamp stamp = Stamp(it.key());
            if (!(stamp == change.stamp)) {
                change.stamp = stamp;
                change.lastAt = now;
                continue;
            }
        }
        due.emplace_back(change.lastAt, it.key());
    }
    // In the order they settled, so a run of saves is reported as it was made.
    std::sort(due.begin(), due.end());
    for (const auto& [at, path] : due) {
        const Settling change = settling_.take(path);
        if (change.code == shcne::RenameItem)
            report(change.code, change.from, path);
        else
            report(change.code, path);
    }
    if (!moves_.isEmpty() || !settling_.isEmpty())
        settleTimer_->start(int(std::max<qint64>(wait, 1)));
    drain();
}

void InotifyChangeSource::scheduleSettle()
{
    if ((!moves_.isEmpty() || !settling_.isEmpty()) && !settleTimer_->isActive())
        settleTimer_->start(settleMs_);
}

} // namespace keepora
