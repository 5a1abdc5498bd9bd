#pragma once

#include "platform/file_changes.h"

#include <QElapsedTimer>
#include <QHash>
#include <deque>
#include <memory>

class QSocketNotifier;

namespace keepora {
class FanotifyWatch;
}
class QTimer;

namespace keepora {

// File changes from inotify. Folders are watched one by one, recursively:
// the watches of a large tree are set up on a worker thread while the
// events of the folders already watched keep arriving; a folder created or
// moved in later is watched (and scanned for the files it already holds) as
// it appears. A file is reported once it is closed after writing, so a file
// still being written is not reported early; a new file that is renamed
// before it was reported (the temporary file of an editor's save) is reported
// as an update of the file it replaced. Renames are joined into one
// notification with the old and the new path.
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

    // How long a new file that was closed after writing may wait for a rename
    // that shows it was an editor's temporary file.
    void setSettleTime(int ms) { settleMs_ = ms; }
    // Folders watched now (by this source).
    qint64 watchedFolders() const;

    struct Shared; // the watch table, shared with the worker thread

private:
    struct Change
    {
        quint32 code;
        QString path1;
        QString path2;
    };
    struct PendingFile
    {
        bool closed = false;
        qint64 closedAt = 0;
    };
    struct PendingMove
    {
        QString path;
        bool isDir = false;
        qint64 at = 0;
    };

    void readEvents();
    void handleEvent(int wd, quint32 mask, quint32 cookie, const QByteArray& name);
    void handlePathEvent(const QString& path, quint32 mask, quint32 cookie, bool recursive);
    void handleRename(const QString& from, const QString& to, bool isDir);
    void readWholeSystem();
    void tellOverflow();
    bool startWholeSystem(QList<WatchEntry>& entries);
    void settle();
    void scheduleSettle();
    void report(quint32 code, const QString& path1, const QString& path2 = QString());
    void drain();
    // Watches a folder that appeared and everything below it; `reportFiles`:
    // the files found there are new (the folder was just made).
    void watchNewFolder(const QString& path, bool reportFiles);
    void walkFinished(quint64 generation, qint64 folders, const QStringList& files,
                      const QString& problem, bool initial);

    std::shared_ptr<Shared> shared_;
    QSocketNotifier* notifier_ = nullptr;
    std::unique_ptr<FanotifyWatch> wholeSystem_;
    QSocketNotifier* wholeSystemNotifier_ = nullptr;
    QTimer* settleTimer_ = nullptr;
    QElapsedTimer clock_;
    quint32 mask_ = 0;
    int settleMs_ = 50;
    int initialWalks_ = 0;
    QHash<QString, PendingFile> newFiles_;
    QHash<quint32, PendingMove> moves_;
    std::deque<Change> out_;
    bool draining_ = false;
    bool overflowTold_ = false;
    bool limitTold_ = false;
};

} // namespace keepora
