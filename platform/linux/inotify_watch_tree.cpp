/*
 * Walks folder trees on a worker thread, adds inotify watches for the folders met there, and words
 * the message shown when the system has no watches left. Jobs wait in a queue under one mutex and
 * are taken one at a time; the watch table they fill has a mutex of its own. A walk that reaches
 * its end sends its counts, files and problem to the owner through a queued call, while one whose
 * generation is out of date ends without reporting.
 */
#include "platform/linux/inotify_watch_tree.h"

#include <QCoreApplication>
#include <QFile>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keepora {

namespace {

constexpr int kNamesInMessage = 3;

QByteArray JoinPath(const QByteArray& folder, const char* name)
{
    QByteArray path = folder;
    // The root may be "/" itself: with "etc" that must give "/etc", not "//etc".
    if (!path.endsWith('/')) path += '/';
    return path + name;
}

// Gives -1 when the file cannot be opened or holds no number; WatchLimit() then goes by the other
// setting alone.
qint64 ReadNumber(const char* file)
{
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    bool ok = false;
    const qint64 value = f.readAll().trimmed().toLongLong(&ok);
    return ok ? value : -1;
}

// The number of watches this user may have: the smaller of the system-wide
// setting and that of the user namespace the program runs in.
qint64 WatchLimit()
{
    const qint64 system = ReadNumber("/proc/sys/fs/inotify/max_user_watches");
    const qint64 space = ReadNumber("/proc/sys/user/max_inotify_watches");
    if (system < 0) return space;
    if (space < 0) return system;
    return qMin(system, space);
}

} // namespace

namespace inotify_tree {

// The '/' at the end lets paths be compared as prefixes: "/data/a/" does not match "/data/ab/", as
// "/data/a" would.
QString FolderPath(const QByteArray& folder)
{
    QString path = QFile::decodeName(folder);
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

// "/a/b.txt" gives "/a/". A path that ends with '/' comes back unchanged, so the parent of a
// folder is found only after that '/' is cut off. Without any '/' the result is empty.
QString ParentOf(const QString& path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString LimitMessage(qint64 unwatched, const QStringList& names)
{
    // The names are filled in last, because a later arg() would also replace a marker such as "%2"
    // that is part of a folder's name.
    return QCoreApplication::translate(
               "InotifyChangeSource",
               "Keepora cannot watch all your folders: the system allows %1 watched "
               "folders per user. Not watched: %2 folders, among them %3. Raise the "
               "limit, for example with \"sudo sysctl fs.inotify.max_user_watches=524288\" "
               "(and in /etc/sysctl.conf to keep it), then switch file capture off and on.")
        .arg(WatchLimit())
        .arg(unwatched)
        .arg(names.join(QStringLiteral(", ")));
}

bool WatchRules::leavesOut(const QByteArray& parent, const QByteArray& name) const
{
    if (skipHidden && name.startsWith('.')) return true;
    if (skipped.isEmpty()) return false;
    QByteArray folder = parent;
    if (!folder.endsWith('/')) folder += '/';
    // The set holds whole paths: "tmp" in "/data" is looked up as "/data/tmp/", so a "tmp"
    // elsewhere is not affected.
    return skipped.contains(folder + name + '/');
}

} // namespace inotify_tree

using namespace inotify_tree;

void InotifyChangeSource::Shared::runWorker()
{
    std::unique_lock lock(jobsMutex);
    for (;;) {
        jobsChanged.wait(lock, [this] { return quit || !jobs.empty(); });
        if (quit) return;
        const Job job = jobs.front();
        jobs.pop_front();
        // Set under the same lock that took the job out, so whoever holds the mutex sees the job
        // either queued or busy, never neither.
        busy = true;
        lock.unlock();
        walk(job);
        lock.lock();
        busy = false;
        jobsChanged.notify_all();
    }
}

// Adds a watch for every folder below the job's root, depth first, never
// following symbolic links (a link loop is never entered).
void InotifyChangeSource::Shared::walk(const Job& job)
{
    qint64 folders = 0;
    qint64 unwatched = 0;
    QStringList unwatchedNames;
    QStringList files;
    bool limit = false;
    std::vector<QByteArray> stack{job.path};
    bool root = true;
    struct stat rootInfo
    {
    };
    // The root's device is needed only to stay on one file system; if it cannot be read, the walk
    // goes on without that restriction.
    const bool sameDevice = job.oneFileSystem && lstat(job.path.constData(), &rootInfo) == 0;
    while (!stack.empty()) {
        if (generation != job.generation)
            return; // stopped or started anew: nobody waits for this walk
        const QByteArray folder = std::move(stack.back());
        stack.pop_back();
        if (!limit && (!root || job.watchRoot)) {
            // Watched before it is listed: a folder or file made in between is reported by the
            // watch or found by the listing, and may be both.
            const int wd = inotify_add_watch(fd, folder.constData(), kInotifyMask);
            if (wd >= 0) {
                const std::lock_guard guard(watchesMutex);
                watches[wd] = Watch{FolderPath(folder), true, job.rules};
                ++folders;
            } else if (errno == ENOSPC) {
                // No further watch is tried after this. The walk goes on only to count what stays
                // unwatched, beginning with this folder, and to collect the first few names; files
                // are no longer gathered.
                limit = true;
            } else {
                root = false;
                continue; // gone meanwhile or not readable: nothing to watch there
            }
        }
        if (limit) {
            ++unwatched;
            if (unwatchedNames.size() < kNamesInMessage)
                unwatchedNames << QFile::decodeName(folder);
        }
        root = false;
        DIR* dir = opendir(folder.constData());
        if (!dir) continue;
        while (const dirent* entry = readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            unsigned char type = entry->d_type;
            // Not every file system fills in the type. Links and special files stay DT_UNKNOWN
            // here and are passed over below.
            if (type == DT_UNKNOWN) {
                struct stat st
                {
                };
                if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_DIR && sameDevice) {
                struct stat st
                {
                };
                // The folder another file system is mounted on already shows that system's device
                // number, so it is neither watched nor entered.
                if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                    st.st_dev != rootInfo.st_dev)
                    continue; // /proc, /sys, another disk: not this disk's folders
            }
            if (type == DT_DIR) {
                // The name is not copied here and lasts only until the next readdir(), which is
                // enough for this call; JoinPath() makes the copy that is kept.
                if (!job.rules->leavesOut(folder, QByteArray::fromRawData(name, qstrlen(name))))
                    stack.push_back(JoinPath(folder, name));
            } else if (type == DT_REG && job.reportFiles && !limit)
                files << QFile::decodeName(JoinPath(folder, name));
        }
        closedir(dir);
    }
    const QString problem = limit ? LimitMessage(unwatched, unwatchedNames) : QString();
    // Handed to the user-interface thread; the owner joins this thread before
    // it goes, so it is still there when the call is queued.
    QMetaObject::invokeMethod(
        owner,
        [owner = owner, generation = job.generation, folders, files, problem,
         initial = job.initial] {
            owner->walkFinished(generation, folders, files, problem, initial);
        },
        Qt::QueuedConnection);
}

} // namespace keepora
