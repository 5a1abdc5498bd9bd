// How the inotify source lets the changes of one file settle before it
// reports them: a burst of events is one report, made once the file is quiet.
#include "platform/linux/inotify_change_source.h"
#include "platform/linux/inotify_watch_tree.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTimer>
#include <algorithm>
#include <optional>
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
    waiting_.push_back(Waiting{now, path});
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

    // Taken in the order they were last changed: only those whose time has
    // come are looked at, in slices, so a burst of thousands of files keeps
    // the window drawing.
    QElapsedTimer slice;
    slice.start();
    std::optional<QHash<QString, qint64>> openIn;
    while (!waiting_.empty() && waiting_.front().at + settleMs_ <= now) {
        if (slice.elapsed() >= kSliceMs) {
            settleTimer_->start(0);
            drain(0);
            return;
        }
        const Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        const auto it = settling_.find(next.path);
        // Reported already, or changed again since: a later turn has it.
        if (it == settling_.end() || it->lastAt != next.at) continue;
        Settling& change = it.value();
        if (now - change.firstAt < kMaxHoldMs) {
            if (change.code == shcne::UpdateItem) {
                // A file made in the same folder about when this save began
                // and still open may be the new content about to replace it
                // (GIO closes the document before it renames that file over
                // it).
                if (!openIn) {
                    openIn.emplace();
                    for (auto open = newFiles_.cbegin(); open != newFiles_.cend(); ++open) {
                        qint64& newest = (*openIn)[ParentOf(open.key())];
                        newest = std::max(newest, open.value());
                    }
                }
                const auto open = openIn->constFind(ParentOf(next.path));
                if (open != openIn->cend() && *open >= change.firstAt - settleMs_) {
                    change.lastAt = now;
                    waiting_.push_back(Waiting{now, next.path});
                    continue;
                }
            }
            // Written again through a descriptor already open: not quiet yet.
            const FileStamp stamp = Stamp(next.path);
            if (!(stamp == change.stamp)) {
                change.stamp = stamp;
                change.lastAt = now;
                waiting_.push_back(Waiting{now, next.path});
                continue;
            }
        }
        const Settling settled = settling_.take(next.path);
        if (settled.code == shcne::RenameItem)
            report(settled.code, settled.from, next.path);
        else
            report(settled.code, next.path);
    }
    if (!waiting_.empty()) wait = std::min(wait, waiting_.front().at + settleMs_ - now);
    if (!moves_.isEmpty() || !waiting_.empty()) settleTimer_->start(int(std::max<qint64>(wait, 1)));
    drain(kSliceMs - slice.elapsed());
}

void InotifyChangeSource::scheduleSettle()
{
    if ((!moves_.isEmpty() || !waiting_.empty()) && !settleTimer_->isActive())
        settleTimer_->start(settleMs_);
}

} // namespace keepora
