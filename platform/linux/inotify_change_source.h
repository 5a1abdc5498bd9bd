#pragma once

#include "platform/file_changes.h"

#include <QElapsedTimer>
#include <QHash>
#include <deque>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace keepora {
class FanotifyWatch;
namespace inotify_tree {
struct WatchRules;
}
} // namespace keepora
class QTimer;

namespace keepora {

// File changes from inotify. Folders are watched one by one, recursively:
// the watches of a large tree are set up on a worker thread while the
// events of the folders already watched keep arriving; a folder created or
// moved in later is watched (and scanned for the files it already holds) as
// it appears. Folders an entry leaves out (hidden ones, chosen ones) and
// pseudo file systems (proc, sysfs and the like) are never watched.
//
// The changes of one file are reported once the file has been quiet for the
// settle time, as one notification: the last event of a burst decides when,
// so the program that reads the file finds the content of the finished save.
// Editors save in several steps: write a temporary file and rename it over
// the document (reported as an update of the document), rename the document
// to a backup and write a new one (reported as its creation), or close the
// document before its new content is renamed into place (GIO). While a new
// file in the same folder is still open, a pending change waits for it, up
// to a limit; and a file whose size or time changed while it seemed quiet
// (written again through a descriptor that was already open) waits again.
// Renames are joined into one notification with the old and the new path.
//
// A folder asked for that is removed or moved away is watched again as soon
// as a folder of its name is back (its nearest existing parent is watched
// for it meanwhile); a folder made anew there reports the files it holds.
//
// The whole file system (an entry without a path) is watched with fanotify
// on every local disk when the process is permitted to; otherwise the home
// folder is watched instead, and the user is told.
class InotifyChangeSource : public IFileChangeSource
{
    Q_OBJECT
public:
    explicit InotifyChangeSource(QObject* parent = nullptr);
    ~InotifyChangeSource() override;

    bool start(const QList<WatchEntry>& entries, quint32 mask) override;
    void stop() override;
    QStringList localDiskMounts() const override;

    // How long a file must be quiet before its changes are reported.
    static constexpr int kSettleMs = 100;
    // The longest a change waits for a temporary file in its folder.
    static constexpr int kMaxHoldMs = 3000;
    void setSettleTime(int ms) { settleMs_ = ms; }
    // Folders watched now (by this source).
    qint64 watchedFolders() const;

    struct Shared; // the watch table, shared with the worker thread

private:
    // The longest stretch of work between two turns of the event loop.
    static constexpr qint64 kSliceMs = 20;
    using Rules = std::shared_ptr<const inotify_tree::WatchRules>;
    struct Change
    {
        quint32 code;
        QString path1;
        QString path2;
    };
    // What identifies the content of a file on disk for as long as nobody writes it.
    struct FileStamp
    {
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    // The changes of one file since it was last reported, waiting to settle.
    struct Settling
    {
        quint32 code = 0;
        QString from; // the old path, for a rename
        qint64 firstAt = 0;
        qint64 lastAt = 0;
        FileStamp stamp;
    };
    struct PendingMove
    {
        QString path;
        bool isDir = false;
        qint64 at = 0;
        Rules rules; // of the folder it left
    };

    void readEvents();
    void handleEvent(int wd, quint32 mask, quint32 cookie, const QByteArray& name);
    // `rules` are those of the folder's recursive watch; null when the folder
    // is watched alone, or by fanotify.
    void handlePathEvent(const QString& path, quint32 mask, quint32 cookie, const Rules& rules);
    void handleRename(const QString& from, const QString& to, bool isDir, const Rules& rules);
    void handleFolderRename(const QString& from, const QString& to, const Rules& rules);
    // A change of the file at `path`: reported once the file is quiet.
    // `replaces`: another file was put at the path (renamed onto it).
    void settleChange(const QString& path, quint32 code, const QString& from = QString(),
                      bool replaces = false);
    // Drops what waits for `path`. Returns the path under which the file was
    // last reported: `path`, the old path of a rename that waited, or empty
    // for a new file nobody was told of.
    QString dropSettling(const QString& path);
    static FileStamp Stamp(const QString& path);
    void readWholeSystem();
    void tellOverflow();
    bool startWholeSystem(QList<WatchEntry>& entries);
    void settle();
    void scheduleSettle();
    void report(quint32 code, const QString& path1, const QString& path2 = QString());
    // Emits what waits to be reported for at most `budgetMs` (the rest
    // later, from the event loop).
    void drain(qint64 budgetMs = kSliceMs);
    // Watches a folder that appeared and everything below it; `reportFiles`:
    // the files found there are new (the folder was just made).
    void watchNewFolder(const QString& path, bool reportFiles, const Rules& rules);
    void walkFinished(quint64 generation, qint64 folders, const QStringList& files,
                      const QString& problem, bool initial);

    // A folder asked for by the start that is gone: what it was watched with.
    struct Awaited
    {
        QString path; // ends with '/'
        bool recursive = true;
        Rules rules;
    };
    // Watches `folder` as one of the folders asked for: its watch descriptor,
    // or -1 with errno set.
    int addRootWatch(const QByteArray& folder, bool recursive, const Rules& rules);
    // Watches an awaited folder that is back; false when it cannot be.
    bool watchAgain(const Awaited& root, bool madeAnew);
    // The watch `wd` of the folder asked for has ended (`moved`: the folder
    // went elsewhere, and its watches with it).
    void rootGone(int wd, const Awaited& root, bool moved);
    // Watches the folders awaited that are back, and the nearest existing
    // parent of each of the others; `madeAnew`: the files found in those back
    // are new.
    void lookForAwaited(bool madeAnew);
    // An event of a parent watched for an awaited folder; true when it was one.
    void handleLookout(int wd, quint32 mask);

    std::shared_ptr<Shared> shared_;
    QSocketNotifier* notifier_ = nullptr;
    std::unique_ptr<FanotifyWatch> wholeSystem_;
    QSocketNotifier* wholeSystemNotifier_ = nullptr;
    QTimer* settleTimer_ = nullptr;
    QElapsedTimer clock_;
    quint32 mask_ = 0;
    int settleMs_ = kSettleMs;
    int initialWalks_ = 0;
    // New files still open for writing: when each was made.
    QHash<QString, qint64> newFiles_;
    QHash<QString, Settling> settling_;
    // When each file in settling_ was last changed, oldest first (with
    // stale entries for files changed again since).
    struct Waiting
    {
        qint64 at = 0;
        QString path;
    };
    std::deque<Waiting> waiting_;
    QHash<quint32, PendingMove> moves_;
    std::deque<Change> out_;
    std::vector<Awaited> awaited_;
    // Parents watched for awaited folders: watch descriptor → folder. A
    // descriptor may also be in the watch table (the parent is watched anyway).
    QHash<int, QString> lookouts_;
    bool draining_ = false;
    bool overflowTold_ = false;
    bool limitTold_ = false;
};

} // namespace keepora
