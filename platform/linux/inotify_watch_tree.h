#pragma once

// The watch table of the inotify source and the worker thread that fills it
// by walking folder trees; shared by the source and the worker.
#include "platform/linux/inotify_change_source.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <sys/inotify.h>
#include <thread>
#include <unordered_map>

namespace keepora {

namespace inotify_tree {
// What every watched folder reports; which of it is passed on is decided
// when the events are read.
inline constexpr quint32 kInotifyMask = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE | IN_ATTRIB | IN_ONLYDIR | IN_DONT_FOLLOW |
                                        IN_EXCL_UNLINK;
// The path of a folder, ending with '/'.
QString FolderPath(const QByteArray& folder);
// The folder part of a path, up to and with its last '/'.
QString ParentOf(const QString& path);
// What the user is told when the system's limit of watches is reached.
QString LimitMessage(qint64 unwatched, const QStringList& names);

// Which folders below a watched root are left out, with all below them.
struct WatchRules
{
    bool skipHidden = false;
    QSet<QByteArray> skipped; // encoded paths ending with '/'

    // The folder `name` in `parent` is left out.
    bool leavesOut(const QByteArray& parent, const QByteArray& name) const;
};
} // namespace inotify_tree

struct InotifyChangeSource::Shared
{
    using Rules = std::shared_ptr<const inotify_tree::WatchRules>;
    struct Watch
    {
        QString path; // ends with '/'
        bool recursive = true;
        Rules rules;       // of the root this folder was watched from; never null
        bool root = false; // one of the folders the start asked for
    };
    struct Job
    {
        quint64 generation = 0;
        QByteArray path;
        bool watchRoot = true;      // the root's own watch is still to be added
        bool reportFiles = false;   // the files found are reported as new
        bool initial = false;       // part of the set-up a start asked for
        bool oneFileSystem = false; // a disk: its walk never enters another mount
        Rules rules{};
    };

    int fd = -1;
    std::atomic<quint64> generation{0};

    std::mutex watchesMutex;
    std::unordered_map<int, Watch> watches;

    std::mutex jobsMutex;
    std::condition_variable jobsChanged;
    std::deque<Job> jobs;
    bool busy = false;
    bool quit = false;
    std::thread worker;
    InotifyChangeSource* owner = nullptr;

    void runWorker();
    void walk(const Job& job);
};

} // namespace keepora
